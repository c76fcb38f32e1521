/*
 * Plays test signals through the built LV2 module as a host would and checks the result against an
 * EffectProcessor driven directly with the same settings. valuesFor turns a list of ids and values
 * into processor parameters and reference renders the expected output from them, while
 * Lv2TestInstance carries such a list to the module's control ports. Buffers and starting control
 * values are set up before activate, and blocks run after it. Besides the sound, the tests pin the
 * latency port, unconnected ports, bypass, the meter and the absence of allocations.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "effect/EffectProcessor.h"
#include "effect/ParameterTable.h"
#include "lv2/Lv2PortLayout.h"
#include "lv2/Lv2TestHost.h"
#include "support/AllocationCounter.h"

namespace vel::test
{
namespace
{
constexpr size_t signalLength = 48000;
// The module plans its own transforms (its engine is its own copy), which may
// round differently from this process's plans by a few units in the last place.
constexpr float sameOutput = 1e-5f;

using Settings = std::vector<std::pair<const char*, float>>;

// Parameters the list does not name keep what a default-constructed ParameterValues holds, so an
// empty list means the defaults. Every id must be one the table knows, because the index is used
// unchecked.
ParameterValues valuesFor (const Settings& settings)
{
    ParameterValues values;
    for (const auto& [id, value] : settings)
    {
        const auto index = ParameterTable::indexOf (id);
        values.values[static_cast<size_t> (index)] = ParameterTable::constrain (index, value);
    }
    return values;
}

/** The framework-free processor itself, fed the same signal. */
std::vector<std::vector<float>> reference (const std::vector<std::vector<float>>& input, const Settings& settings)
{
    constexpr int block = 512;
    const auto values = valuesFor (settings);
    EffectProcessor processor;
    processor.prepare (Lv2TestInstance::sampleRate, block, values);
    // The processor works in place on the channel pointers, so it gets a copy and the caller's
    // input stays usable for the module.
    auto output = input;
    for (size_t start = 0; start < output[0].size(); start += block)
    {
        // The last block is cut to what is left: 48000 samples make 93 blocks of 512 and one of
        // 384.
        const int n = static_cast<int> (std::min<size_t> (block, output[0].size() - start));
        float* channels[] = { output[0].data() + start, output[1].data() + start };
        processor.process (values, channels, 2, 2, n, false);
    }
    return output;
}

// One way of slicing the signal. The lengths in blocks repeat until the signal is used up, so at
// least one of them must be above zero or the processing loop would not end.
struct BlockCase
{
    const char* name;
    int32_t maxBlock; // offered as an option; 0 offers no feature at all
    std::vector<uint32_t> blocks;
    bool inPlace;
};

class Lv2Plugin : public ::testing::Test
{
protected:
    Lv2TestWorld world;
};

TEST_F (Lv2Plugin, OutputEqualsTheProcessorWithTheSamePortValuesForAnyBlocks)
{
    const Settings settings { { "fft", 0 }, { "thr", -24 }, { "amt", 80 }, { "harsh", 70 }, { "mode", 1 },
                              { "mix", 80 }, { "gain", -3 } };
    const auto input = testSignal (signalLength);
    const auto expected = reference (input, settings);

    // The third case runs 20000, 7, 20000, 7 and a final 7986 samples although only 512 were
    // announced. In the fourth, one round of the list advances 2058 samples and the zero lengths
    // advance none. All five are held to the same expected output, so slicing must not show in the
    // sound.
    const BlockCase cases[] = {
        { "announced blocks", 512, { 512 }, false },
        { "in place", 512, { 512 }, true },
        { "blocks longer than announced, in pieces", 512, { 20000, 7 }, false },
        { "empty, single and odd blocks", 1024, { 0, 1, 700, 1024, 0, 333 }, false },
        { "no features, long blocks", 0, { 10000 }, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Lv2TestInstance instance (world, c.maxBlock);
        instance.connectAll (c.inPlace);
        for (const auto& [id, value] : settings)
            instance.setControl (id, value);
        instance.activate();
        EXPECT_LE (largestDifference (instance.process (input, c.blocks), expected), sameOutput);
        EXPECT_EQ (instance.control ("latency"), 2048.0f);
    }
}

TEST_F (Lv2Plugin, PortValuesOutsideTheRangesAreTakenAsTheParametersTakeThem)
{
    const auto input = testSignal (signalLength);
    const Settings outside { { "fft", 7.9f }, { "thr", -100 }, { "amt", 250 }, { "maxred", 2 }, { "mode", 5 },
                             { "gain", std::numeric_limits<float>::quiet_NaN() }, { "mix", 63.4f } };
    // Each entry is what the value above must turn into: 7.9 ends at choice 2, -100 at -36, 250 at
    // 100, 2 at 3, 5 at 1, NaN at 0, and 63.4 is rounded to 63. Written out as numbers, they pin
    // the limits even though reference constrains its settings too.
    const Settings clamped { { "fft", 2 }, { "thr", -36 }, { "amt", 100 }, { "maxred", 3 }, { "mode", 1 },
                             { "gain", 0 }, { "mix", 63 } };
    Lv2TestInstance instance (world, 512);
    instance.connectAll();
    for (const auto& [id, value] : outside)
        instance.setControl (id, value);
    instance.activate();
    EXPECT_LE (largestDifference (instance.process (input, { 512 }), reference (input, clamped)), sameOutput);
    EXPECT_EQ (instance.control ("latency"), 8192.0f);
}

TEST_F (Lv2Plugin, UnconnectedPortsAreSilenceScratchOrTheirLastValue)
{
    const auto input = testSignal (signalLength / 4);
    const auto silence = std::vector<std::vector<float>> (2, std::vector<float> (input[0].size()));

    {
        SCOPED_TRACE ("nothing connected");
        Lv2TestInstance instance (world, 512);
        instance.activate();
        // Nothing can be read back here; the check is that the runs return, the empty one and both
        // block lengths alike.
        for (const uint32_t n : { 0u, 512u, 100u })
            instance.run (n);
    }
    {
        SCOPED_TRACE ("outputs unconnected: processed into scratch, the latency still reported");
        Lv2TestInstance instance (world, 512);
        instance.connectAll();
        instance.disconnect (Lv2PortLayout::audioOutLeft);
        instance.disconnect (Lv2PortLayout::audioOutRight);
        instance.setControl ("fft", 2);
        instance.activate();
        // The returned audio is ignored, since the module no longer writes to the host's output
        // buffers. Lengths of 512 and 4000 alternate, so the scratch has to cope with blocks
        // beyond the announced 512.
        instance.process (input, { 512, 4000 });
        EXPECT_EQ (instance.control ("latency"), 8192.0f);
    }
    {
        SCOPED_TRACE ("inputs unconnected: silence in");
        Lv2TestInstance instance (world, 512);
        instance.connectAll();
        instance.disconnect (Lv2PortLayout::audioInLeft);
        instance.disconnect (Lv2PortLayout::audioInRight);
        instance.activate();
        // The host still copies the signal into its input buffers, but no port points at them. The
        // reference therefore gets zeros of the same length.
        EXPECT_LE (largestDifference (instance.process (input, { 512 }), reference (silence, {})), sameOutput);
    }
    {
        SCOPED_TRACE ("parameter, bypass, latency and meter ports unconnected: the defaults");
        Lv2TestInstance instance (world, 512);
        instance.connectAll();
        for (uint32_t port = Lv2PortLayout::firstParameter; port < Lv2PortLayout::numPorts; ++port)
            instance.disconnect (port);
        instance.activate();
        EXPECT_LE (largestDifference (instance.process (input, { 512 }), reference (input, {})), sameOutput);
    }
}

TEST_F (Lv2Plugin, LatencyPortNamesTheFftSizeOfThePortAlsoInEmptyRuns)
{
    Lv2TestInstance instance (world, 512);
    instance.connectAll();
    instance.activate();
    instance.run (0);
    EXPECT_EQ (instance.control ("latency"), 4096.0f);
    // The order 0, 2, 1 follows a start at 4096, so every step is a real change of size: to 2048,
    // to 8192 and back to 4096.
    for (const auto& [choice, size] : { std::pair { 0.0f, 2048.0f }, { 2.0f, 8192.0f }, { 1.0f, 4096.0f } })
    {
        instance.setControl ("fft", choice);
        // A value no FFT size can have, so a run that leaves the port alone cannot pass on the
        // number from the step before.
        instance.controlAt (Lv2PortLayout::latency) = -1.0f;
        instance.run (0);
        EXPECT_EQ (instance.control ("latency"), size) << "after an empty run";
        instance.run (256);
        EXPECT_EQ (instance.control ("latency"), size) << "after a block";
    }
}

TEST_F (Lv2Plugin, HostBypassGivesTheInputDelayedByTheLatencyUntouched)
{
    const auto input = testSignal (signalLength / 2);
    for (const float fft : { 0.0f, 2.0f })
    {
        Lv2TestInstance instance (world, 512);
        instance.connectAll();
        instance.setControl ("fft", fft);
        // Gain and mode are set away from neutral on purpose: if any processing leaked into the
        // bypassed path, the exact comparison below would show it.
        instance.setControl ("gain", 12);
        instance.setControl ("mode", 1);
        instance.setControl ("enabled", 0);
        instance.activate();
        const auto output = instance.process (input, { 512 });
        const auto latency = static_cast<size_t> (instance.control ("latency"));
        ASSERT_EQ (latency, static_cast<size_t> (ParameterTable::fftSizeForChoice (fft)));
        float error = 0.0f;
        // With choice 0 the first 2048 output samples must be zero and sample 2048 must equal
        // input sample 0. The signal has 24000 samples, so even at a latency of 8192 there are
        // 15808 left to compare.
        for (size_t c = 0; c < 2; ++c)
            for (size_t i = 0; i < input[0].size(); ++i)
                error = std::max (error, std::abs (output[c][i] - (i < latency ? 0.0f : input[c][i - latency])));
        EXPECT_EQ (error, 0.0f) << "FFT choice " << fft;
    }
}

TEST_F (Lv2Plugin, GainReductionPortShowsTheMeterWithinItsRange)
{
    Lv2TestInstance instance (world, 512);
    instance.connectAll();
    instance.setControl ("thr", -36);
    instance.setControl ("maxred", 30);
    instance.activate();
    instance.process (testSignal (signalLength), { 512 });
    const float meter = instance.control ("gain_reduction");
    EXPECT_GT (meter, 0.0f);
    EXPECT_LE (meter, Lv2PortLayout::gainReductionMaxDb);
}

TEST_F (Lv2Plugin, FftSizeChangesArrivingOnThePortAllocateNothing)
{
    {
        // The counter sees what the module allocates: instantiation does.
        AllocationCounter counter;
        // Proves that the counter reaches into the module; without it, the zero counts below could
        // simply mean that nothing was being watched.
        Lv2TestInstance probe (world, 512);
        EXPECT_GT (counter.count(), 0);
    }

    Lv2TestInstance instance (world, 512);
    instance.connectAll();
    instance.activate();
    const auto input = testSignal (512);
    // The input is filled once and stays, because the outputs have buffers of their own; every
    // later run reads the same 512 samples.
    for (int c = 0; c < 2; ++c)
        std::copy (input[static_cast<size_t> (c)].begin(), input[static_cast<size_t> (c)].end(),
                   instance.audioIn (c).begin());
    // Ports by index: looking a symbol up allocates in lilv, on this thread.
    float& fftPort = instance.controlAt (Lv2PortLayout::parameterPort (ParameterTable::fftSize));
    float& modePort = instance.controlAt (Lv2PortLayout::parameterPort (ParameterTable::mode));
    const float& latencyPort = instance.controlAt (Lv2PortLayout::latency);
    // All nine pairs are tried, including those where the size stays the same.
    for (const float from : { 0.0f, 1.0f, 2.0f })
        for (const float to : { 0.0f, 1.0f, 2.0f })
        {
            fftPort = from;
            instance.run (512);
            // Counting starts only after a block at the old size, so it covers the change itself,
            // the empty run after it and a mode switch, but not the way to the starting size.
            AllocationCounter counter;
            fftPort = to;
            instance.run (512);
            instance.run (0);
            // Flips the port between 0 and 1, so successive pairs alternate the direction of the
            // mode change.
            modePort = 1.0f - modePort;
            instance.run (512);
            EXPECT_EQ (counter.count(), 0) << "FFT choice " << from << " to " << to;
            EXPECT_EQ (latencyPort, static_cast<float> (ParameterTable::fftSizeForChoice (to)));
        }
}

} // namespace
} // namespace vel::test
