#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

#include <fftw3.h>

#include "effect/ParameterIds.h"
#include "core/PluginProcessor.h"
#include "core/ProcessorRun.h"
#include "engine/FftPlanBank.h"

namespace vel
{
namespace
{
constexpr int rounds = 12;
constexpr int instanceThreads = 3;
constexpr int blockSize = 512;
constexpr int blocksPerInstance = 24;

/** Another component of the host process using FFTW on its own: it plans,
    executes and destroys transforms of assorted sizes in a loop and checks
    that a forward and inverse transform gives its input back times N, which
    a corrupted planner would not. */
class ForeignFftwUser
{
public:
    void start()
    {
        worker = std::thread ([this] { run(); });
    }

    void stopAndJoin()
    {
        keepRunning = false;
        worker.join();
    }

    long transformsChecked() const noexcept { return checked.load(); }
    long wrongResults() const noexcept { return wrong.load(); }

private:
    void run()
    {
        std::mt19937 rng (7);
        const int sizes[] = { 96, 128, 250, 512, 1000, 1536, 3000, 4096, 6144 };
        while (keepRunning)
        {
            for (const int n : sizes)
                checkRoundTrip (n, n % 2 == 0 ? FFTW_MEASURE : FFTW_ESTIMATE, rng);
        }
    }

    void checkRoundTrip (int n, unsigned flags, std::mt19937& rng)
    {
        const auto bins = static_cast<size_t> (n / 2 + 1);
        auto* time = fftwf_alloc_real (static_cast<size_t> (n));
        auto* spectrum = fftwf_alloc_complex (bins);
        auto* forward = fftwf_plan_dft_r2c_1d (n, time, spectrum, flags);
        auto* inverse = fftwf_plan_dft_c2r_1d (n, spectrum, time, flags);

        std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
        std::vector<float> input (static_cast<size_t> (n));
        for (auto& x : input)
            x = dist (rng);
        std::copy (input.begin(), input.end(), time);

        fftwf_execute (forward);
        fftwf_execute (inverse);

        float worst = 0.0f;
        for (int i = 0; i < n; ++i)
            worst = std::max (worst, std::abs (time[i] / static_cast<float> (n) - input[static_cast<size_t> (i)]));
        if (! (worst < 1e-4f))
            ++wrong;
        ++checked;

        fftwf_destroy_plan (inverse);
        fftwf_destroy_plan (forward);
        fftwf_free (spectrum);
        fftwf_free (time);
    }

    std::thread worker;
    std::atomic<bool> keepRunning { true };
    std::atomic<long> checked { 0 }, wrong { 0 };
};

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
    // The foreign user starts first, so that even this process's very first
    // plans (the standard sizes) are made while it plans.
    ForeignFftwUser foreign;
    foreign.start();

    std::atomic<int> nonFiniteInstances { 0 };
    for (int round = 0; round < rounds; ++round)
    {
        std::vector<std::thread> threads;
        for (int t = 0; t < instanceThreads; ++t)
        {
            threads.emplace_back ([round, t, &nonFiniteInstances] {
                if (! runOneInstance (static_cast<unsigned> (round * instanceThreads + t)))
                    ++nonFiniteInstances;
                // Sizes outside the standard set are planned on first request,
                // which keeps our planner busy in later rounds too.
                const int extraSize = 1 << (1 + (round * instanceThreads + t) % 10);
                EXPECT_NE (FftPlanBank::findOrCreate (extraSize), nullptr);
            });
        }
        for (auto& thread : threads)
            thread.join();
    }

    foreign.stopAndJoin();
    EXPECT_EQ (nonFiniteInstances.load(), 0);
    EXPECT_GT (foreign.transformsChecked(), 0);
    EXPECT_EQ (foreign.wrongResults(), 0);
}

} // namespace
} // namespace vel
