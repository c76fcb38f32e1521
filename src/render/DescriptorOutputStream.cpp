/*
 * Collects small writes in memory and passes them to a file descriptor in larger pieces. The
 * buffer is emptied through drain(), which relies on writeOut() to loop until everything is
 * written or an error is stored. That stored error is shared with the creator of the stream and
 * makes later writes fail at once.
 */
#include "render/DescriptorOutputStream.h"

#include <cerrno>
#include <unistd.h>

namespace vel
{
namespace
{
constexpr size_t bufferBytes = 1 << 16;
}

DescriptorOutputStream::DescriptorOutputStream (int fileDescriptor, int& firstError)
    : fd (fileDescriptor), error (firstError)
{
    buffer.reserve (bufferBytes);
}

DescriptorOutputStream::~DescriptorOutputStream()
{
    drain();
}

void DescriptorOutputStream::flush()
{
    drain();
}

bool DescriptorOutputStream::setPosition (juce::int64 newPosition)
{
    // Buffered bytes belong at the old offset, so they must go out before the seek.
    if (! drain())
        return false;
    if (::lseek (fd, static_cast<off_t> (newPosition), SEEK_SET) < 0)
    {
        error = errno;
        return false;
    }
    position = newPosition;
    return true;
}

bool DescriptorOutputStream::write (const void* data, size_t numBytes)
{
    if (error != 0)
        return false;

    const auto* bytes = static_cast<const char*> (data);
    position += static_cast<juce::int64> (numBytes);
    if (buffer.size() + numBytes > bufferBytes && ! drain())
        return false;
    // The buffer is empty by now, since a block this large has just forced a drain, so writing
    // directly keeps the order.
    if (numBytes > bufferBytes)
        return writeOut (bytes, numBytes);
    buffer.insert (buffer.end(), bytes, bytes + numBytes);
    return true;
}

bool DescriptorOutputStream::drain()
{
    const bool ok = writeOut (buffer.data(), buffer.size());
    buffer.clear();
    return ok;
}

bool DescriptorOutputStream::writeOut (const char* data, size_t numBytes)
{
    while (numBytes > 0 && error == 0)
    {
        const auto written = ::write (fd, data, numBytes);
        if (written < 0 && errno == EINTR)
            continue;
        // A write of zero bytes counts as EIO; retrying it could loop forever.
        if (written <= 0)
        {
            error = written < 0 ? errno : EIO;
            break;
        }
        data += written;
        numBytes -= static_cast<size_t> (written);
    }
    return error == 0;
}

} // namespace vel
