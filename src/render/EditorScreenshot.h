#pragma once

#include <juce_graphics/juce_graphics.h>

namespace vel
{

class PluginProcessor;

/** Paints the whole editor as a window would show it now. Needs a message
    manager but no display. */
class EditorScreenshot
{
public:
    static juce::Image paint (PluginProcessor& processor);
};

} // namespace vel
