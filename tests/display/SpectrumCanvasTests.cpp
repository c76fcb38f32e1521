#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "display/DashedPolyline.h"
#include "display/SpectrumCanvas.h"
#include "support/PixelProbe.h"

namespace vel
{
namespace
{
using Colours = SpectrumCanvas::Colours;
using test::PixelProbe;

constexpr int editorCanvasWidth = 1148;
constexpr int editorCanvasHeight = 498;

struct CanvasFixture : ::testing::Test
{
    SpectrumCanvas canvas;

    CanvasFixture() { canvas.setSize (editorCanvasWidth, editorCanvasHeight); }

    PixelProbe paint() { return { test::paintToImage (canvas) }; }

    // Grid lines sit on the nearest pixel row or column.
    int row (float db) const { return static_cast<int> (std::lround (canvas.dbToY (db))); }
    int column (float hz) const { return static_cast<int> (std::lround (canvas.frequencyToX (hz))); }
    // Anti-aliased shapes cover the pixel that contains their coordinate.
    int pixelRow (float db) const { return static_cast<int> (std::floor (canvas.dbToY (db))); }

    // A frame at 48 kHz, N = 2048: flat input, gain and envelope levels.
    void fillSnapshot (float inputDb, float gainDb, float envelopeDb)
    {
        auto& s = canvas.snapshot;
        s.numPoints = SpectrumSnapshot::maxPoints;
        for (size_t i = 0; i < static_cast<size_t> (s.numPoints); ++i)
        {
            s.frequencyHz[i] = 48000.0f * static_cast<float> (i) / 2048.0f;
            s.inputDb[i] = inputDb;
            s.gainDb[i] = gainDb;
            s.envelopeDb[i] = envelopeDb;
        }
    }

    void addMarker (float frequencyHz, float peakDb, int kind)
    {
        auto& m = canvas.snapshot.markers[static_cast<size_t> (canvas.snapshot.numMarkers++)];
        m.frequencyHz = frequencyHz;
        m.peakDb = peakDb;
        m.kind = static_cast<MarkerKind> (kind);
    }
};

bool isLabelText (juce::Colour c) { return c.getBlue() > 0x30; }
bool isSaturated (juce::Colour c)
{
    const int hi = juce::jmax (c.getRed(), c.getGreen(), c.getBlue());
    const int lo = juce::jmin (c.getRed(), c.getGreen(), c.getBlue());
    return hi - lo > 40;
}

TEST_F (CanvasFixture, PlotAreaAndMappingsAtTheEditorsSize)
{
    paint(); // the plot area is set by paint

    EXPECT_EQ (canvas.computePlotArea(), juce::Rectangle<float> (24.0f, 18.0f, 1100.0f, 462.0f));

    struct Case
    {
        float hz, x;
    };
    for (const auto [hz, x] : { Case { 20.0f, 24.0f }, Case { 20000.0f, 1124.0f }, Case { 632.456f, 574.0f },
                                Case { 0.0f, 24.0f }, Case { 5.0f, 24.0f }, Case { 96000.0f, 1124.0f },
                                Case { -50.0f, 24.0f }, Case { std::numeric_limits<float>::quiet_NaN(), 24.0f } })
        EXPECT_NEAR (canvas.frequencyToX (hz), x, 0.01f) << hz << " Hz";

    struct DbCase
    {
        float db, y;
    };
    for (const auto [db, y] : { DbCase { 0.0f, 18.0f }, DbCase { -36.0f, 249.0f }, DbCase { -72.0f, 480.0f },
                                DbCase { 20.0f, 18.0f }, DbCase { -160.0f, 480.0f },
                                DbCase { std::numeric_limits<float>::infinity(), 18.0f },
                                DbCase { std::numeric_limits<float>::quiet_NaN(), 480.0f } })
        EXPECT_NEAR (canvas.dbToY (db), y, 0.001f) << db << " dB";

    EXPECT_EQ (canvas.toPoint (0.0f, 20.0f), juce::Point<float> (24.0f, 18.0f));
}

TEST_F (CanvasFixture, TinySizesGiveAnEmptyPlotAndPaintSafely)
{
    canvas.setSize (40, 30);
    fillSnapshot (-30.0f, -6.0f, -40.0f);
    addMarker (1000.0f, -20.0f, 1);
    canvas.grDb = 12.0f;
    paint();

    EXPECT_EQ (canvas.computePlotArea(), juce::Rectangle<float> (24.0f, 18.0f, 0.0f, 0.0f));
    EXPECT_EQ (canvas.frequencyToX (1000.0f), 24.0f);
    EXPECT_EQ (canvas.dbToY (-30.0f), 18.0f);
}

TEST_F (CanvasFixture, EmptyCanvasDrawsGridLabelsAndFrameOnly)
{
    const auto probe = paint();
    const int gridColumn = 300; // between the 100 Hz and 200 Hz lines

    for (int d = -72; d <= 0; d += 12)
        EXPECT_TRUE (probe.isNear (gridColumn, row (static_cast<float> (d)), Colours::grid, 0)) << d << " dB line";
    for (const float hz : { 50.0f, 100.0f, 200.0f, 500.0f, 1000.0f, 2000.0f, 5000.0f, 10000.0f, 20000.0f })
        EXPECT_TRUE (probe.isNear (column (hz), 120, Colours::grid, 0)) << hz << " Hz line";
    EXPECT_TRUE (probe.isNear (gridColumn, 130, Colours::background, 0));

    // Six dB labels inside the plot's left edge, none at 0 dB.
    for (int d = -72; d <= -12; d += 12)
        EXPECT_GT (probe.count ({ 24, row (static_cast<float> (d)) - 8, 44, 14 }, isLabelText), 4) << d << " dB label";
    EXPECT_EQ (probe.count ({ 24, 10, 44, 7 }, isLabelText), 0);

    // Nine frequency labels below the plot.
    for (const float hz : { 50.0f, 100.0f, 200.0f, 500.0f, 1000.0f, 2000.0f, 5000.0f, 10000.0f, 20000.0f })
        EXPECT_GT (probe.count ({ column (hz) - 24, 482, 48, 14 }, isLabelText), 4) << hz << " Hz label";

    // No curve, markers, title or meter strip.
    EXPECT_EQ (probe.count ({ 0, 0, editorCanvasWidth, editorCanvasHeight }, isSaturated), 0);
    EXPECT_EQ (probe.count ({ 24, 2, 1100, 14 }, isLabelText), 0);
    const int stripMiddle = static_cast<int> (SpectrumCanvas::grStripTop (canvas.computePlotArea())) + 10;
    EXPECT_TRUE (probe.isNear (700, stripMiddle, Colours::background, 0));
}

TEST_F (CanvasFixture, SnapshotDrawsCurveAreaEnvelopeAndBothMarkerKinds)
{
    fillSnapshot (-30.0f, -12.0f, -50.0f);
    addMarker (1000.0f, -15.0f, 1);
    addMarker (5000.0f, -15.0f, 2);
    addMarker (300.0f, -15.0f, 7); // any kind but resonance is a harmonic triangle
    const auto probe = paint();

    // The red curve after gain at -42 dB lies inside the analysed area.
    const auto curve = probe.at (column (150.0f), pixelRow (-42.0f));
    EXPECT_GT (curve.getRed(), curve.getGreen() + 60);

    // The area: a translucent green fill under a bright outline; nothing above it.
    const auto fill = probe.at (column (150.0f), row (-60.0f));
    EXPECT_GT (fill.getGreen(), fill.getRed() + 15);
    EXPECT_LT (fill.getGreen(), 0x60);
    EXPECT_GT (probe.at (column (150.0f), pixelRow (-30.0f)).getGreen(), 0xa0);
    EXPECT_TRUE (probe.isNear (column (150.0f), row (-20.0f), Colours::background, 0));

    // Markers at their peak level: an orange diamond and magenta triangles.
    EXPECT_TRUE (probe.isNear (column (1000.0f), row (-15.0f), Colours::resonanceMarker));
    EXPECT_TRUE (probe.isNear (column (1000.0f) + 6, row (-15.0f), Colours::resonanceMarker, 40));
    EXPECT_FALSE (probe.isNear (column (1000.0f) + 6, row (-15.0f) - 6, Colours::resonanceMarker, 40));
    EXPECT_TRUE (probe.isNear (column (5000.0f), row (-15.0f) + 3, Colours::harmonicMarker));
    EXPECT_TRUE (probe.isNear (column (300.0f), row (-15.0f) + 3, Colours::harmonicMarker));

    // The title above the plot and the meter strip appear with data.
    EXPECT_GT (probe.count ({ 24, 2, 1100, 14 }, isLabelText), 10);
    const int stripTop = static_cast<int> (SpectrumCanvas::grStripTop (canvas.computePlotArea()));
    EXPECT_TRUE (probe.isNear (700, stripTop + 10, Colours::grStripBackground, 0));
}

TEST_F (CanvasFixture, EnvelopeIsDashedInFivePixelSteps)
{
    fillSnapshot (-10.0f, 0.0f, -50.0f);
    const auto probe = paint();

    // Walk along the envelope's row over 100 px and count dash runs; the
    // envelope's grey is far redder than the green fill around it.
    const int y = pixelRow (-50.0f);
    auto isDash = [&] (int x)
    {
        for (int dy = -1; dy <= 1; ++dy)
            if (probe.at (x, y + dy).getRed() > 0x30)
                return true;
        return false;
    };

    int runs = 0, dashPixels = 0;
    bool previous = false;
    for (int x = 400; x < 500; ++x)
    {
        const bool dash = isDash (x);
        runs += (dash && ! previous) ? 1 : 0;
        dashPixels += dash ? 1 : 0;
        previous = dash;
    }
    EXPECT_GE (runs, 9);
    EXPECT_LE (runs, 11);
    EXPECT_NEAR (dashPixels, 50, 12);
}

TEST (DashedPolyline, PatternRunsOnAcrossVertices)
{
    using P = juce::Point<float>;
    // Lengths 3, 0 (a repeated point), 7 and 7.
    const std::vector<P> points { { 0, 0 }, { 3, 0 }, { 3, 0 }, { 10, 0 }, { 10, 7 } };
    std::vector<juce::Line<float>> dashes;
    DashedPolyline::walk (points.data(), static_cast<int> (points.size()),
                          [&] (P a, P b) { dashes.emplace_back (a, b); });

    // The first dash spans the vertex at x 3; the gap then runs from 5 to 10,
    // and the next dash turns no corner: 10,0 to 10,5.
    const std::vector<juce::Line<float>> expected { { 0, 0, 3, 0 }, { 3, 0, 5, 0 }, { 10, 0, 10, 5 } };
    ASSERT_EQ (dashes.size(), expected.size());
    for (size_t i = 0; i < dashes.size(); ++i)
    {
        EXPECT_NEAR (dashes[i].getStart().getDistanceFrom (expected[i].getStart()), 0.0f, 1e-5f) << i;
        EXPECT_NEAR (dashes[i].getEnd().getDistanceFrom (expected[i].getEnd()), 0.0f, 1e-5f) << i;
    }
}

TEST (DashedPolyline, TotalDashLengthIsHalfOfALongPolyline)
{
    using P = juce::Point<float>;
    std::vector<P> zigzag;
    for (int i = 0; i <= 40; ++i)
        zigzag.emplace_back (static_cast<float> (i) * 3.0f, static_cast<float> (i % 2) * 4.0f); // 5 px per segment
    float drawn = 0.0f;
    DashedPolyline::walk (zigzag.data(), static_cast<int> (zigzag.size()),
                          [&] (P a, P b) { drawn += a.getDistanceFrom (b); });
    EXPECT_NEAR (drawn, 100.0f, 1e-3f); // 200 px of polyline, alternating 5 on and 5 off
}

//==============================================================================
struct MeterFixture : CanvasFixture
{
    juce::Rectangle<float> plot;
    int stripTop = 0;

    MeterFixture()
    {
        fillSnapshot (-80.0f, 0.0f, -80.0f); // data below the plot, so the strip is drawn
        plot = canvas.computePlotArea();
        stripTop = static_cast<int> (SpectrumCanvas::grStripTop (plot));
    }

    int stripX (float fraction) const { return static_cast<int> (plot.getX() + plot.getWidth() * fraction); }
    bool barAt (const PixelProbe& p, float fraction) const
    {
        return p.at (stripX (fraction), stripTop + 10).getGreen() > 0xa0;
    }
};

TEST_F (MeterFixture, StripLiesInsideTheCanvasClearOfTheFrequencyLabels)
{
    EXPECT_GE (static_cast<float> (stripTop), plot.getY());
    EXPECT_LE (static_cast<float> (stripTop) + SpectrumCanvas::grStripHeight, plot.getBottom() - 1.0f); // the bottom frame stays visible
}

TEST_F (MeterFixture, BarScalesToTwentyFourDecibels)
{
    struct Case
    {
        float grDb;
        bool quarter, threeQuarters, nearEnd;
    };
    for (const auto c : { Case { 30.0f, true, true, true }, Case { 24.0f, true, true, true },
                          Case { 12.0f, true, false, false }, Case { 0.0f, false, false, false },
                          Case { 0.02f, false, false, false } })
    {
        canvas.grDb = c.grDb;
        canvas.grPeakDb = 0.0f;
        const auto probe = paint();
        EXPECT_EQ (barAt (probe, 0.25f), c.quarter) << c.grDb;
        EXPECT_EQ (barAt (probe, 0.75f), c.threeQuarters) << c.grDb;
        EXPECT_EQ (barAt (probe, 0.999f), c.nearEnd) << c.grDb;
        // A bar below 1 px is not drawn: the strip's first columns stay dark.
        EXPECT_EQ (probe.at (stripX (0.0f) + 1, stripTop + 3).getGreen() > 0xa0, c.grDb > 0.1f) << c.grDb;
    }
}

TEST_F (MeterFixture, PeakTickShowsTheHeldValue)
{
    canvas.grDb = 0.0f;
    canvas.grPeakDb = 12.0f;
    canvas.grPeakTimeSec = SpectrumCanvas::nowSeconds();
    auto probe = paint();
    EXPECT_TRUE (probe.isNear (stripX (0.5f), stripTop + 10, Colours::resonanceMarker, 0));
    EXPECT_EQ (canvas.grPeakDb.load(), 12.0f); // still held

    canvas.grPeakDb = 0.0f;
    probe = paint();
    EXPECT_EQ (probe.count ({ stripX (0.0f), stripTop, static_cast<int> (plot.getWidth()), 20 },
                            [] (juce::Colour c) { return PixelProbe::near (c, juce::Colour (Colours::resonanceMarker)); }),
               0);
}

TEST (GainReductionPeak, HoldsForOneAndAHalfSecondsThenDecaysPerPaint)
{
    SpectrumCanvas canvas;
    const double t0 = 100.0;

    canvas.receiveGainReduction (10.0f, t0);
    canvas.receiveGainReduction (2.0f, t0 + 0.5);
    EXPECT_EQ (canvas.grDb.load(), 2.0f);
    EXPECT_EQ (canvas.grPeakDb.load(), 10.0f);
    EXPECT_EQ (canvas.grPeakTimeSec, t0); // a lower value does not restart the hold

    EXPECT_EQ (canvas.takePeakForPaint (t0 + 1.5), 10.0f);
    EXPECT_EQ (canvas.grPeakDb.load(), 10.0f);

    // Past the hold every paint shrinks the peak by 0.995, reporting the value before.
    EXPECT_EQ (canvas.takePeakForPaint (t0 + 1.6), 10.0f);
    EXPECT_FLOAT_EQ (canvas.grPeakDb.load(), 9.95f);
    EXPECT_FLOAT_EQ (canvas.takePeakForPaint (t0 + 1.7), 9.95f);
    EXPECT_FLOAT_EQ (canvas.grPeakDb.load(), 9.95f * 0.995f);

    // It falls below the current value after ln(2/10)/ln(0.995) ≈ 321 paints...
    int paints = 2;
    while (canvas.grPeakDb.load() >= 2.0f)
    {
        canvas.takePeakForPaint (t0 + 2.0);
        ++paints;
    }
    EXPECT_NEAR (paints, 322, 1);

    // ...and the next hand-over holds the current value again, for another 1.5 s.
    canvas.receiveGainReduction (2.0f, t0 + 3.0);
    EXPECT_EQ (canvas.grPeakDb.load(), 2.0f);
    EXPECT_EQ (canvas.takePeakForPaint (t0 + 4.4), 2.0f);
    EXPECT_EQ (canvas.grPeakDb.load(), 2.0f);
}

TEST_F (CanvasFixture, EmptyCanvasLeavesThePeakAlone)
{
    canvas.grPeakDb = 10.0f;
    canvas.grPeakTimeSec = 0.0; // long expired
    paint();
    EXPECT_EQ (canvas.grPeakDb.load(), 10.0f); // the strip is not drawn, so nothing decays

    fillSnapshot (-30.0f, 0.0f, -40.0f);
    paint();
    EXPECT_FLOAT_EQ (canvas.grPeakDb.load(), 9.95f);
}

} // namespace
} // namespace vel
