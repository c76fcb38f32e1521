#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vel
{

/** The controls' look: a dark blue-grey palette with one green accent, the
    program's own rotary knobs and a lamp for toggles. Everything else is
    LookAndFeel_V4's drawing in the colours set here. */
class ControlLNF final : public juce::LookAndFeel_V4
{
public:
    struct Colours
    {
        static constexpr juce::uint32 knobBody = 0xff1b2028; // also the lamp housing
        static constexpr juce::uint32 rim = 0xff323a46;
        static constexpr juce::uint32 pointer = 0xffd0d8e0;
        static constexpr juce::uint32 lampOn = 0xff2fd98d;
        static constexpr juce::uint32 lampOff = 0xff4a5260;
    };

    /** Centre and radius of a round element inside its drawing area. */
    struct Disc
    {
        juce::Point<float> centre;
        float radius = 0.0f;
    };

    ControlLNF();

    static Disc knobDisc (int x, int y, int width, int height) noexcept;
    static Disc lampDisc (int buttonWidth, int buttonHeight) noexcept;
    /** The value arc's colour: the fill colour with red, green and blue scaled by 0.8. */
    static juce::Colour valueArcColour (juce::Colour fill) noexcept;

    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;

    void drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool shouldDrawButtonAsHighlighted,
                           bool shouldDrawButtonAsDown) override;

private:
    static void drawRimmedDisc (juce::Graphics& g, juce::Point<float> centre, float radius);
};

} // namespace vel
