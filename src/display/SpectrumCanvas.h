#pragma once

#include <atomic>

#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/SpectrumSnapshot.h"

namespace vel
{

/** The live spectrum display: a log-frequency / dB plot of lane 0's analysed
    spectrum, the spectrum after the applied gain, the envelope, markers at the
    attenuated bins and harmonics, and the "GR" meter strip. It has no timer:
    the editor's timer fills the data and asks for a repaint. */
class SpectrumCanvas final : public juce::Component
{
public:
    static constexpr const char* titleText = "VELTRANE";

    // Axes
    static constexpr float minFrequencyHz = 20.0f;
    static constexpr float maxFrequencyHz = 20000.0f;
    static constexpr float minDb = -72.0f;
    static constexpr float maxDb = 0.0f;

    /** ARGB words; the translucent ones are the opaque colour with the alpha noted. */
    struct Colours
    {
        static constexpr juce::uint32 background = 0xff0d0f12;
        static constexpr juce::uint32 grid = 0xff23262d;
        static constexpr juce::uint32 axisLabel = 0x73aab6c2;    // 0xffaab6c2 at 0.45
        static constexpr juce::uint32 curveAfterGain = 0xd9f04c5c; // 0xfff04c5c at 0.85
        static constexpr juce::uint32 areaFill = 0x2e2fd98d;     // 0xff2fd98d at 0.18
        static constexpr juce::uint32 areaOutline = 0xe62fd98d;  // 0xff2fd98d at 0.9; also the GR bar
        static constexpr juce::uint32 envelope = 0xff5c6773;
        static constexpr juce::uint32 resonanceMarker = 0xffffa02e; // also the GR peak tick
        static constexpr juce::uint32 harmonicMarker = 0xffe056ff;
        static constexpr juce::uint32 text = 0x99aab6c2; // 0xffaab6c2 at 0.6: title and GR texts
        static constexpr juce::uint32 grStripBackground = 0xff161a20;
        static constexpr juce::uint32 grStripFrame = 0xff2a2f38;
    };

    // Meter
    static constexpr float grFullScaleDb = 24.0f;
    static constexpr float grStripHeight = 20.0f;
    static constexpr float grStripGapAbovePlotBottom = 8.0f; // the strip sits inside the plot, near its bottom
    static constexpr double grPeakHoldSec = 1.5;
    static constexpr float grPeakDecayPerPaint = 0.995f;

    SpectrumCanvas();
    ~SpectrumCanvas() override;

    void paint (juce::Graphics& g) override;

    float frequencyToX (float frequencyHz) const noexcept;
    float dbToY (float levelDb) const noexcept;
    juce::Point<float> toPoint (float frequencyHz, float levelDb) const noexcept;

    /** The plot rectangle for the current size, as paint sets it. */
    juce::Rectangle<float> computePlotArea() const noexcept;
    /** Where the meter strip goes for a given plot: inside it, near its bottom. */
    static float grStripTop (juce::Rectangle<float> plot) noexcept;

    /** Meter hand-over from the editor's timer: stores the current value and
        raises the held peak (restarting its hold) when the value exceeds it. */
    void receiveGainReduction (float gainReductionDb, double nowSec) noexcept;
    /** Reads the held peak for this paint, then lets it decay once the hold has
        run out. Returns the value read before the decay. */
    float takePeakForPaint (double nowSec) noexcept;

    static double nowSeconds() noexcept;

    // Written by the editor's timer on the message thread.
    SpectrumSnapshot snapshot;
    std::atomic<float> grDb { 0.0f };
    std::atomic<float> grPeakDb { 0.0f };
    double grPeakTimeSec = 0.0;

private:
    void drawDbGrid (juce::Graphics& g) const;
    void drawFrequencyGrid (juce::Graphics& g) const;
    void drawCurveAfterGain (juce::Graphics& g) const;
    void drawAnalysedArea (juce::Graphics& g) const;
    void drawEnvelope (juce::Graphics& g) const;
    void drawMarkers (juce::Graphics& g) const;
    void drawTitle (juce::Graphics& g) const;
    void drawGainReductionStrip (juce::Graphics& g);

    juce::Rectangle<float> plotArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectrumCanvas)
};

} // namespace vel
