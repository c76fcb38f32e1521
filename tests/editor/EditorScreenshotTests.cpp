/*
 * Paints the editor of a processor whose display data was filled in by hand, stores the picture as
 * a PNG through a replacement file and reads it back to sample pixels. The second test checks that
 * a target that cannot be written raises an error.
 */
#include <gtest/gtest.h>

#include "core/PluginProcessor.h"
#include "display/SpectrumCanvas.h"
#include "render/EditorScreenshot.h"
#include "render/RenderError.h"
#include "render/ReplacementFile.h"
#include "support/PixelProbe.h"

namespace vel
{
namespace
{

TEST (EditorScreenshot, PaintsTheWholeEditorWithThePublishedSnapshot)
{
    PluginProcessor processor;
    auto& engine = processor.getEngine();
    // Two points at the ends of the axis are enough for a flat line at -20 dB.
    engine.display.snapshot.numPoints = 2;
    engine.display.snapshot.frequencyHz = { 20.0f, 20000.0f };
    engine.display.snapshot.inputDb = { -20.0f, -20.0f };
    engine.display.ready = true;

    const juce::TemporaryFile temporary (".png");
    ReplacementFile::holdingPng (temporary.getFile(), EditorScreenshot::paint (processor), "screenshot")->commit();

    const auto image = juce::ImageFileFormat::loadFrom (temporary.getFile());
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getBounds(), juce::Rectangle<int> (0, 0, 1180, 780));

    // The canvas (at 16, 50 in the editor) shows the snapshot: a green area
    // from -20 dB down to the plot's bottom, across the whole axis.
    const test::PixelProbe probe { image };
    // The plot maps 0 to -72 dB onto canvas rows 18 to 480. Row 300 is then about -44 dB, below
    // the -20 dB line and inside the area, while row 100 is about -13 dB and still background.
    const auto area = probe.at (16 + 574, 50 + 300);
    EXPECT_GT (area.getGreen(), area.getRed() + 15);
    EXPECT_TRUE (probe.isNear (16 + 574, 50 + 100, SpectrumCanvas::Colours::background, 0));
}

TEST (EditorScreenshot, UnwritablePathIsAnErrorAndLeavesNothing)
{
    PluginProcessor processor;
    const juce::TemporaryFile directory;
    // TemporaryFile picks a name without creating anything, so the parent folder "missing" does
    // not exist.
    const auto target = directory.getFile().getChildFile ("missing").getChildFile ("shot.png");
    EXPECT_THROW (ReplacementFile::holdingPng (target, EditorScreenshot::paint (processor), "screenshot"), RenderError);
    EXPECT_FALSE (target.exists());
}

} // namespace
} // namespace vel
