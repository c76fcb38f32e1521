#include "render/ReplacementFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "render/DescriptorOutputStream.h"
#include "render/FileIdentity.h"
#include "render/RenderError.h"
#include "render/TemporaryFileRegistry.h"

namespace vel
{
namespace
{
constexpr int maxNameAttempts = 100;
constexpr int maxStemLength = 120;      // keeps the temporary's name within the system's limit
constexpr mode_t newFileMode = 0666;    // less the umask, as for any new file
constexpr mode_t permissionBits = 07777;
constexpr const char* temporarySuffix = ".partial";

const char* pathOf (const juce::File& file) { return file.getFullPathName().toRawUTF8(); }
} // namespace

ReplacementFile::ReplacementFile (const juce::File& targetFile, const std::string& whatIsWritten)
    : given (targetFile), target (FileIdentity::resolved (targetFile)), what (whatIsWritten)
{
    checkTarget();
    createTemporary();
    try
    {
        keepPermissionsOfTarget();
    }
    catch (const RenderError&)
    {
        discard(); // no destructor runs for an object whose constructor throws
        throw;
    }
}

ReplacementFile::~ReplacementFile()
{
    discard();
}

void ReplacementFile::discard() noexcept
{
    if (fd >= 0)
        ::close (fd);
    fd = -1;
    if (! committed && temporary != juce::File())
        ::unlink (pathOf (temporary));
    TemporaryFileRegistry::remove (slot);
    slot = -1;
}

void ReplacementFile::checkTarget() const
{
    if (! target.getParentDirectory().isDirectory())
        fail ("the folder does not exist");

    struct stat status {};
    if (::stat (pathOf (target), &status) != 0)
        return;
    if (S_ISDIR (status.st_mode))
        fail ("it is a directory");
    if (! S_ISREG (status.st_mode))
        fail ("it is not a regular file");
    // A file the user may not write stays protected, as a plain write would leave it.
    if (::access (pathOf (target), W_OK) != 0)
        failWithErrno (errno);
}

void ReplacementFile::createTemporary()
{
    const auto stem = "." + target.getFileName().substring (0, maxStemLength) + ".";
    for (int attempt = 0; attempt < maxNameAttempts; ++attempt)
        if (tryTemporaryName (target.getSiblingFile (stem + juce::String::toHexString (juce::Random().nextInt64())
                                                     + temporarySuffix)))
            return;
    fail ("no free name for a temporary file beside it");
}

bool ReplacementFile::tryTemporaryName (const juce::File& candidate)
{
    // Known to the signal handler before it exists, so that no moment leaves it unknown.
    slot = TemporaryFileRegistry::add (candidate.getFullPathName().toStdString());
    if (slot < 0)
        fail ("too many files open at once");

    fd = ::open (pathOf (candidate), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, newFileMode);
    if (fd >= 0)
    {
        temporary = candidate;
        return true;
    }

    const int error = errno;
    TemporaryFileRegistry::remove (slot);
    slot = -1;
    if (error != EEXIST)
        failWithErrno (error);
    return false;
}

void ReplacementFile::keepPermissionsOfTarget() const
{
    struct stat status {};
    if (::stat (pathOf (target), &status) != 0)
        return;
    // Giving the file back to its owner works for root only; anyone else
    // becomes the owner, as with any file rewritten by a program, so a refusal
    // is no error.
    const bool ownedByAnother = status.st_uid != ::geteuid() || status.st_gid != ::getegid();
    const bool givenBack = ownedByAnother && ::fchown (fd, status.st_uid, status.st_gid) == 0;
    juce::ignoreUnused (givenBack);
    if (::fchmod (fd, status.st_mode & permissionBits) != 0)
        failWithErrno (errno);
}

std::unique_ptr<juce::OutputStream> ReplacementFile::createStream()
{
    return std::make_unique<DescriptorOutputStream> (fd, streamError);
}

void ReplacementFile::throwIfWritingFailed() const
{
    if (streamError != 0)
        failWithErrno (streamError);
}

void ReplacementFile::commit()
{
    throwIfWritingFailed();
    if (::fsync (fd) != 0)
        failWithErrno (errno);

    const int closed = ::close (fd);
    fd = -1;
    if (closed != 0)
        failWithErrno (errno);

    if (::rename (pathOf (temporary), pathOf (target)) != 0)
        failWithErrno (errno);
    committed = true;
    TemporaryFileRegistry::remove (slot);
    slot = -1;
    syncFolder();
}

void ReplacementFile::syncFolder() const
{
    // Makes the rename itself durable. The file is already in place, so a
    // folder that cannot be synced (some file systems refuse) is no failure.
    const int folder = ::open (pathOf (target.getParentDirectory()), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return;
    ::fsync (folder);
    ::close (folder);
}

std::unique_ptr<ReplacementFile> ReplacementFile::holding (const juce::File& target, const juce::MemoryBlock& data,
                                                           const std::string& what)
{
    auto file = std::make_unique<ReplacementFile> (target, what);
    file->createStream()->write (data.getData(), data.getSize());
    return file;
}

std::unique_ptr<ReplacementFile> ReplacementFile::holdingPng (const juce::File& target, const juce::Image& image,
                                                              const std::string& what)
{
    juce::MemoryOutputStream png;
    if (! juce::PNGImageFormat().writeImageToStream (image, png))
        throw RenderError ("cannot write " + what + " '" + target.getFullPathName().toStdString() + "': PNG encoding failed");
    return holding (target, png.getMemoryBlock(), what);
}

void ReplacementFile::fail (const std::string& reason) const
{
    throw RenderError ("cannot write " + what + " '" + given.getFullPathName().toStdString() + "': " + reason);
}

void ReplacementFile::failWithErrno (int errorNumber) const
{
    fail (std::strerror (errorNumber));
}

} // namespace vel
