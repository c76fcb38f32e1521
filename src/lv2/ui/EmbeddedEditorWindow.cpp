/*
 * Owns the editor and shows it in a native child window that is sized once, from the editor, on
 * construction.
 */
#include "lv2/ui/EmbeddedEditorWindow.h"

namespace vel
{

EmbeddedEditorWindow::EmbeddedEditorWindow (std::unique_ptr<juce::AudioProcessorEditor> editorToShow,
                                            void* parentWindow)
    : content (std::move (editorToShow))
{
    setOpaque (true);
    setSize (content->getWidth(), content->getHeight());
    addAndMakeVisible (*content);
    // The size is set before this call, so the native window is created at the editor's size.
    // Style flags of 0 ask for no title bar or border.
    addToDesktop (0, parentWindow);
    setVisible (true);
}

EmbeddedEditorWindow::~EmbeddedEditorWindow()
{
    // The editor goes before the window it sits in.
    removeChildComponent (content.get());
    content.reset();
}

void EmbeddedEditorWindow::paint (juce::Graphics& g)
{
    g.fillAll (content->getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}

} // namespace vel
