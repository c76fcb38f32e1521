#pragma once

#include <string>

#include <juce_graphics/juce_graphics.h>

namespace vel
{

/** Writes a file beside its target under a temporary name and moves it into
    place, so a failed run never leaves a partial file behind. */
class AtomicFileWrite
{
public:
    /** Throws RenderError naming what is written (for example "state") when it cannot be. */
    static void replaceWithData (const juce::File& file, const juce::MemoryBlock& data, const std::string& what);
    static void replaceWithPng (const juce::File& file, const juce::Image& image, const std::string& what);
};

} // namespace vel
