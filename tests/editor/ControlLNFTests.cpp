/*
 * Pins down how knobs and toggle buttons look: the colour table, the disc geometry worked out from
 * a control's size, and the pixels that are finally painted. KnobFixture and the lamp test paint a
 * real component into an image and sample it at points derived from that geometry. The zero-size
 * test calls the drawing methods directly on an image instead. A component that was given the
 * look-and-feel is detached from it before either is destroyed.
 */
#include <gtest/gtest.h>

#include "editor/ControlLNF.h"
#include "support/PixelProbe.h"

namespace vel
{
namespace
{
using test::PixelProbe;

TEST (ControlLNF, ColourTable)
{
    const ControlLNF lnf;
    const std::pair<int, juce::uint32> expected[] = {
        { 0x1001311, 0xff2fd98d }, { 0x1001312, 0xff2a2f38 }, { 0x1001400, 0xffaab6c2 }, { 0x1001500, 0xff161a20 },
        { 0x1001700, 0xff2a2f38 }, { 0x1000b00, 0xff161a20 }, { 0x1000c00, 0xff2a2f38 }, { 0x1000a00, 0xffd0d8e0 },
        { 0x1000e00, 0xff8a94a0 }, { 0x1000700, 0xff161a20 }, { 0x1000600, 0xffd0d8e0 }, { 0x1000900, 0xff2fd98d },
        { 0x1000800, 0xff0b0e11 }, { 0x1000100, 0xff20242c }, { 0x1000102, 0xffd0d8e0 }, { 0x1006501, 0xffaab6c2 },
        { 0x1000281, 0xff8a94a0 },
    };
    for (const auto& [id, argb] : expected)
        EXPECT_EQ (lnf.findColour (id).getARGB(), argb) << std::hex << id;

    // Each colour channel drops to four fifths, rounded down: 0xd9 is 217, four fifths of that is
    // 173.6, and 173 is 0xad.
    EXPECT_EQ (ControlLNF::valueArcColour (juce::Colour (0xff2fd98du)).getARGB(), 0xff25ad70u);
    EXPECT_EQ (ControlLNF::valueArcColour (juce::Colour (0x80ffffffu)).getARGB(), 0x80cccccc); // alpha kept
}

TEST (ControlLNF, KnobGeometryAtTheEditorsKnobSize)
{
    // A 128 x 84 knob with a 15 px value box below leaves a 128 x 69 dial.
    const auto disc = ControlLNF::knobDisc (0, 0, 128, 69);
    // The radius is 0.42 of the 69 px height, and the centre lies at 0.52 of it. That puts the
    // centre 1.38 px below the middle of the dial.
    EXPECT_NEAR (disc.radius, 28.98f, 1e-4f);
    EXPECT_NEAR (disc.centre.x, 64.0f, 1e-4f);
    EXPECT_NEAR (disc.centre.y, 35.88f, 1e-4f);

    const auto lamp = ControlLNF::lampDisc (56, 22);
    // The numbers fit half the shorter side less 3 px: 22 / 2 - 3 = 8. By the same sum a height of
    // 6 gives 0, which is one of the sizes in the zero-size test.
    EXPECT_EQ (lamp.radius, 8.0f);
    EXPECT_EQ (lamp.centre, juce::Point<float> (28.0f, 11.0f));
}

struct KnobFixture : ::testing::Test
{
    // Declared before the knob, so it is built first and destroyed last.
    ControlLNF lnf;
    juce::Slider knob { juce::Slider::RotaryVerticalDrag, juce::Slider::TextBoxBelow };

    KnobFixture()
    {
        knob.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 64, 15);
        knob.setLookAndFeel (&lnf);
        // With a range of 0 to 1 the value equals the position along the knob's sweep, so paintAt
        // (0.5) shows the halfway angle.
        knob.setRange (0.0, 1.0);
        knob.setBounds (0, 0, 128, 84);
    }
    ~KnobFixture() override { knob.setLookAndFeel (nullptr); }

    PixelProbe paintAt (double value)
    {
        knob.setValue (value, juce::dontSendNotification);
        return { test::paintToImage (knob) };
    }
};

TEST_F (KnobFixture, PaintedDialSitsWhereTheGeometrySays)
{
    // Top of the track (radius 28.98 above the centre at y 35.88), the body
    // right of the centre, and nothing outside the track.
    const int trackTopY = 6;
    // The slider's fill colour 0xff2fd98d after the darkening that valueArcColour applies.
    const juce::uint32 valueArc = 0xff25ad70;

    // The top of the track is at 35.88 - 28.98 = 6.9, which falls in pixel row 6.
    auto probe = paintAt (0.0);
    EXPECT_TRUE (probe.isNear (64, trackTopY, 0xff2a2f38, 12)); // empty value arc: the track shows
    EXPECT_TRUE (probe.isNear (72, 36, ControlLNF::Colours::knobBody, 2));
    EXPECT_EQ (probe.at (64, 1).getAlpha(), 0);
    // Angles run clockwise from the top.
    EXPECT_EQ (probe.at (100, 36).getAlpha(), 0);
    // The pointer at the minimum points down to the left (1.2 pi).
    EXPECT_TRUE (probe.isNear (64 - 8, 36 + 11, ControlLNF::Colours::pointer, 60));

    probe = paintAt (1.0);
    EXPECT_TRUE (probe.isNear (64, trackTopY, valueArc, 12));
    // The sweep ends at 2.8 pi, the same direction as 0.8 pi, so the pointer mirrors its position
    // at the minimum: 8 px right and 11 px down.
    EXPECT_TRUE (probe.isNear (64 + 8, 36 + 11, ControlLNF::Colours::pointer, 60));

    // Halfway between 1.2 pi and 2.8 pi is 2 pi, a full turn, which points to the top.
    probe = paintAt (0.5);
    EXPECT_TRUE (probe.isNear (64, 36 - 12, ControlLNF::Colours::pointer, 60)); // straight up
}

TEST (ControlLNF, ZeroSizeAreasDrawSafely)
{
    ControlLNF lnf;
    juce::Slider slider;
    juce::ToggleButton toggle;
    // The image starts out cleared, so any opaque pixel found at the end was put there by the
    // calls below.
    juce::Image image (juce::Image::ARGB, 40, 40, true);
    juce::Graphics g (image);

    lnf.drawRotarySlider (g, 10, 10, 0, 30, 0.5f, 1.2f * juce::MathConstants<float>::pi,
                          2.8f * juce::MathConstants<float>::pi, slider);
    lnf.drawRotarySlider (g, 10, 10, 30, 0, 1.0f, 0.0f, 1.0f, slider);
    for (const auto& [w, h] : { std::pair { 2, 22 }, std::pair { 56, 6 }, std::pair { 0, 0 } })
    {
        EXPECT_EQ (ControlLNF::lampDisc (w, h).radius, 0.0f);
        toggle.setSize (w, h);
        lnf.drawToggleButton (g, toggle, true, true);
    }

    // Radius 0: nothing more than a point of paint anywhere.
    const PixelProbe probe { image };
    EXPECT_LE (probe.count (image.getBounds(), [] (juce::Colour c) { return c.getAlpha() > 0x80; }), 4);
}

TEST (ControlLNF, LampShowsTheToggleState)
{
    ControlLNF lnf;
    juce::ToggleButton toggle ("ON");
    toggle.setLookAndFeel (&lnf);
    toggle.setSize (56, 22);

    for (const bool on : { false, true })
    {
        toggle.setToggleState (on, juce::dontSendNotification);
        const PixelProbe probe { test::paintToImage (toggle) };
        EXPECT_TRUE (probe.isNear (28, 11, on ? ControlLNF::Colours::lampOn : ControlLNF::Colours::lampOff, 2));
        EXPECT_TRUE (probe.isNear (28 + 6, 11, ControlLNF::Colours::knobBody, 2)); // housing around the lamp
        EXPECT_EQ (probe.at (2, 11).getAlpha(), 0);                              // no text, no tick box
    }
    toggle.setLookAndFeel (nullptr);
}

} // namespace
} // namespace vel
