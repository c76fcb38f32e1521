/*
 * Sets the palette for the controls and draws rotary knobs and toggle lamps itself, leaving the
 * rest to LookAndFeel_V4. Geometry comes first: knobDisc and lampDisc turn a drawing area into a
 * centre and a radius, and the two draw methods size their parts from that radius. Both use
 * drawRimmedDisc for the dark body. Nothing is remembered between paints: the knob looks up its
 * arc colours in the palette set by the constructor, while the body, pointer and lamp colours are
 * fixed constants.
 */
#include "editor/ControlLNF.h"

#include <cmath>

namespace vel
{
namespace
{
constexpr float knobRadiusOfShortSide = 0.42f;
constexpr float knobCentreHeightFraction = 0.52f; // a little below the middle
constexpr float arcThickness = 3.5f;
constexpr float bodyRadiusOfKnob = 0.55f;
constexpr float pointerLengthOfKnob = 0.72f;
constexpr float pointerThickness = 2.6f;
constexpr float rimThickness = 1.5f;
constexpr float valueArcDarkening = 0.8f;

constexpr float lampRadiusOfHousing = 0.45f;
constexpr float lampHorizontalInset = 2.0f;
constexpr float lampVerticalInset = 6.0f;

// Truncates rather than rounds: 217 becomes 173.6 and then 173. The factor must stay at or below 1
// for the result to fit a byte.
juce::uint8 scaled (juce::uint8 channel) noexcept
{
    return static_cast<juce::uint8> (static_cast<float> (channel) * valueArcDarkening);
}

juce::Rectangle<float> circleBounds (juce::Point<float> centre, float radius)
{
    return { centre.x - radius, centre.y - radius, 2.0f * radius, 2.0f * radius };
}

// Angles are in radians, clockwise from twelve o'clock, as JUCE paths take them. The stroke is
// centred on the radius, so it reaches 1.75 px to either side of it.
void strokeArc (juce::Graphics& g, juce::Point<float> centre, float radius, float fromAngle, float toAngle)
{
    juce::Path arc;
    arc.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, fromAngle, toAngle, true);
    g.strokePath (arc, juce::PathStrokeType (arcThickness, juce::PathStrokeType::curved,
                                             juce::PathStrokeType::rounded));
}

// The table, in the order the colours are set.
const std::pair<int, juce::uint32> colourTable[] = {
    { juce::Slider::rotarySliderFillColourId, 0xff2fd98d },
    { juce::Slider::rotarySliderOutlineColourId, 0xff2a2f38 },
    { juce::Slider::textBoxTextColourId, 0xffaab6c2 },
    { juce::Slider::textBoxBackgroundColourId, 0xff161a20 },
    { juce::Slider::textBoxOutlineColourId, 0xff2a2f38 },
    { juce::ComboBox::backgroundColourId, 0xff161a20 },
    { juce::ComboBox::outlineColourId, 0xff2a2f38 },
    { juce::ComboBox::textColourId, 0xffd0d8e0 },
    { juce::ComboBox::arrowColourId, 0xff8a94a0 },
    { juce::PopupMenu::backgroundColourId, 0xff161a20 },
    { juce::PopupMenu::textColourId, 0xffd0d8e0 },
    { juce::PopupMenu::highlightedBackgroundColourId, 0xff2fd98d },
    { juce::PopupMenu::highlightedTextColourId, 0xff0b0e11 },
    { juce::TextButton::buttonColourId, 0xff20242c },
    { juce::TextButton::textColourOffId, 0xffd0d8e0 },
    { juce::ToggleButton::textColourId, 0xffaab6c2 },
    { juce::Label::textColourId, 0xff8a94a0 },
};
} // namespace

// Runs after the LookAndFeel_V4 constructor has set its defaults, so these entries replace them.
ControlLNF::ControlLNF()
{
    for (const auto& [id, argb] : colourTable)
        setColour (id, juce::Colour (argb));
}

// A 100 by 80 area at the origin gives the centre (50, 41.6) and the radius 33.6, since the
// shorter side decides.
ControlLNF::Disc ControlLNF::knobDisc (int x, int y, int width, int height) noexcept
{
    const auto w = static_cast<float> (width);
    const auto h = static_cast<float> (height);
    return { { static_cast<float> (x) + w * 0.5f, static_cast<float> (y) + h * knobCentreHeightFraction },
             juce::jmin (w, h) * knobRadiusOfShortSide };
}

ControlLNF::Disc ControlLNF::lampDisc (int buttonWidth, int buttonHeight) noexcept
{
    // A 56 by 22 button gives w = 54 and h = 16, hence the centre (28, 11) and the radius 8. The
    // clamp keeps the radius from going negative on a button smaller than the insets.
    const float w = juce::jmax (static_cast<float> (buttonWidth) - lampHorizontalInset, 0.0f);
    const float h = juce::jmax (static_cast<float> (buttonHeight) - lampVerticalInset, 0.0f);
    // The insets are split evenly, so this is the centre of the button.
    return { { (w + lampHorizontalInset) * 0.5f, (h + lampVerticalInset) * 0.5f }, juce::jmin (w, h) * 0.5f };
}

juce::Colour ControlLNF::valueArcColour (juce::Colour fill) noexcept
{
    return juce::Colour (scaled (fill.getRed()), scaled (fill.getGreen()), scaled (fill.getBlue()), fill.getAlpha());
}

void ControlLNF::drawRimmedDisc (juce::Graphics& g, juce::Point<float> centre, float radius)
{
    const auto bounds = circleBounds (centre, radius);
    g.setColour (juce::Colour (Colours::knobBody));
    g.fillEllipse (bounds);
    g.setColour (juce::Colour (Colours::rim));
    g.drawEllipse (bounds, rimThickness);
}

void ControlLNF::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                   float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                                   juce::Slider&)
{
    const auto [centre, radius] = knobDisc (x, y, width, height);
    const float valueAngle = rotaryStartAngle + sliderPosProportional * (rotaryEndAngle - rotaryStartAngle);

    // This look-and-feel's own colours: a colour set on one slider does not reach the knob.
    g.setColour (findColour (juce::Slider::rotarySliderOutlineColourId));
    // The full sweep is the track. It has the same radius and thickness as the value arc, so it
    // must be drawn first or it would cover the value.
    strokeArc (g, centre, radius, rotaryStartAngle, rotaryEndAngle);
    g.setColour (valueArcColour (findColour (juce::Slider::rotarySliderFillColourId)));
    strokeArc (g, centre, radius, rotaryStartAngle, valueAngle);

    // The body comes after the arcs and before the pointer, which starts at the centre and would
    // otherwise be hidden up to 0.55 of the radius.
    drawRimmedDisc (g, centre, radius * bodyRadiusOfKnob);

    const float pointerLength = radius * pointerLengthOfKnob;
    // Angle 0 points up and y grows downwards, hence sine for x and minus cosine for y. Using
    // valueAngle here too keeps the pointer aimed at the end of the value arc.
    const juce::Point<float> tip (centre.x + pointerLength * std::sin (valueAngle),
                                  centre.y - pointerLength * std::cos (valueAngle));
    g.setColour (juce::Colour (Colours::pointer));
    g.drawLine ({ centre, tip }, pointerThickness);
}

// The highlighted and down flags are ignored and the button's text is not drawn, so the picture
// depends on the toggle state and the size alone.
void ControlLNF::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool)
{
    const auto [centre, radius] = lampDisc (button.getWidth(), button.getHeight());

    drawRimmedDisc (g, centre, radius);
    g.setColour (juce::Colour (button.getToggleState() ? Colours::lampOn : Colours::lampOff));
    g.fillEllipse (circleBounds (centre, radius * lampRadiusOfHousing));
}

} // namespace vel
