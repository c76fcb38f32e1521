#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "render/RemovalMap.h"
#include "render/RemovalMapPainter.h"
#include "support/RendererRun.h"

namespace vel::test
{
namespace
{
constexpr double sampleRate = 48000.0;
constexpr int fftSize = 4096;
constexpr int numBins = fftSize / 2 + 1;
constexpr int hop = fftSize / 4;

int binOf (float frequencyHz) { return static_cast<int> (std::lround (static_cast<double> (frequencyHz) * fftSize / sampleRate)); }

/** Unity gains with one band cut by reductionDb. */
std::vector<float> gainsCutAround (float frequencyHz, float reductionDb)
{
    std::vector<float> gains (numBins, 1.0f);
    for (int bin = binOf (frequencyHz) - 2; bin <= binOf (frequencyHz) + 2; ++bin)
        gains[static_cast<size_t> (bin)] = std::pow (10.0f, -reductionDb / 20.0f);
    return gains;
}

/** The map's row that holds a frequency, from the painter's pixel row. */
int rowOf (float frequencyHz) { return RemovalMapPainter::mapArea().getBottom() - 1 - RemovalMapPainter::yOfFrequency (frequencyHz); }

/** The reduction whose colour on the scale lies nearest to a pixel's colour. */
float reductionShownBy (juce::Colour pixel)
{
    auto distance = [pixel] (juce::Colour c) {
        const auto d = [] (juce::uint8 a, juce::uint8 b) { return (int (a) - int (b)) * (int (a) - int (b)); };
        return d (pixel.getRed(), c.getRed()) + d (pixel.getGreen(), c.getGreen()) + d (pixel.getBlue(), c.getBlue());
    };
    float best = 0.0f;
    for (float db = 0.0f; db <= RemovalMapPainter::fullScaleDb(); db += 0.25f)
        if (distance (RemovalMapPainter::colourForReductionDb (db)) < distance (RemovalMapPainter::colourForReductionDb (best)))
            best = db;
    return best;
}

/** The median reduction shown in a small box around a point of the picture. */
float medianShownAround (const juce::Image& image, int x, int y)
{
    std::vector<float> shown;
    for (int dx = -4; dx <= 4; ++dx)
        for (int dy = -1; dy <= 1; ++dy)
            shown.push_back (reductionShownBy (image.getPixelAt (x + dx, y + dy)));
    std::nth_element (shown.begin(), shown.begin() + static_cast<long> (shown.size() / 2), shown.end());
    return shown[shown.size() / 2];
}

TEST (RemovalMap, KeepsTheLargestReductionPerCellAtTheBandsFrequency)
{
    const juce::int64 length = 10 * static_cast<juce::int64> (sampleRate);
    auto map = RemovalMapPainter::makeMap (length, sampleRate);
    const juce::int64 centre = length / 2;
    map.addFrame (gainsCutAround (1000.0f, 6.0f).data(), numBins, fftSize, centre, hop, 3.0f);
    map.addFrame (gainsCutAround (1000.0f, 12.0f).data(), numBins, fftSize, centre + 1, hop, 5.0f);
    map.addFrame (gainsCutAround (1000.0f, 3.0f).data(), numBins, fftSize, centre + 2, hop, 1.0f);

    const int column = map.columnOfSample (centre);
    EXPECT_NEAR (map.reductionDb (column, rowOf (1000.0f)), 12.0f, 0.01f);
    EXPECT_EQ (map.reductionDb (column, rowOf (100.0f)), 0.0f);
    EXPECT_EQ (map.reductionDb (column, rowOf (5000.0f)), 0.0f);
    EXPECT_EQ (map.reductionDb (map.columnOfSample (length / 4), rowOf (1000.0f)), 0.0f) << "another time";
    EXPECT_FLOAT_EQ (map.meanMeterDb (column), 3.0f);
    EXPECT_FLOAT_EQ (map.maxMeterDb (column), 5.0f);
}

TEST (RemovalMap, FramesOfAShortFileCoverEveryColumnOfTheirHop)
{
    // Fewer frames than columns: each frame must still fill the columns of its hop, leaving no gaps.
    const juce::int64 length = 8 * hop;
    auto map = RemovalMapPainter::makeMap (length, sampleRate);
    const auto gains = gainsCutAround (3000.0f, 9.0f);
    for (juce::int64 centre = 0; centre <= length; centre += hop)
        map.addFrame (gains.data(), numBins, fftSize, centre, hop, 2.0f);
    const auto deeper = gainsCutAround (3000.0f, 20.0f);
    map.addFrame (deeper.data(), numBins, fftSize, -hop, hop, 9.0f);         // wholly before the material: ignored
    map.addFrame (deeper.data(), numBins, fftSize, length + hop, hop, 9.0f); // wholly after it: ignored

    for (int column = 0; column < map.getColumns(); ++column)
    {
        ASSERT_TRUE (map.hasFrames (column)) << column;
        ASSERT_NEAR (map.reductionDb (column, rowOf (3000.0f)), 9.0f, 0.01f) << column;
    }
    EXPECT_FLOAT_EQ (map.meanMeterDb (0), 2.0f);
}

TEST (RemovalMap, InputLevelPerColumnIsRmsAndPeak)
{
    const int length = 48000;
    auto map = RemovalMapPainter::makeMap (length, sampleRate);
    juce::AudioBuffer<float> sine (2, length);
    for (int i = 0; i < length; ++i)
        for (int ch = 0; ch < 2; ++ch)
            sine.setSample (ch, i, i < length / 2 ? 0.0f : 0.5f * std::sin (static_cast<float> (i) * 0.3f));

    // Fed in uneven pieces, as blocks arrive.
    for (int start = 0; start < length; start += 777)
    {
        juce::AudioBuffer<float> piece (sine.getArrayOfWritePointers(), 2, start, std::min (777, length - start));
        map.addInput (piece, piece.getNumSamples(), start);
    }

    const int late = map.columnOfSample (3 * length / 4);
    EXPECT_NEAR (map.inputRmsDb (late), 20.0f * std::log10 (0.5f / std::sqrt (2.0f)), 0.2f);
    EXPECT_NEAR (map.inputPeakDb (late), 20.0f * std::log10 (0.5f), 0.2f);
    EXPECT_EQ (map.inputRmsDb (map.columnOfSample (length / 4)), RemovalMap::silenceDb);
}

class RemovalMapPicture : public ::testing::Test
{
protected:
    static constexpr float resonanceHz = 2500.0f;
    static constexpr double seconds = 4.0;

    /** Quiet noise throughout; a strong, steady tone joins it halfway. */
    void SetUp() override
    {
        const int length = static_cast<int> (seconds * sampleRate);
        juce::AudioBuffer<float> audio (2, length);
        juce::Random random (7);
        for (int i = 0; i < length; ++i)
        {
            const double tone = i >= length / 2 ? 0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * static_cast<double> (resonanceHz) * i / sampleRate) : 0.0;
            for (int ch = 0; ch < 2; ++ch)
                audio.setSample (ch, i, static_cast<float> (tone) + 0.03f * (random.nextFloat() * 2.0f - 1.0f));
        }
        writeWav (scratch.file ("in.wav"), audio, sampleRate);
    }

    /** Renders in.wav to out.wav, with a map when one is named. */
    void render (const char* blockSize, const juce::String& mapName = {})
    {
        // Threshold 0 dB: only what stands above the envelope is cut (a negative
        // one cuts every bin by a floor); the cap lies well above the cuts of noise.
        std::vector<std::string> args { scratch.path ("in.wav"), scratch.path ("out.wav"), "--quiet", "--block", blockSize,
                                        "--set", "thr=0", "--set", "amt=100", "--set", "maxred=24" };
        if (mapName.isNotEmpty())
            args.insert (args.end(), { "--removal-map", scratch.path (mapName) });
        const auto run = RendererRun::run (args);
        EXPECT_EQ (run.exitCode, 0) << run.standardError;
    }

    juce::Image renderMap (const char* blockSize)
    {
        const auto name = juce::String ("map-") + blockSize + ".png";
        render (blockSize, name);
        return juce::ImageFileFormat::loadFrom (scratch.file (name));
    }

    ScratchFolder scratch;
};

TEST_F (RemovalMapPicture, ShowsTheResonanceInTheSecondHalfAtItsFrequencyOnly)
{
    const auto image = renderMap ("512");
    ASSERT_TRUE (image.isValid());
    ASSERT_EQ (image.getWidth(), RemovalMapPainter::imageWidth);
    ASSERT_EQ (image.getHeight(), RemovalMapPainter::imageHeight);

    const auto probe = RemovalMapPainter::makeMap (static_cast<juce::int64> (seconds * sampleRate), sampleRate);
    const int firstHalf = RemovalMapPainter::xOfSeconds (probe, seconds / 4);
    const int secondHalf = RemovalMapPainter::xOfSeconds (probe, 3 * seconds / 4);
    const int atResonance = RemovalMapPainter::yOfFrequency (resonanceHz);
    const int wellBelow = RemovalMapPainter::yOfFrequency (resonanceHz / 8);
    const int wellAbove = RemovalMapPainter::yOfFrequency (resonanceHz * 4);

    // The tone stands about 50 dB above the noise and takes the cap; noise bins stand out by a few dB.
    const float resonanceShown = medianShownAround (image, secondHalf, atResonance);
    EXPECT_GE (resonanceShown, 20.0f);
    EXPECT_LE (medianShownAround (image, firstHalf, atResonance), resonanceShown - 8.0f);
    EXPECT_LE (medianShownAround (image, secondHalf, wellBelow), resonanceShown - 8.0f);
    EXPECT_LE (medianShownAround (image, secondHalf, wellAbove), resonanceShown - 8.0f);

    // The input strip shows the tone's arrival: the second half is far louder.
    const auto input = RemovalMapPainter::inputArea();
    auto filledHeight = [&image, &input] (int x) {
        int filled = 0;
        for (int y = input.getY() + 1; y < input.getBottom(); ++y)
            filled += image.getPixelAt (x, y).getBrightness() > 0.3f ? 1 : 0;
        return filled;
    };
    EXPECT_GT (filledHeight (secondHalf), filledHeight (firstHalf) + input.getHeight() / 5);
}

TEST_F (RemovalMapPicture, IsTheSameForEveryBlockSize)
{
    // Blocks far longer than a hop complete several frames each: none may be missed.
    const auto reference = renderMap ("512");
    for (const char* blockSize : { "64", "16384" })
    {
        const auto image = renderMap (blockSize);
        ASSERT_TRUE (image.isValid());
        int differing = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                differing += image.getPixelAt (x, y) != reference.getPixelAt (x, y) ? 1 : 0;
        EXPECT_EQ (differing, 0) << "block " << blockSize;
    }
}

TEST_F (RemovalMapPicture, LeavesTheAudioAsWithoutAMap)
{
    // With a map the blocks are split where frames complete; the output must not notice.
    render ("16384");
    ASSERT_TRUE (scratch.file ("out.wav").moveFileTo (scratch.file ("plain.wav")));
    render ("16384", "map.png");
    juce::MemoryBlock plain, mapped;
    ASSERT_TRUE (scratch.file ("plain.wav").loadFileAsData (plain));
    ASSERT_TRUE (scratch.file ("out.wav").loadFileAsData (mapped));
    EXPECT_TRUE (plain == mapped);
}

} // namespace
} // namespace vel::test
