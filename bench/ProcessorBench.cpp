#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "BareStft.h"
#include "BenchConstants.h"
#include "effect/ParameterIds.h"
#include "core/PluginProcessor.h"
#include "engine/RealFft.h"

namespace
{
using namespace vel::bench;

std::vector<float> noise (size_t length, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-0.3f, 0.3f);
    std::vector<float> x (length);
    for (auto& v : x)
        v = dist (rng);
    return x;
}

/** (1) The floor for stereo: two bare STFTs over one second of audio. */
void stftFloor (benchmark::State& state)
{
    vel::FftPlanBank::prepareStandardSizes();
    BareStft lanes[2] { BareStft (static_cast<int> (state.range (0))), BareStft (static_cast<int> (state.range (0))) };
    const auto left = noise (samplesPerSecond, 1), right = noise (samplesPerSecond, 2);
    std::vector<float> out (samplesPerSecond);
    const auto hop = static_cast<size_t> (lanes[0].hopSize());

    for (auto _ : state)
    {
        for (size_t start = 0; start + hop <= samplesPerSecond; start += hop)
        {
            lanes[0].processHop (left.data() + start, out.data() + start);
            lanes[1].processHop (right.data() + start, out.data() + start);
        }
        benchmark::DoNotOptimize (out.data());
    }
}

void set (vel::PluginProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.getParameterState().getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

/** One second of stereo audio through the whole processBlock in blocks of
    blockSize samples, at default settings or the worst case's. */
void runProcessor (benchmark::State& state, int fftSize, bool worst, int blockSize)
{
    const juce::ScopedJuceInitialiser_GUI framework;
    vel::PluginProcessor processor;
    const int choice = fftSize == 2048 ? 0 : (fftSize == 4096 ? 1 : 2);
    set (processor, vel::ParamIds::fftSize, static_cast<float> (choice));
    if (worst)
    {
        set (processor, vel::ParamIds::focus, 100.0f);
        set (processor, vel::ParamIds::deHarsh, 100.0f);
        set (processor, vel::ParamIds::brightTrim, 12.0f);
        set (processor, vel::ParamIds::mode, 1.0f);
    }
    processor.prepareToPlay (sampleRate, blockSize);

    // A bright sawtooth with a resonance over noise: peaks, harmonics and markers in every frame.
    juce::AudioBuffer<float> second (2, static_cast<int> (samplesPerSecond));
    const auto hiss = noise (samplesPerSecond, 3);
    for (int i = 0; i < second.getNumSamples(); ++i)
    {
        const double t = i / sampleRate;
        const auto saw = static_cast<float> (2.0 * std::fmod (t * 110.0, 1.0) - 1.0);
        const auto ring = static_cast<float> (std::sin (6.283185307179586 * 3000.0 * t));
        second.setSample (0, i, 0.15f * saw + 0.1f * ring + 0.1f * hiss[static_cast<size_t> (i)]);
        second.setSample (1, i, 0.12f * saw - 0.08f * ring + 0.1f * hiss[static_cast<size_t> (i)]);
    }

    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    for (auto _ : state)
    {
        for (int start = 0; start + blockSize <= second.getNumSamples(); start += blockSize)
        {
            for (int ch = 0; ch < 2; ++ch)
                block.copyFrom (ch, 0, second, ch, start, blockSize);
            processor.processBlock (block, midi);
        }
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }
}

/** (3) The whole processBlock in 512-sample blocks, at default settings
    (range 1 = 0) or worst-case settings (range 1 = 1). */
void processBlock (benchmark::State& state)
{
    runProcessor (state, static_cast<int> (state.range (0)), state.range (1) == 1, static_cast<int> (blockSize));
}

/** (4) The same at default settings in short blocks, as a low-latency
    PipeWire or JACK graph runs it: what each block costs besides its frames. */
void shortBlocks (benchmark::State& state)
{
    runProcessor (state, static_cast<int> (state.range (0)), false, static_cast<int> (state.range (1)));
}

BENCHMARK (stftFloor)->Arg (2048)->Arg (4096)->Arg (8192)->ArgName ("fft")->Unit (benchmark::kMillisecond);
BENCHMARK (processBlock)
    ->ArgsProduct ({ { 2048, 4096, 8192 }, { 0, 1 } })
    ->ArgNames ({ "fft", "worst" })
    ->Unit (benchmark::kMillisecond);
BENCHMARK (shortBlocks)
    ->ArgsProduct ({ { 2048, 4096, 8192 }, { 16, 64 } })
    ->ArgNames ({ "fft", "block" })
    ->Unit (benchmark::kMillisecond);
} // namespace
