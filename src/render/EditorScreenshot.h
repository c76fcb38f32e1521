#pragma once

#include <juce_core/juce_core.h>

namespace vel
{

class PluginProcessor;

/** Paints the whole editor, as a window would show it now, into a PNG file.
    Needs a message manager but no display. */
class EditorScreenshot
{
public:
    /** Throws RenderError when the file cannot be written. */
    static void save (PluginProcessor& processor, const juce::File& file);
};

} // namespace vel
