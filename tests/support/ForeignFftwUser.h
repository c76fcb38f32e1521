#pragma once

#include <algorithm>
#include <functional>
#include <atomic>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

#include <fftw3.h>
#include <gtest/gtest.h>

namespace vel::test
{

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

/** Runs job(index) for indices 0, 1, ... on threadsPerRound threads at a
    time, round after round, while a ForeignFftwUser plans and runs its own
    transforms beside them (started first, so that even the process's very
    first plans are made while it plans), and checks its results. */
inline void runBesideForeignFftwUser (int rounds, int threadsPerRound, const std::function<void (int)>& job)
{
    ForeignFftwUser foreign;
    foreign.start();
    for (int round = 0; round < rounds; ++round)
    {
        std::vector<std::thread> threads;
        for (int t = 0; t < threadsPerRound; ++t)
            threads.emplace_back ([&job, index = round * threadsPerRound + t] { job (index); });
        for (auto& thread : threads)
            thread.join();
    }
    foreign.stopAndJoin();
    EXPECT_GT (foreign.transformsChecked(), 0);
    EXPECT_EQ (foreign.wrongResults(), 0);
}

} // namespace vel::test
