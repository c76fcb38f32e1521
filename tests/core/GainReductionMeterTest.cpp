/*
 * Checks how the processor's gain reduction reading follows the spectrum record that the engine
 * shares with its display. A record is planted by hand, one silent block is processed, and the
 * reading is compared. The steps share one processor and depend on their order, because several
 * expect the value left by the step before.
 */
#include <gtest/gtest.h>

#include "core/ProcessorRun.h"

namespace vel::test
{
namespace
{
TEST (GainReductionMeter, MeanOverAttenuatedPointsOnlyAndKeptOtherwise)
{
    // 64-sample blocks run no frame at FFT 4096, so each block's meter reads
    // exactly the record written here.
    PluginProcessor processor;
    processor.prepareToPlay (runSampleRate, 64);
    auto& engine = processor.getEngine();
    juce::AudioBuffer<float> block (2, 64);
    juce::MidiBuffer midi;

    struct Step { const char* what; int numPoints; std::vector<std::pair<int, float>> gainsDb; bool lockHeld; float expectedDb; };
    // The mean divides by the attenuated points, not by numPoints: 2 and 4 dB give 6 / 2 = 3,
    // where dividing by 512 would give about 0.01.
    const std::vector<Step> steps = {
        { "-6 dB at two points", 512, { { 3, -6.0f }, { 300, -6.0f } }, false, 6.0f },
        { "no attenuation keeps the value", 512, {}, false, 6.0f },
        { "mean of 2 and 4", 512, { { 0, -2.0f }, { 511, -4.0f } }, false, 3.0f },
        { "points past numPoints do not count", 10, { { 20, -9.0f } }, false, 3.0f },
        { "an empty record keeps the value", 0, { { 5, -9.0f } }, false, 3.0f },
        { "a busy lock skips the update", 512, { { 5, -10.0f } }, true, 3.0f },
        { "the next block reads it", 512, { { 5, -10.0f } }, false, 10.0f },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        SpectrumSnapshot snap;
        snap.numPoints = step.numPoints;
        for (const auto& [point, db] : step.gainsDb)
            snap.gainDb[static_cast<size_t> (point)] = db;
        engine.display.snapshot = snap;

        // Held across processBlock so that the block cannot take it; the -10 dB record then shows
        // only in the next step, once the lock is free.
        if (step.lockHeld)
        {
            ASSERT_TRUE (engine.display.lock.tryEnter());
        }
        block.clear();
        processor.processBlock (block, midi);
        if (step.lockHeld)
            engine.display.lock.exit();

        EXPECT_FLOAT_EQ (processor.getGainReductionDb(), step.expectedDb);
    }
}

} // namespace
} // namespace vel::test
