#include "render/EditorScreenshot.h"

#include "core/PluginProcessor.h"
#include "editor/PluginEditor.h"
#include "render/AtomicFileWrite.h"

namespace vel
{

void EditorScreenshot::save (PluginProcessor& processor, const juce::File& file)
{
    PluginEditor editor (processor);
    // One tick hands over the last published snapshot and the meter value,
    // as the window's timer would.
    editor.timerCallback();
    AtomicFileWrite::replaceWithPng (file, editor.createComponentSnapshot (editor.getLocalBounds()), "screenshot");
}

} // namespace vel
