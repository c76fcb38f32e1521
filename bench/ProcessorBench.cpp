#include <benchmark/benchmark.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include "core/ParameterIds.h"
#include "core/PluginProcessor.h"

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

void setParameter (vel::PluginProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.getParameterState().getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

/** The whole processBlock, stereo, 48 kHz, 512-sample blocks of noise.
    Reported per processed second of audio. */
void processBlockDefault (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI framework;
    vel::PluginProcessor processor;
    setParameter (processor, vel::ParamIds::fftSize, static_cast<float> (state.range (0)));
    processor.prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    juce::Random random (1);

    for (auto _ : state)
    {
        state.PauseTiming();
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (ch, i, random.nextFloat() * 0.5f - 0.25f);
        state.ResumeTiming();

        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    state.SetItemsProcessed (state.iterations() * blockSize);
    state.counters["realtime_x"] = benchmark::Counter (static_cast<double> (state.iterations()) * blockSize / sampleRate,
                                                       benchmark::Counter::kIsRate);
}

BENCHMARK (processBlockDefault)->Arg (0)->Arg (1)->Arg (2)->ArgName ("fftChoice")->Unit (benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
