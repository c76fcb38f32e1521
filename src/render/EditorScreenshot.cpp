#include "render/EditorScreenshot.h"

#include "core/PluginProcessor.h"
#include "editor/PluginEditor.h"
#include "render/RenderError.h"

namespace vel
{

void EditorScreenshot::save (PluginProcessor& processor, const juce::File& file)
{
    PluginEditor editor (processor);
    // One tick hands over the last published snapshot and the meter value,
    // as the window's timer would.
    editor.timerCallback();
    const auto image = editor.createComponentSnapshot (editor.getLocalBounds());

    juce::MemoryOutputStream png;
    juce::PNGImageFormat format;
    const bool encoded = format.writeImageToStream (image, png);

    // Written beside the target and moved into place, so no partial picture is left behind.
    const auto temporary = file.getSiblingFile ("." + file.getFileName() + ".partial");
    if (! encoded || ! temporary.replaceWithData (png.getData(), png.getDataSize()) || ! temporary.moveFileTo (file))
    {
        temporary.deleteFile();
        throw RenderError ("cannot write screenshot '" + file.getFullPathName().toStdString() + "'");
    }
}

} // namespace vel
