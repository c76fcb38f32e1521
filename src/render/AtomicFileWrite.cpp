/*
 * Writes output files so that the target name appears only with complete content. The PNG path
 * encodes to memory and then hands the bytes to the same write-and-move step as plain data.
 * Failures surface as RenderError.
 */
#include "render/AtomicFileWrite.h"

#include "render/RenderError.h"

namespace vel
{
namespace
{
[[noreturn]] void fail (const juce::File& file, const std::string& what)
{
    throw RenderError ("cannot write " + what + " '" + file.getFullPathName().toStdString() + "'");
}
} // namespace

void AtomicFileWrite::replaceWithData (const juce::File& file, const juce::MemoryBlock& data, const std::string& what)
{
    // For "out.png" this is ".out.png.partial" in the same folder, so the move need not cross file
    // systems.
    const auto temporary = file.getSiblingFile ("." + file.getFileName() + ".partial");
    // The move is tried only after a complete write; if either step fails, the temporary file is
    // removed.
    if (! temporary.replaceWithData (data.getData(), data.getSize()) || ! temporary.moveFileTo (file))
    {
        temporary.deleteFile();
        fail (file, what);
    }
}

void AtomicFileWrite::replaceWithPng (const juce::File& file, const juce::Image& image, const std::string& what)
{
    juce::MemoryOutputStream png;
    juce::PNGImageFormat format;
    if (! format.writeImageToStream (image, png))
        fail (file, what);
    replaceWithData (file, png.getMemoryBlock(), what);
}

} // namespace vel
