/*
 * Checks that process allocates no memory in the two situations most likely to need it: a change
 * of FFT size and a block longer than prepared. Each test prepares an effect, runs some uncounted
 * blocks, then requires a count of zero from countedBlock. prepare lies outside the counted part
 * and may allocate.
 */
#include <gtest/gtest.h>

#include "effect/EffectRun.h"
#include "support/AllocationCounter.h"

namespace vel::test
{
namespace
{
constexpr int blockSize = 256;
constexpr int numFftChoices = static_cast<int> (EngineSettings::offeredFftSizes.size());

/** Runs one block of noise through the effect with the counter on; returns
    the allocations counted. */
int64_t countedBlock (EffectProcessor& effect, const ParameterValues& values, Channels& block, int numSamples)
{
    // The pointer array is on the stack and exists before the counter does, so the count covers
    // process alone.
    float* pointers[] = { block[0].data(), block[1].data() };
    AllocationCounter counter;
    effect.process (values, pointers, 2, 2, numSamples, false);
    return counter.count();
}

TEST (EffectRealtime, FftSizeChangesMidStreamAllocateNothingForEveryOrderedPair)
{
    // The busiest settings (Mid/Side, Solo Removed, all stages on) on a
    // signal with many frames before and after each change.
    for (int from = 0; from < numFftChoices; ++from)
        for (int to = 0; to < numFftChoices; ++to)
        {
            // Three sizes give six ordered pairs. Growing matters as much as shrinking, because
            // prepare sees only the first size.
            if (from == to)
                continue;
            SCOPED_TRACE (testing::Message() << "FFT choice " << from << " -> " << to);
            ParameterValues values;
            values[ParameterTable::fftSize] = static_cast<float> (from);
            values[ParameterTable::mode] = 1.0f;
            values[ParameterTable::soloRemoved] = 1.0f;
            values[ParameterTable::deHarsh] = 100.0f;
            values[ParameterTable::brightTrim] = 12.0f;

            EffectProcessor effect;
            effect.prepare (effectSampleRate, blockSize, values);
            auto block = noise (2, blockSize, static_cast<unsigned> (from * 3 + to));
            for (int i = 0; i < 40; ++i)
                countedBlock (effect, values, block, blockSize);

            // The change takes effect inside the next process call, so the first of the 80 counted
            // blocks includes the restart. Together they span 20480 samples, two and a half frames
            // of the largest size.
            values[ParameterTable::fftSize] = static_cast<float> (to);
            int64_t allocations = 0;
            for (int i = 0; i < 80; ++i)
                allocations += countedBlock (effect, values, block, blockSize);
            EXPECT_EQ (allocations, 0);
            // A change that was ignored would also allocate nothing, so the new size is confirmed
            // in both the effect and its lane.
            EXPECT_EQ (effect.latencySamples(), EngineSettings::offeredFftSizes[static_cast<size_t> (to)]);
            EXPECT_EQ (effect.engine().getLane (0).getFftSize(), effect.latencySamples());
        }
}

TEST (EffectRealtime, BlocksLargerThanPreparedAllocateNothing)
{
    const ParameterValues values;
    EffectProcessor effect;
    effect.prepare (effectSampleRate, 64, values);
    auto block = noise (2, 10000, 5);
    countedBlock (effect, values, block, 64);
    // 10000 samples are 156 pieces of 64 and a rest of 16.
    EXPECT_EQ (countedBlock (effect, values, block, 10000), 0);
}

} // namespace
} // namespace vel::test
