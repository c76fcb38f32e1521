#pragma once

#include <juce_graphics/juce_graphics.h>

namespace vel
{

class RemovalMap;

/** Draws a RemovalMap into a picture in the window's palette: the gain
    reduction as colour over time (across) and log frequency (up) with a
    labelled colour bar, and beneath it the meter and the input's level over
    the same time axis. One grid cell is one pixel of the map area. */
class RemovalMapPainter
{
public:
    static constexpr int imageWidth = 1180; // as wide as the window
    static constexpr int imageHeight = 760;

    /** What the title line names. */
    struct Caption
    {
        juce::String fileName;
        juce::String programName; // a preset's name, or "custom"
        int fftSize = 0;
        bool midSide = false;
    };

    /** A map whose grid fits the map area. */
    static RemovalMap makeMap (juce::int64 lengthInSamples, double sampleRate);

    static juce::Image paint (const RemovalMap& map, const Caption& caption);

    // Geometry, for callers that probe the picture.
    static juce::Rectangle<int> mapArea() noexcept;
    static juce::Rectangle<int> meterArea() noexcept;
    static juce::Rectangle<int> inputArea() noexcept;
    static int xOfSeconds (const RemovalMap& map, double seconds) noexcept;
    static int yOfFrequency (float frequencyHz) noexcept;

    /** The colour scale: 0 dB (nothing removed) to fullScaleDb and above. */
    static juce::Colour colourForReductionDb (float reductionDb) noexcept;
    static float fullScaleDb() noexcept;

private:
    static void drawTitle (juce::Graphics& g, const RemovalMap& map, const Caption& caption);
    static void drawMapCells (juce::Image& image, const RemovalMap& map);
    static void drawFrequencyAxis (juce::Graphics& g);
    static void drawColourBar (juce::Graphics& g);
    static void drawMeter (juce::Graphics& g, const RemovalMap& map);
    static void drawInputLevel (juce::Graphics& g, const RemovalMap& map);
    static void drawTimeAxis (juce::Graphics& g, const RemovalMap& map);
    static void drawFootnote (juce::Graphics& g);
};

} // namespace vel
