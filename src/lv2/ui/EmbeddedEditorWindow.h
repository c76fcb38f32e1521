#pragma once

#include <memory>

#include <juce_audio_processors/juce_audio_processors.h>

namespace vel
{

/** The editor inside a window that the host made: a native child window of
    the host's parent, the editor's size, painted in the window background
    colour where the editor (which is not opaque) draws nothing. */
class EmbeddedEditorWindow final : public juce::Component
{
public:
    /** parentWindow is the host's native window handle (an X window ID). */
    EmbeddedEditorWindow (std::unique_ptr<juce::AudioProcessorEditor> editorToShow, void* parentWindow);
    ~EmbeddedEditorWindow() override;

    void paint (juce::Graphics& g) override;

private:
    std::unique_ptr<juce::AudioProcessorEditor> content;
};

} // namespace vel
