/*
 * Paints a spectrum snapshot on a logarithmic frequency axis and a linear decibel axis, with a
 * gain reduction strip near the bottom. Each paint recomputes plotArea first, because the
 * conversions to pixels and the drawing steps read it. Gain reduction arrives apart from the
 * snapshot through receiveGainReduction(), which keeps the current value and a held peak. Drawing
 * the strip also lets that peak decay, so painting changes state.
 */
#include "display/SpectrumCanvas.h"

#include <cmath>

#include "display/DashedPolyline.h"

namespace vel
{
namespace
{
constexpr float plotMarginX = 24.0f;
constexpr float plotMarginY = 18.0f;

// A whole number, since the grid loop counts in int and prints the same number as the label.
constexpr int dbGridStep = 12;
constexpr float frequencyGridHz[] = { 50.0f, 100.0f, 200.0f, 500.0f, 1000.0f, 2000.0f, 5000.0f, 10000.0f, 20000.0f };

constexpr float axisFontHeight = 11.0f;
constexpr float titleFontHeight = 13.0f;
constexpr float grFontHeight = 10.0f;

constexpr float curveThickness = 1.4f;
constexpr float areaOutlineThickness = 1.2f;
constexpr float markerHalfSize = 8.0f;
constexpr float triangleHalfWidth = 9.0f;
constexpr float triangleHalfHeight = 7.0f;
constexpr float peakTickWidth = 3.0f;

juce::Colour colour (juce::uint32 argb) { return juce::Colour (argb); }
juce::Font plainFont (float height) { return juce::Font (height); }

// Pixel rows and columns of grid lines round halves away from zero.
int nearestPixel (float v) { return static_cast<int> (std::lround (v)); }
int truncated (float v) { return static_cast<int> (v); }

// Whole hertz below 1000, otherwise kilohertz with one decimal: 500 gives "500", 1000 gives "1.0k"
// and 20000 gives "20.0k".
juce::String frequencyLabel (float frequencyHz)
{
    if (frequencyHz < 1000.0f)
        return juce::String (static_cast<int> (frequencyHz));
    return juce::String (frequencyHz / 1000.0f, 1) + "k";
}

// NaN (a negative frequency, a non-finite level) lands on the low edge too.
float limitedToUnit (float t) { return t > 0.0f ? juce::jmin (t, 1.0f) : 0.0f; }
} // namespace

// An opaque component promises to cover its whole area, which paint() does by filling the
// background first.
SpectrumCanvas::SpectrumCanvas() { setOpaque (true); }

SpectrumCanvas::~SpectrumCanvas() = default;

// The component less a margin on each side: 600 by 300 leaves 552 by 264 at (24, 18). A component
// smaller than its margins gives a size of 0 instead of a negative one.
juce::Rectangle<float> SpectrumCanvas::computePlotArea() const noexcept
{
    const auto w = static_cast<float> (getWidth());
    const auto h = static_cast<float> (getHeight());
    return { plotMarginX, plotMarginY, juce::jmax (0.0f, w - 2.0f * plotMarginX),
             juce::jmax (0.0f, h - 2.0f * plotMarginY) };
}

float SpectrumCanvas::grStripTop (juce::Rectangle<float> plot) noexcept
{
    return plot.getBottom() - grStripGapAbovePlotBottom - grStripHeight;
}

// Equal frequency ratios take equal widths, so each octave within the range is as wide as the
// next. Frequencies outside the range land on the nearer edge.
float SpectrumCanvas::frequencyToX (float frequencyHz) const noexcept
{
    const float logMin = std::log10 (minFrequencyHz);
    const float logMax = std::log10 (maxFrequencyHz);
    // log10 of 0 Hz is -inf, which the limit puts on the left edge.
    const float t = limitedToUnit ((std::log10 (frequencyHz) - logMin) / (logMax - logMin));
    return plotArea.getX() + plotArea.getWidth() * t;
}

float SpectrumCanvas::dbToY (float levelDb) const noexcept
{
    const float t = limitedToUnit ((levelDb - minDb) / (maxDb - minDb));
    // Pixel rows count downwards, so the share is taken off the bottom edge: maxDb lands on the
    // top, minDb on the bottom.
    return plotArea.getY() + plotArea.getHeight() - plotArea.getHeight() * t;
}

juce::Point<float> SpectrumCanvas::toPoint (float frequencyHz, float levelDb) const noexcept
{
    return { frequencyToX (frequencyHz), dbToY (levelDb) };
}

// Only a strictly higher value replaces the peak and restarts its hold time; an equal one leaves
// the time alone. nowSec has to come from the clock that nowSeconds() reads, because
// takePeakForPaint() subtracts the two.
void SpectrumCanvas::receiveGainReduction (float gainReductionDb, double nowSec) noexcept
{
    grDb.store (gainReductionDb);
    if (gainReductionDb > grPeakDb.load())
    {
        grPeakDb.store (gainReductionDb);
        grPeakTimeSec = nowSec;
    }
}

// Returns the peak as it was before this call's decay. Call it once per paint: after the hold time
// each call shrinks the peak, so the speed of the fall follows the paint rate. Once the peak has
// sunk below the incoming value, receiveGainReduction() takes over with a new one.
float SpectrumCanvas::takePeakForPaint (double nowSec) noexcept
{
    const float peak = grPeakDb.load();
    // The hold time is not restarted, so every later paint decays again.
    if (nowSec - grPeakTimeSec > grPeakHoldSec)
        grPeakDb.store (peak * grPeakDecayPerPaint);
    return peak;
}

double SpectrumCanvas::nowSeconds() noexcept { return juce::Time::getMillisecondCounterHiRes() * 0.001; }

//==============================================================================
void SpectrumCanvas::paint (juce::Graphics& g)
{
    g.fillAll (colour (Colours::background));
    // Must precede all drawing below, which would otherwise use the area of the previous paint
    // after a resize.
    plotArea = computePlotArea();

    drawDbGrid (g);
    drawFrequencyGrid (g);
    g.setColour (colour (Colours::grid));
    g.drawRect (plotArea, 1.0f);

    // Without points only the grid and frame appear. The steps below rely on this check, as they
    // read element 0 and the last element unconditionally. The strip is skipped too, so the peak
    // does not decay meanwhile.
    if (snapshot.numPoints <= 0)
        return;

    // Later steps paint over earlier ones, so the markers stay visible on top of the area and the
    // curves.
    drawCurveAfterGain (g);
    drawAnalysedArea (g);
    drawEnvelope (g);
    drawMarkers (g);
    drawTitle (g);
    drawGainReductionStrip (g);
}

void SpectrumCanvas::drawDbGrid (juce::Graphics& g) const
{
    constexpr int labelWidth = 44;
    constexpr int labelHeight = 14;
    constexpr int labelRise = 8;

    for (int d = static_cast<int> (minDb); d <= static_cast<int> (maxDb); d += dbGridStep)
    {
        const float y = dbToY (static_cast<float> (d));
        g.setColour (colour (Colours::grid));
        if (plotArea.getWidth() > 0.0f)
            g.drawHorizontalLine (nearestPixel (y), plotArea.getX(), plotArea.getRight());

        if (d == 0)
            continue; // the top edge needs no label

        g.setColour (colour (Colours::axisLabel));
        g.setFont (plainFont (axisFontHeight));
        // The box starts at the plot's left edge and lies inside the plot. With y at 100 it spans
        // rows 92 to 106, about centred on the grid line.
        g.drawFittedText (juce::String (d), truncated (plotArea.getX()), truncated (y) - labelRise,
                          labelWidth, labelHeight, juce::Justification::centredRight, 1);
    }
}

void SpectrumCanvas::drawFrequencyGrid (juce::Graphics& g) const
{
    constexpr int labelWidth = 48;
    constexpr int labelHeight = 14;
    constexpr int labelGap = 2;

    for (const float f : frequencyGridHz)
    {
        const float x = frequencyToX (f);
        g.setColour (colour (Colours::grid));
        if (plotArea.getHeight() > 0.0f)
            g.drawVerticalLine (nearestPixel (x), plotArea.getY(), plotArea.getBottom());

        g.setColour (colour (Colours::axisLabel));
        g.setFont (plainFont (axisFontHeight));
        // Centred below the grid line: x at 100 gives a box from 76 to 124. The gap of 2 and the
        // height of 14 fit in the bottom margin of 18.
        g.drawFittedText (frequencyLabel (f), truncated (x) - labelWidth / 2, truncated (plotArea.getBottom()) + labelGap,
                          labelWidth, labelHeight, juce::Justification::centred, 1);
    }
}

// Adding decibels applies the gain: an input of -20 dB with a gain of -6 dB is drawn at -26 dB.
void SpectrumCanvas::drawCurveAfterGain (juce::Graphics& g) const
{
    const auto& s = snapshot;
    // The count is limited to the capacity of the arrays, so a larger numPoints cannot make the
    // loop read beyond them.
    const int n = juce::jmin (s.numPoints, SpectrumSnapshot::maxPoints);

    juce::Path curve;
    curve.startNewSubPath (toPoint (s.frequencyHz[0], s.inputDb[0] + s.gainDb[0]));
    for (size_t i = 1; i < static_cast<size_t> (n); ++i)
        curve.lineTo (toPoint (s.frequencyHz[i], s.inputDb[i] + s.gainDb[i]));

    g.setColour (colour (Colours::curveAfterGain));
    g.strokePath (curve, juce::PathStrokeType (curveThickness));
}

void SpectrumCanvas::drawAnalysedArea (juce::Graphics& g) const
{
    const auto& s = snapshot;
    // Index of the last point, not a count. It needs at least one point, since -1 would turn into
    // a huge size_t; paint() sees to that.
    const auto last = static_cast<size_t> (juce::jmin (s.numPoints, SpectrumSnapshot::maxPoints) - 1);
    const float bottom = plotArea.getBottom();

    juce::Path area;
    // Starts and ends on the plot's bottom edge, so the closed shape can be filled down to it. The
    // outline stroke follows the same path and includes the sides and the base.
    area.startNewSubPath (frequencyToX (s.frequencyHz[0]), bottom);
    for (size_t i = 0; i <= last; ++i)
        area.lineTo (toPoint (s.frequencyHz[i], s.inputDb[i]));
    area.lineTo (frequencyToX (s.frequencyHz[last]), bottom);
    area.closeSubPath();

    g.setColour (colour (Colours::areaFill));
    g.fillPath (area);
    g.setColour (colour (Colours::areaOutline));
    g.strokePath (area, juce::PathStrokeType (areaOutlineThickness));
}

void SpectrumCanvas::drawEnvelope (juce::Graphics& g) const
{
    const auto& s = snapshot;
    const int n = juce::jmin (s.numPoints, SpectrumSnapshot::maxPoints);

    // Sized for the maximum so that painting needs no allocation here. Only the first n entries
    // are filled and passed on.
    std::array<juce::Point<float>, SpectrumSnapshot::maxPoints> points;
    for (size_t i = 0; i < static_cast<size_t> (n); ++i)
        points[i] = toPoint (s.frequencyHz[i], s.envelopeDb[i]);

    g.setColour (colour (Colours::envelope));
    DashedPolyline::walk (points.data(), n, [&g] (juce::Point<float> from, juce::Point<float> to)
                          { g.drawLine ({ from, to }, 1.0f); });
}

void SpectrumCanvas::drawMarkers (juce::Graphics& g) const
{
    // Also turns a negative count into 0, which the cast to size_t below would otherwise make
    // enormous.
    const int count = juce::jlimit (0, SpectrumSnapshot::maxMarkers, snapshot.numMarkers);

    for (size_t i = 0; i < static_cast<size_t> (count); ++i)
    {
        const auto& marker = snapshot.markers[i];
        const auto p = toPoint (marker.frequencyHz, marker.peakDb);

        juce::Path shape;
        if (marker.kind == MarkerKind::resonance)
        {
            // A diamond centred on the point: at (100, 50) its corners are (100, 42), (108, 50),
            // (100, 58) and (92, 50).
            shape.addQuadrilateral (p.x, p.y - markerHalfSize, p.x + markerHalfSize, p.y, p.x, p.y + markerHalfSize,
                                    p.x - markerHalfSize, p.y);
            g.setColour (colour (Colours::resonanceMarker));
        }
        else
        {
            // Every other kind gets an upright triangle. At (100, 50) the corners are (91, 57),
            // (100, 43) and (109, 57), so the point lies halfway up.
            shape.addTriangle (p.x - triangleHalfWidth, p.y + triangleHalfHeight, p.x, p.y - triangleHalfHeight,
                               p.x + triangleHalfWidth, p.y + triangleHalfHeight);
            g.setColour (colour (Colours::harmonicMarker));
        }
        g.fillPath (shape);
    }
}

void SpectrumCanvas::drawTitle (juce::Graphics& g) const
{
    constexpr float titleRise = 16.0f;
    constexpr int titleHeight = 14;

    g.setColour (colour (Colours::text));
    g.setFont (plainFont (titleFontHeight));
    // With the plot starting at 18, the title takes rows 2 to 16 and stays within the top margin.
    g.drawText (titleText, truncated (plotArea.getX()), truncated (plotArea.getY() - titleRise),
                truncated (plotArea.getWidth()), titleHeight, juce::Justification::centred, true);
}

// Not const, unlike the other drawing steps, because fetching the peak may decay it.
void SpectrumCanvas::drawGainReductionStrip (juce::Graphics& g)
{
    const float x = plotArea.getX();
    const float width = plotArea.getWidth();
    const float y0 = grStripTop (plotArea);
    const juce::Rectangle<float> strip (x, y0, width, grStripHeight);

    g.setColour (colour (Colours::grStripBackground));
    g.fillRect (strip);
    g.setColour (colour (Colours::grStripFrame));
    g.drawRect (strip, 1.0f);

    const float gr = grDb.load();
    // The bar grows from the left and is full at grFullScaleDb. Negative values and NaN give no
    // bar, and one of a pixel or less is left out.
    const float barWidth = limitedToUnit (gr / grFullScaleDb) * width;
    if (barWidth > 1.0f)
    {
        g.setColour (colour (Colours::areaOutline));
        // One pixel less at top and bottom keeps the frame's horizontal lines visible.
        g.fillRect (strip.reduced (0.0f, 1.0f).withWidth (barWidth));
    }

    const float peakFraction = limitedToUnit (takePeakForPaint (nowSeconds()) / grFullScaleDb);
    if (peakFraction > 0.0f)
    {
        g.setColour (colour (Colours::resonanceMarker));
        // The tick is centred on the peak: halfway along a 200 pixel strip starting at 24 it
        // begins at 124 - 1.5 = 122.5. At full scale half of it extends past the strip's right
        // edge.
        g.fillRect (juce::Rectangle<float> (x + peakFraction * width - peakTickWidth * 0.5f, y0, peakTickWidth,
                                            grStripHeight));
    }

    constexpr int textInset = 4;
    constexpr int valueOffset = 32;
    constexpr int textHeight = 18;
    const int textTop = truncated (y0) + 1;
    g.setColour (colour (Colours::text));
    g.setFont (plainFont (grFontHeight));
    g.drawText ("GR", truncated (x) + textInset, textTop, 28, textHeight, juce::Justification::centredLeft, true);
    // Prints the value without the bar's limit, so a reduction beyond full scale can still be
    // read.
    g.drawText (juce::String (gr, 1) + " dB", truncated (x) + valueOffset, textTop, 56, textHeight,
                juce::Justification::centredLeft, true);
}

} // namespace vel
