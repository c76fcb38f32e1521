#pragma once

#include <memory>
#include <string>

#include <juce_graphics/juce_graphics.h>

namespace vel
{

/** A file written under a temporary name in its target's folder and renamed
    over the target in one step by commit(). Until then the target keeps its
    old contents, and a failure, an exception or a signal that ends the run
    leaves no temporary behind. A symbolic link is followed: the file it names
    is replaced and the link stays. A replaced file keeps its permissions (and
    its owner where the system allows); a new one gets them from the umask. */
class ReplacementFile
{
public:
    /** Throws RenderError, naming what is written (for example "meter file"),
        when the target cannot be written. */
    ReplacementFile (const juce::File& target, const std::string& what);
    ~ReplacementFile();

    ReplacementFile (const ReplacementFile&) = delete;
    ReplacementFile& operator= (const ReplacementFile&) = delete;

    /** A stream into the temporary file; it must be gone before commit(). */
    std::unique_ptr<juce::OutputStream> createStream();

    /** Throws RenderError with the system's reason when a stream failed to write. */
    void throwIfWritingFailed() const;

    /** Makes the written bytes durable and renames them over the target. Throws RenderError. */
    void commit();

    /** A replacement that holds these bytes, or this picture as PNG, ready to commit. */
    static std::unique_ptr<ReplacementFile> holding (const juce::File& target, const juce::MemoryBlock& data,
                                                     const std::string& what);
    static std::unique_ptr<ReplacementFile> holdingPng (const juce::File& target, const juce::Image& image,
                                                        const std::string& what);

private:
    void checkTarget() const;
    void createTemporary();
    bool tryTemporaryName (const juce::File& candidate);
    void keepPermissionsOfTarget() const;
    void syncFolder() const;
    void discard() noexcept;
    [[noreturn]] void fail (const std::string& reason) const;
    [[noreturn]] void failWithErrno (int errorNumber) const;

    juce::File given;  // as the user named it, for messages
    juce::File target; // links followed
    juce::File temporary;
    std::string what;
    int fd = -1;
    int slot = -1;
    int streamError = 0;
    bool committed = false;
};

} // namespace vel
