#include "render/EditorScreenshot.h"

#include "core/PluginProcessor.h"
#include "editor/PluginEditor.h"

namespace vel
{

juce::Image EditorScreenshot::paint (PluginProcessor& processor)
{
    PluginEditor editor (processor);
    // One tick hands over the last published snapshot and the meter value,
    // as the window's timer would.
    editor.timerCallback();
    return editor.createComponentSnapshot (editor.getLocalBounds());
}

} // namespace vel
