#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "engine/HarmonicStage.h"
#include "engine/OrderStatistic.h"
#include "engine/RealFft.h"
#include "engine/SpectralEngine.h"

namespace
{
constexpr float sampleRate = 48000.0f;

/** A prepared engine holding one realistic frame of levels: lane 0 has
    analysed a second of a sawtooth with a resonance over noise. Settings are
    the defaults with De-Harsh 100 % and Bright Trim 6 dB; Focus comes from
    the benchmark argument. */
struct RealisticFrame
{
    vel::SpectralEngine engine;
    std::vector<float> levels, gains;

    RealisticFrame (int fftSize, float focus)
    {
        vel::EngineSettings settings;
        settings.fftSize = fftSize;
        settings.focus = focus;
        settings.deHarsh = 1.0f;
        settings.brightTrimDb = 6.0f;
        engine.sampleRate = sampleRate;
        engine.prepare (settings);

        std::mt19937 random (1);
        std::uniform_real_distribution<float> noise (-0.02f, 0.02f);
        std::vector<float> input (48000), output (input.size());
        for (size_t i = 0; i < input.size(); ++i)
        {
            const double t = static_cast<double> (i) / static_cast<double> (sampleRate);
            const double saw = 2.0 * std::fmod (t * 110.0, 1.0) - 1.0;
            input[i] = static_cast<float> (0.15 * saw + 0.1 * std::sin (6.283185307179586 * 3000.0 * t)) + noise (random);
        }
        engine.getLane (0).process (input.data(), output.data(), static_cast<int> (input.size()));

        levels = engine.getLane (0).getMagnitudesDb();
        gains.assign (levels.size(), 1.0f);
    }

    int numBins() const { return static_cast<int> (levels.size()); }
};

void reportRealtime (benchmark::State& state, int fftSize)
{
    // One call is one frame of one lane, a hop of fftSize / 4 samples.
    const double audioSeconds = static_cast<double> (state.iterations()) * (fftSize / 4) / static_cast<double> (sampleRate);
    state.counters["realtime_x"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
}

/** LaneGainProc::computeGains alone for lane 1 (lane 0 adds the snapshot). */
void frameGains (benchmark::State& state)
{
    const int fftSize = static_cast<int> (state.range (0));
    RealisticFrame frame (fftSize, static_cast<float> (state.range (1)) * 0.01f);
    const int lane = static_cast<int> (state.range (2));

    for (auto _ : state)
    {
        frame.engine.laneProcs[static_cast<size_t> (lane)].computeGains (frame.levels.data(), frame.gains.data(), frame.numBins());
        benchmark::DoNotOptimize (frame.gains.data());
    }
    reportRealtime (state, fftSize);
}

/** The steps of one frame, to see which dominates. */
void frameGainSteps (benchmark::State& state)
{
    const int fftSize = static_cast<int> (state.range (0));
    RealisticFrame frame (fftSize, static_cast<float> (state.range (1)) * 0.01f);
    auto& laneState = frame.engine.getLaneState (1);
    const auto& settings = frame.engine.settings;
    const int n = frame.numBins();
    const float* levels = frame.levels.data();
    frame.engine.laneProcs[1].computeGains (levels, frame.gains.data(), n);

    for (auto _ : state)
    {
        switch (state.range (2))
        {
            case 0: vel::LaneGainProc::estimateEnvelope (levels, laneState, n); break;
            case 1: vel::LaneGainProc::computeRawReduction (laneState, settings, n); break;
            case 2: vel::LaneGainProc::spreadReduction (laneState, settings.focus, n); break;
            case 3: vel::HarmonicStage::process (levels, laneState, settings, n); break;
            case 4: vel::LaneGainProc::combineReductions (laneState, n); break;
            default: laneState.smoother.smoothTowards (laneState.targetGain.data(), frame.gains.data(), n); break;
        }
        benchmark::ClobberMemory();
    }
    reportRealtime (state, fftSize);
}

/** The envelope's medians alone: one per centre, over the neighbourhoods the
    envelope takes them from (never DC). The second argument picks the version: 0 the one select
    dispatches to, 1 the baseline one. */
void frameMedians (benchmark::State& state)
{
    const int fftSize = static_cast<int> (state.range (0));
    RealisticFrame frame (fftSize, 1.0f);
    const auto& laneState = frame.engine.getLaneState (1);
    const auto& spans = laneState.centreNeighbourhoods;
    const int count = static_cast<int> (spans.size());
    const auto medians = state.range (1) == 0 ? vel::CpuKernels::active().medians : vel::CpuKernels::baseline().medians;
    std::vector<float> work (static_cast<size_t> (vel::OrderStatistic::workSize (frame.numBins())));
    std::vector<float> result (spans.size());

    // The kernel takes what result holds as a guess: give it the medians of a
    // frame that differs by up to 0.7 dB in every bin, as the last one would.
    std::vector<float> previousLevels (frame.levels);
    for (size_t i = 0; i < previousLevels.size(); ++i)
        previousLevels[i] += 0.7f * static_cast<float> (static_cast<int> (i * 7919 % 15) - 7) / 7.0f;
    std::vector<float> previousMedians (spans.size());
    medians (previousLevels.data(), spans.data(), count, frame.numBins() - 1, previousMedians.data(), work.data());

    for (auto _ : state)
    {
        std::copy (previousMedians.begin(), previousMedians.end(), result.begin());
        medians (frame.levels.data(), spans.data(), count, frame.numBins() - 1, result.data(), work.data());
        benchmark::DoNotOptimize (result.data());
    }
    reportRealtime (state, fftSize);
}

/** Both transforms of one frame, for scale. */
void frameTransforms (benchmark::State& state)
{
    const int fftSize = static_cast<int> (state.range (0));
    vel::FftPlanBank::prepareStandardSizes();
    vel::RealFft fft;
    fft.prepare (fftSize);
    std::fill (fft.timeData(), fft.timeData() + fftSize, 0.1f);

    for (auto _ : state)
    {
        fft.forward();
        fft.inverse();
        benchmark::ClobberMemory();
    }
    reportRealtime (state, fftSize);
}

BENCHMARK (frameGains)
    ->ArgsProduct ({ { 2048, 4096, 8192 }, { 0, 50, 100 }, { 1 } })
    ->Args ({ 4096, 50, 0 })
    ->ArgNames ({ "fft", "focus", "lane" })
    ->Unit (benchmark::kMicrosecond);
BENCHMARK (frameGainSteps)
    ->ArgsProduct ({ { 2048, 8192 }, { 100 }, { 0, 1, 2, 3, 4, 5 } })
    ->ArgNames ({ "fft", "focus", "step" })
    ->Unit (benchmark::kMicrosecond);
BENCHMARK (frameMedians)
    ->ArgsProduct ({ { 2048, 4096, 8192 }, { 0, 1 } })
    ->ArgNames ({ "fft", "portable" })
    ->Unit (benchmark::kMicrosecond);
BENCHMARK (frameTransforms)->Arg (2048)->Arg (4096)->Arg (8192)->ArgName ("fft")->Unit (benchmark::kMicrosecond);
} // namespace
