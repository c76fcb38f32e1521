#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <random>

#include "effect/ParameterIds.h"
#include "core/PluginProcessor.h"
#include "core/ProcessorRun.h"
#include "engine/FftPlanBank.h"
#include "support/ForeignFftwUser.h"

namespace vel
{
namespace
{
constexpr int rounds = 12;
constexpr int instanceThreads = 3;
constexpr int blockSize = 512;
constexpr int blocksPerInstance = 24;

/** What a host does with an instance: create it, prepare it, run blocks
    (through all three FFT sizes), destroy it. False if any output sample was
    not finite. */
bool runOneInstance (unsigned seed)
{
    PluginProcessor processor;
    processor.prepareToPlay (48000.0, blockSize);

    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    bool finite = true;
    for (int block = 0; block < blocksPerInstance; ++block)
    {
        if (block % 8 == 0)
            test::setParameter (processor, ParamIds::fftSize, static_cast<float> ((block / 8) % 3));
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (ch, i, dist (rng));
        processor.processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                finite = finite && std::isfinite (buffer.getSample (ch, i));
    }
    processor.releaseResources();
    return finite;
}

TEST (FftwSharing, InstancesPlanAndRunWhileAnotherPartOfTheProcessUsesFftw)
{
    std::atomic<int> nonFiniteInstances { 0 };
    test::runBesideForeignFftwUser (rounds, instanceThreads, [&nonFiniteInstances] (int index) {
        if (! runOneInstance (static_cast<unsigned> (index)))
            ++nonFiniteInstances;
        // Sizes outside the standard set are planned on first request,
        // which keeps our planner busy in later rounds too.
        const int extraSize = 1 << (1 + index % 10);
        EXPECT_NE (FftPlanBank::findOrCreate (extraSize), nullptr);
    });
    EXPECT_EQ (nonFiniteInstances.load(), 0);
}

} // namespace
} // namespace vel
