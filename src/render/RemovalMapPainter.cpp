/*
 * Lays a finished RemovalMap out on a page of fixed pixel positions. makeMap takes the grid size
 * from mapArea, and the cells, the traces and xOfSeconds all count on one column being one pixel.
 * paint fills the page, writes the cells straight into the image and then draws the title, axes,
 * colour bar and strips through a second graphics context. The three area functions derive from
 * the layout constants, so the map, both strips and the time axis share one left edge and width.
 * Nothing is kept between calls except a colour table built on first use.
 */
#include "render/RemovalMapPainter.h"

#include <array>
#include <cmath>
#include <functional>

#include "display/SpectrumCanvas.h"
#include "editor/ControlLNF.h"
#include "render/RemovalMap.h"

namespace vel
{
namespace
{
using Palette = SpectrumCanvas::Colours;

// Forces the alpha byte to full and leaves the colour bytes alone, for palette entries that are to
// be drawn solid.
constexpr juce::uint32 opaque (juce::uint32 argb) { return argb | 0xff000000u; }
// Replaces the alpha byte whatever it held: 0xffffff with alpha 0x22 becomes 0x22ffffff. alpha
// must fit in one byte, since it is shifted to the top.
constexpr juce::uint32 withAlpha (juce::uint32 argb, juce::uint32 alpha) { return (argb & 0x00ffffffu) | (alpha << 24); }

// The window's palette: the canvas's colours, the controls' accent and texts.
constexpr juce::uint32 pageBackground = Palette::grStripBackground;
constexpr juce::uint32 titleText = ControlLNF::Colours::pointer;
constexpr juce::uint32 labelText = opaque (Palette::text);
constexpr juce::uint32 captionText = 0xff8a94a0; // the editor's caption grey
constexpr juce::uint32 gridOverMap = withAlpha (0xffffff, 0x22); // grid lines that leave the colours readable
constexpr juce::uint32 notAnalysed = Palette::grStripFrame; // above half the sample rate, or no frame
constexpr juce::uint32 meterMeanFill = withAlpha (ControlLNF::Colours::lampOn, 0x59); // at 0.35
constexpr juce::uint32 meterMeanLine = Palette::areaOutline;
constexpr juce::uint32 meterMaxLine = Palette::resonanceMarker;
constexpr juce::uint32 inputPeakFill = 0xff3b4550; // the editor's title grey
constexpr juce::uint32 inputRmsFill = captionText;

// From no reduction (the plot's background) through the window's green, orange, red and
// magenta to a pale top: evenly spaced hues, so that 6, 12 and 18 dB read apart.
constexpr std::pair<double, juce::uint32> colourStops[] = {
    { 0.0, Palette::background },
    { 0.12, 0xff123f3b },
    { 0.25, 0xff1f9a6e },
    { 0.375, ControlLNF::Colours::lampOn },
    { 0.5, Palette::resonanceMarker },
    { 0.68, opaque (Palette::curveAfterGain) },
    { 0.85, Palette::harmonicMarker },
    { 1.0, 0xfff6e0ff },
};
constexpr int colourTableSize = 256;

// Layout, in pixels.
constexpr int mapLeft = 84;
constexpr int mapTop = 52;
constexpr int mapRight = 1056;
// The map area comes to 972 by 430 pixels. makeMap turns the same numbers into columns and rows,
// so a change here also changes the grid's memory and resolution.
constexpr int mapBottom = 482;
constexpr int stripGap = 20;
// The meter strip spans y 502 to 586 and the input strip 606 to 690. The remaining 70 pixels of
// the page hold the time labels, their caption and the footnote, so taller strips need a taller
// page.
constexpr int stripHeight = 84;
constexpr int colourBarGap = 18;
constexpr int colourBarWidth = 14;
// On the left, labels start at 84 - 6 - 44 = 34, clear of the rotated caption at 14 to 28. On the
// right they end at 1138, before the colour bar's caption at 1150.
constexpr int tickLabelWidth = 44;
constexpr int tickLabelGap = 6;
constexpr int labelHeight = 14;
constexpr int titleTop = 14;
constexpr int titleHeight = 24;
constexpr int pageMargin = 16;
constexpr int axisCaptionX = 14;
constexpr int stripCaptionInset = 6;
constexpr int footnoteHeight = 16;

constexpr float titleFontHeight = 17.0f;
constexpr float settingsFontHeight = 13.0f;
constexpr float labelFontHeight = 11.0f;
constexpr float captionFontHeight = 10.0f;
constexpr float traceThickness = 1.2f;

constexpr float frequencyTicksHz[] = { 20.0f, 50.0f, 100.0f, 200.0f, 500.0f, 1000.0f, 2000.0f, 5000.0f, 10000.0f, 20000.0f };
constexpr float colourBarStepDb = 6.0f;
constexpr float meterTicksDb[] = { 0.0f, 12.0f, 24.0f };
// Quieter columns, including those at RemovalMap::silenceDb, are clamped to the bottom of the
// strip by yOfValue.
constexpr float inputLowDb = -60.0f;
constexpr float inputTicksDb[] = { -60.0f, -30.0f, 0.0f };
// Must stay in ascending order, because timeStepFor takes the first step that fits.
constexpr double timeSteps[] = { 0.1, 0.2, 0.5, 1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600, 7200 };
constexpr int maxTimeTicks = 12;
constexpr int secondsPerMinute = 60;

juce::Font font (float height, bool bold = false) { return juce::Font (height, bold ? juce::Font::bold : juce::Font::plain); }

juce::String frequencyLabel (float frequencyHz)
{
    // The cast cuts off fractions, so a tick has to be a whole number of Hz below 1000 and a whole
    // number of kHz from there on: 1500 would be labelled 1k.
    return frequencyHz < 1000.0f ? juce::String (static_cast<int> (frequencyHz))
                                 : juce::String (static_cast<int> (frequencyHz / 1000.0f)) + "k";
}

double timeStepFor (double durationSeconds)
{
    // A file of 45 s would need 22.5 intervals at 2 s, but 9 at 5 s, so the step is 5 s.
    for (const double step : timeSteps)
        if (durationSeconds / step <= maxTimeTicks)
            return step;
    // Reached above 86400 s (12 steps of 7200 s); the axis then has more ticks than maxTimeTicks.
    return timeSteps[std::size (timeSteps) - 1];
}

juce::String timeLabel (double seconds, double step, bool asClock)
{
    if (! asClock)
        return juce::String (seconds, step < 1.0 ? 1 : 0);

    // Rounding rather than cutting off keeps a value just below a whole second from showing the
    // second before: 90 s reads 1:30, and so does 89.6 s in the title.
    const auto whole = static_cast<int> (std::lround (seconds));
    const int minutes = whole / secondsPerMinute;
    return juce::String (minutes) + ":" + juce::String (whole % secondsPerMinute).paddedLeft ('0', 2);
}

float yOfValue (juce::Rectangle<int> area, float value, float low, float high)
{
    // Values outside the range stick to the edges instead of leaving the area. In a strip from y
    // 502 to 586 with a range of 0 to 24, the value 12 lies at 586 - 0.5 × 84 = 544. low and high
    // must differ.
    const float t = juce::jlimit (0.0f, 1.0f, (value - low) / (high - low));
    return static_cast<float> (area.getBottom()) - t * static_cast<float> (area.getHeight());
}

/** One value per column across an area; closed down to the area's bottom when it is to be filled. */
juce::Path columnTrace (const RemovalMap& map, juce::Rectangle<int> area, const std::function<float (int)>& value,
                        float low, float high, bool closed)
{
    juce::Path trace;
    const auto bottom = static_cast<float> (area.getBottom());
    for (int column = 0; column < map.getColumns(); ++column)
    {
        // The half pixel puts the point at the centre of its column, in line with the map cell
        // above it.
        const juce::Point<float> point (static_cast<float> (area.getX() + column) + 0.5f, yOfValue (area, value (column), low, high));
        if (column > 0)
            trace.lineTo (point);
        else if (closed)
        {
            // A filled shape starts on the bottom edge below the first point, so that its left
            // side is vertical.
            trace.startNewSubPath (point.x, bottom);
            trace.lineTo (point);
        }
        else
            trace.startNewSubPath (point);
    }
    if (closed)
    {
        // This is the x of the last column's centre, which makes the right side vertical as well.
        trace.lineTo (static_cast<float> (area.getX() + map.getColumns()) - 0.5f, bottom);
        trace.closeSubPath();
    }
    return trace;
}

// The tick count is deduced from the array, so a strip can be given a tick list of another length
// without passing its size.
template <size_t numTicks>
void drawStrip (juce::Graphics& g, juce::Rectangle<int> area, const float (&ticks)[numTicks], float low, float high)
{
    // The background covers the whole area, so a strip has to be drawn before its traces.
    g.setColour (juce::Colour (Palette::background));
    g.fillRect (area);
    g.setFont (font (labelFontHeight));
    for (const float tick : ticks)
    {
        const int y = juce::roundToInt (yOfValue (area, tick, low, high));
        g.setColour (juce::Colour (Palette::grid));
        g.drawHorizontalLine (y, static_cast<float> (area.getX()), static_cast<float> (area.getRight()));
        g.setColour (juce::Colour (labelText));
        g.drawText (juce::String (static_cast<int> (tick)), area.getX() - tickLabelGap - tickLabelWidth,
                    y - labelHeight / 2, tickLabelWidth, labelHeight, juce::Justification::centredRight);
    }
}

/** Drawn over the traces, so that a loud passage does not hide it. */
void drawStripCaption (juce::Graphics& g, juce::Rectangle<int> area, const char* caption)
{
    g.setColour (juce::Colour (captionText));
    g.setFont (font (captionFontHeight, true));
    // reduced returns a new rectangle, so removeFromTop cuts that copy and leaves the area as it
    // was.
    g.drawText (caption, area.reduced (stripCaptionInset, stripCaptionInset / 2).removeFromTop (labelHeight),
                juce::Justification::topLeft);
}

void drawRotatedCaption (juce::Graphics& g, const juce::String& text, int x, juce::Rectangle<int> alongside)
{
    // Restores the transform, colour and font on return; without it, everything drawn afterwards
    // would be rotated too.
    juce::Graphics::ScopedSaveState saved (g);
    const auto centreY = static_cast<float> (alongside.getCentreY());
    // A quarter turn anticlockwise around (x, centreY), so the text reads from bottom to top.
    g.addTransform (juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi, static_cast<float> (x), centreY));
    g.setColour (juce::Colour (captionText));
    g.setFont (font (captionFontHeight, true));
    // The box is laid out as if unrotated: its width is the height of the area alongside, and the
    // turn stands it upright, centred on x.
    g.drawText (text, x - alongside.getHeight() / 2, juce::roundToInt (centreY) - labelHeight / 2, alongside.getHeight(),
                labelHeight, juce::Justification::centred);
}
} // namespace

juce::Rectangle<int> RemovalMapPainter::mapArea() noexcept
{
    return { mapLeft, mapTop, mapRight - mapLeft, mapBottom - mapTop };
}

juce::Rectangle<int> RemovalMapPainter::meterArea() noexcept
{
    return { mapLeft, mapBottom + stripGap, mapRight - mapLeft, stripHeight };
}

juce::Rectangle<int> RemovalMapPainter::inputArea() noexcept
{
    // The input strip is the meter strip moved down by 84 + 20 = 104 pixels, so both keep the same
    // width and height.
    return meterArea().translated (0, stripHeight + stripGap);
}

RemovalMap RemovalMapPainter::makeMap (juce::int64 lengthInSamples, double sampleRate)
{
    return RemovalMap (mapArea().getWidth(), mapArea().getHeight(), lengthInSamples, sampleRate);
}

int RemovalMapPainter::xOfSeconds (const RemovalMap& map, double seconds) noexcept
{
    // columnOfSample clamps the result, so a time past the end gives the last column. In a 10 s
    // map of 972 columns, 5 s falls in column 486, at x = 84 + 486 = 570.
    const auto sample = static_cast<juce::int64> (std::floor (seconds * map.getSampleRate()));
    return mapArea().getX() + map.columnOfSample (sample);
}

int RemovalMapPainter::yOfFrequency (float frequencyHz) noexcept
{
    const auto rows = mapArea().getHeight();
    // Despite its name this is a share of the logarithmic range, 0 at 20 Hz and 1 at 20 kHz. 200
    // Hz gives one third, hence row 143 of 430 and y = 482 - 1 - 143 = 338. The frequency must be
    // above zero.
    const float octaves = std::log (frequencyHz / RemovalMap::minFrequencyHz)
                          / std::log (RemovalMap::maxFrequencyHz / RemovalMap::minFrequencyHz);
    // 20 kHz works out at row 430, one past the grid, and the limit puts it on the top row.
    const int row = juce::jlimit (0, rows - 1, static_cast<int> (std::floor (octaves * static_cast<float> (rows))));
    return mapArea().getBottom() - 1 - row;
}

// The colour scale, the bar, the meter strip and the footnote all ask here, so they agree on where
// the scale ends.
float RemovalMapPainter::fullScaleDb() noexcept { return SpectrumCanvas::grFullScaleDb; }

juce::Colour RemovalMapPainter::colourForReductionDb (float reductionDb) noexcept
{
    // Built once, on the first call, because drawMapCells asks for a colour up to 417960 times per
    // picture and a gradient lookup for each would be slower.
    static const auto table = [] {
        juce::ColourGradient gradient;
        for (const auto& [position, argb] : colourStops)
            gradient.addColour (position, juce::Colour (argb));
        std::array<juce::Colour, colourTableSize> colours;
        // Dividing by 255 rather than 256 makes the last entry fall exactly on the gradient's end.
        for (size_t i = 0; i < colours.size(); ++i)
            colours[i] = gradient.getColourAtPosition (static_cast<double> (i) / (colourTableSize - 1));
        return colours;
    }();

    // Reductions above full scale share the last colour. A quarter of full scale gives 0.25 × 255
    // = 63.75, hence entry 64.
    const float t = juce::jlimit (0.0f, 1.0f, reductionDb / fullScaleDb());
    return table[static_cast<size_t> (juce::roundToInt (t * (colourTableSize - 1)))];
}

juce::Image RemovalMapPainter::paint (const RemovalMap& map, const Caption& caption)
{
    juce::Image image (juce::Image::RGB, imageWidth, imageHeight, true);
    {
        // This context is gone before drawMapCells opens the pixels, so the fill is finished by
        // then and cannot cover the cells.
        juce::Graphics g (image);
        g.fillAll (juce::Colour (pageBackground));
    }
    // The cells come before the axes, whose translucent grid lines have to lie on top of them.
    drawMapCells (image, map);

    juce::Graphics g (image);
    drawTitle (g, map, caption);
    drawFrequencyAxis (g);
    drawColourBar (g);
    drawMeter (g, map);
    drawInputLevel (g, map);
    drawTimeAxis (g, map);
    drawFootnote (g);
    return image;
}

void RemovalMapPainter::drawTitle (juce::Graphics& g, const RemovalMap& map, const Caption& caption)
{
    // The title, set to the left, and the settings, set to the right, share this one line, so long
    // names on both sides compete for its width.
    const juce::Rectangle<int> line (pageMargin, titleTop, imageWidth - 2 * pageMargin, titleHeight);
    g.setColour (juce::Colour (titleText));
    g.setFont (font (titleFontHeight, true));
    g.drawText ("VELTRANE REMOVAL MAP  " + caption.fileName, line, juce::Justification::centredLeft);

    const auto duration = map.getDurationSeconds();
    const bool asClock = duration >= secondsPerMinute;
    const juce::StringArray settings { caption.programName, "FFT " + juce::String (caption.fftSize),
                                       caption.midSide ? "Mid/Side, mid lane" : "L/R, left lane",
                                       juce::String (map.getSampleRate(), 0) + " Hz",
                                       asClock ? timeLabel (duration, 1.0, true) : juce::String (duration, 1) + " s" };
    g.setColour (juce::Colour (labelText));
    g.setFont (font (settingsFontHeight));
    // The separator is a middle dot given as UTF-8 bytes, which is why it goes through fromUTF8.
    g.drawText (settings.joinIntoString (juce::String::fromUTF8 ("  \xc2\xb7  ")), line, juce::Justification::centredRight);
}

void RemovalMapPainter::drawMapCells (juce::Image& image, const RemovalMap& map)
{
    const auto area = mapArea();
    const auto nyquistHz = static_cast<float> (map.getSampleRate() * 0.5);
    // Writes pixels directly instead of making one fill call per cell. The access ends with this
    // function, before paint opens its next context.
    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
    for (int column = 0; column < map.getColumns(); ++column)
        for (int row = 0; row < map.getRows(); ++row)
        {
            // A row counts as analysed when its bottom edge lies below half the sample rate: at
            // 32000 Hz, rows that start at 16 kHz or higher stay grey. A column without a frame is
            // grey from top to bottom.
            const bool analysed = map.hasFrames (column) && RemovalMap::rowEdgeHz (static_cast<float> (row), map.getRows()) < nyquistHz;
            // Row 0 goes to the lowest pixel line, y = 481, since image coordinates grow
            // downwards.
            pixels.setPixelColour (area.getX() + column, area.getBottom() - 1 - row,
                                   analysed ? colourForReductionDb (map.reductionDb (column, row)) : juce::Colour (notAnalysed));
        }
}

void RemovalMapPainter::drawFrequencyAxis (juce::Graphics& g)
{
    const auto area = mapArea();
    g.setFont (font (labelFontHeight));
    for (const float frequency : frequencyTicksHz)
    {
        const int y = yOfFrequency (frequency);
        g.setColour (juce::Colour (gridOverMap));
        g.drawHorizontalLine (y, static_cast<float> (area.getX()), static_cast<float> (area.getRight()));
        g.setColour (juce::Colour (labelText));
        g.drawText (frequencyLabel (frequency), area.getX() - tickLabelGap - tickLabelWidth, y - labelHeight / 2,
                    tickLabelWidth, labelHeight, juce::Justification::centredRight);
    }
    g.setColour (juce::Colour (Palette::grid));
    // One pixel larger on each side, so the frame surrounds the cells without covering them.
    g.drawRect (area.expanded (1));
    drawRotatedCaption (g, "FREQUENCY (Hz)", axisCaptionX + labelHeight / 2, area);
}

void RemovalMapPainter::drawColourBar (juce::Graphics& g)
{
    const auto map = mapArea();
    const juce::Rectangle<int> bar (map.getRight() + colourBarGap, map.getY(), colourBarWidth, map.getHeight());
    for (int y = 0; y < bar.getHeight(); ++y)
    {
        // Dividing by the height minus one gives the top line exactly full scale and the bottom
        // line exactly 0 dB.
        const float reduction = fullScaleDb() * static_cast<float> (bar.getHeight() - 1 - y) / static_cast<float> (bar.getHeight() - 1);
        g.setColour (colourForReductionDb (reduction));
        g.fillRect (bar.getX(), bar.getY() + y, bar.getWidth(), 1);
    }
    g.setColour (juce::Colour (Palette::grid));
    g.drawRect (bar.expanded (1));

    g.setFont (font (labelFontHeight));
    g.setColour (juce::Colour (labelText));
    for (float db = 0.0f; db <= fullScaleDb(); db += colourBarStepDb)
    {
        // Uses the bar's own rectangle, which has the map's top and height, so labels and colours
        // follow the same linear scale.
        const int y = juce::roundToInt (yOfValue (bar, db, 0.0f, fullScaleDb()));
        g.drawText (juce::String (static_cast<int> (db)), bar.getRight() + tickLabelGap, y - labelHeight / 2,
                    tickLabelWidth, labelHeight, juce::Justification::centredLeft);
    }
    drawRotatedCaption (g, "GAIN REDUCTION (dB)", imageWidth - pageMargin - labelHeight / 2, map);
}

void RemovalMapPainter::drawMeter (juce::Graphics& g, const RemovalMap& map)
{
    const auto area = meterArea();
    drawStrip (g, area, meterTicksDb, 0.0f, fullScaleDb());

    // One closed path serves the fill and the outline, so the outline also runs along the bottom
    // and both sides.
    const auto mean = columnTrace (map, area, [&map] (int c) { return map.meanMeterDb (c); }, 0.0f, fullScaleDb(), true);
    g.setColour (juce::Colour (meterMeanFill));
    g.fillPath (mean);
    g.setColour (juce::Colour (meterMeanLine));
    g.strokePath (mean, juce::PathStrokeType (traceThickness));
    g.setColour (juce::Colour (meterMaxLine));
    // Left open, because a closed path would also be stroked along the strip's bottom edge. It is
    // drawn after the mean to stay visible on top of it.
    g.strokePath (columnTrace (map, area, [&map] (int c) { return map.maxMeterDb (c); }, 0.0f, fullScaleDb(), false),
                  juce::PathStrokeType (traceThickness));
    drawStripCaption (g, area, "METER: MEAN GAIN REDUCTION (dB), ORANGE: LARGEST");
}

void RemovalMapPainter::drawInputLevel (juce::Graphics& g, const RemovalMap& map)
{
    const auto area = inputArea();
    drawStrip (g, area, inputTicksDb, inputLowDb, 0.0f);

    // The peak goes first: a column's RMS cannot exceed its peak, so the RMS shape lies within the
    // peak's and would be hidden if the order were reversed.
    g.setColour (juce::Colour (inputPeakFill));
    g.fillPath (columnTrace (map, area, [&map] (int c) { return map.inputPeakDb (c); }, inputLowDb, 0.0f, true));
    g.setColour (juce::Colour (inputRmsFill));
    g.fillPath (columnTrace (map, area, [&map] (int c) { return map.inputRmsDb (c); }, inputLowDb, 0.0f, true));
    drawStripCaption (g, area, "INPUT LEVEL (dBFS): PEAK, RMS");
}

void RemovalMapPainter::drawTimeAxis (juce::Graphics& g, const RemovalMap& map)
{
    const auto duration = map.getDurationSeconds();
    const auto step = timeStepFor (duration);
    // The same limit as in drawTitle, so the duration and the axis use one notation. From 60 s on
    // the step is at least 5 s, so clock labels fall on whole seconds.
    const bool asClock = duration >= secondsPerMinute;
    const auto top = mapArea().getY();
    const auto bottom = inputArea().getBottom();

    g.setFont (font (labelFontHeight));
    // Each time is k × step rather than a running sum, so rounding errors do not build up. A tick
    // exactly at the end is left out: 45 s gets 0 to 40 in steps of 5.
    for (int k = 0; k * step < duration; ++k)
    {
        const int x = xOfSeconds (map, k * step);
        g.setColour (juce::Colour (gridOverMap));
        // One line runs from the top of the map to the bottom of the input strip, so a moment can
        // be followed through all three areas.
        g.drawVerticalLine (x, static_cast<float> (top), static_cast<float> (bottom));
        g.setColour (juce::Colour (labelText));
        g.drawText (timeLabel (k * step, step, asClock), x - tickLabelWidth / 2, bottom + tickLabelGap / 2,
                    tickLabelWidth, labelHeight, juce::Justification::centred);
    }

    g.setColour (juce::Colour (captionText));
    g.setFont (font (captionFontHeight, true));
    g.drawText (asClock ? "TIME (m:ss)" : "TIME (s)", mapArea().getX(), bottom + tickLabelGap / 2 + labelHeight,
                mapArea().getWidth(), labelHeight, juce::Justification::centred);
}

void RemovalMapPainter::drawFootnote (juce::Graphics& g)
{
    g.setColour (juce::Colour (captionText));
    g.setFont (font (captionFontHeight));
    // The upper limit in the text is read from fullScaleDb, so the sentence follows the scale.
    g.drawText ("Colour: the largest gain reduction the lane applied within each pixel, from 0 dB to "
                    + juce::String (static_cast<int> (fullScaleDb()))
                    + " dB and above. Grey: not analysed (above half the sample rate, or after the last frame).",
                pageMargin, imageHeight - pageMargin - footnoteHeight, imageWidth - 2 * pageMargin, footnoteHeight,
                juce::Justification::centredLeft);
}

} // namespace vel
