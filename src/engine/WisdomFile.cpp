#include "engine/WisdomFile.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/Fnv1a.h"

namespace vel
{
namespace
{
// Changing the layout of the file means changing this tag, so older files are
// simply not recognised and get replaced.
constexpr const char* formatTag = "veltrane-fftw-wisdom-1";
constexpr size_t readChunkBytes = 16384;

/** The whole of a regular file of at most maxBytes bytes. */
std::optional<std::string> readRegularFile (const std::string& path)
{
    // Non-blocking, so that a pipe or device left at the path cannot stall
    // the caller; it is refused below anyway.
    const int fd = ::open (path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;

    std::optional<std::string> contents;
    struct stat info {};
    if (::fstat (fd, &info) == 0 && S_ISREG (info.st_mode) && static_cast<uint64_t> (info.st_size) <= WisdomFile::maxBytes)
    {
        std::string bytes;
        char chunk[readChunkBytes];
        for (;;)
        {
            const auto got = ::read (fd, chunk, sizeof (chunk));
            if (got < 0 || bytes.size() + static_cast<size_t> (got) > WisdomFile::maxBytes)
                break;
            if (got == 0)
            {
                contents = std::move (bytes);
                break;
            }
            bytes.append (chunk, static_cast<size_t> (got));
        }
    }
    ::close (fd);
    return contents;
}

bool writeAll (int fd, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size())
    {
        const auto written = ::write (fd, bytes.data() + done, bytes.size() - done);
        if (written <= 0)
            return false;
        done += static_cast<size_t> (written);
    }
    return true;
}

/** Makes a rename in this folder last across a power cut; a cache can do
    without, so failures are ignored. */
void syncFolderOf (const std::string& path)
{
    const auto slash = path.find_last_of ('/');
    const auto folder = slash == std::string::npos ? std::string (".") : path.substr (0, std::max<size_t> (slash, 1));
    const int fd = ::open (folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0)
    {
        ::fsync (fd);
        ::close (fd);
    }
}
} // namespace

WisdomFile::WisdomFile (std::string path, std::string key) : filePath (std::move (path)), fileKey (std::move (key)) {}

std::string WisdomFile::header (const std::string& wisdom) const
{
    char numbers[64];
    std::snprintf (numbers, sizeof (numbers), " %zu %016" PRIx64 "\n", wisdom.size(), fnv1a64 (wisdom));
    return std::string (formatTag) + ' ' + fileKey + numbers;
}

std::optional<std::string> WisdomFile::read() const
{
    auto contents = readRegularFile (filePath);
    if (! contents)
        return std::nullopt;

    const auto endOfHeader = contents->find ('\n');
    if (endOfHeader == std::string::npos)
        return std::nullopt;

    auto wisdom = contents->substr (endOfHeader + 1);
    if (contents->compare (0, endOfHeader + 1, header (wisdom)) != 0)
        return std::nullopt;
    return wisdom;
}

bool WisdomFile::write (const std::string& wisdom) const
{
    const auto contents = header (wisdom) + wisdom;
    if (contents.size() > maxBytes)
        return false; // it could never be read back

    // A name of our own beside the target: several processes may write at once.
    auto temporary = filePath + ".XXXXXX";
    const int fd = ::mkostemp (temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return false;

    bool written = writeAll (fd, contents) && ::fsync (fd) == 0;
    written = ::close (fd) == 0 && written;
    if (! written || ::rename (temporary.c_str(), filePath.c_str()) != 0)
    {
        ::unlink (temporary.c_str());
        return false;
    }

    syncFolderOf (filePath);
    return true;
}

} // namespace vel
