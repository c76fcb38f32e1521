// veltrane-fft-plan-probe [--own-process]: makes the effect's FFT plans as the
// first instance in a new host process does (or, with --own-process, as the
// renderer and the test programs do, with FFTW's planning time bounded), then
// checks that every plan transforms correctly. Prints "planning_ms=<ms>" for
// the plans alone; exit 0 when every plan is made and correct.

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/EngineSettings.h"
#include "engine/FftPlanBank.h"

namespace
{
/** A forward and inverse transform must give the input back times the size. */
bool roundTripHolds (const vel::FftPlanBank::Plans& plans)
{
    const auto size = static_cast<size_t> (plans.size);
    auto* time = fftwf_alloc_real (size);
    auto* spectrum = fftwf_alloc_complex (size / 2 + 1);
    std::vector<float> input (size);
    for (size_t i = 0; i < size; ++i)
        input[i] = time[i] = static_cast<float> (std::sin (0.37 * static_cast<double> (i * i % 1009)));

    fftwf_execute_dft_r2c (plans.forward, time, spectrum);
    fftwf_execute_dft_c2r (plans.inverse, spectrum, time);

    bool holds = true;
    for (size_t i = 0; i < size; ++i)
        holds = holds && std::abs (time[i] / static_cast<float> (size) - input[i]) < 1.0e-4f;
    fftwf_free (spectrum);
    fftwf_free (time);
    return holds;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc > 2 || (argc == 2 && std::strcmp (argv[1], "--own-process") != 0))
    {
        std::fprintf (stderr, "usage: veltrane-fft-plan-probe [--own-process]\n");
        return 2;
    }
    if (argc == 2)
        vel::FftPlanBank::boundPlanningTimeOfOwnProcess();

    const auto start = std::chrono::steady_clock::now();
    vel::FftPlanBank::prepareStandardSizes();
    const std::chrono::duration<double, std::milli> planning = std::chrono::steady_clock::now() - start;
    std::printf ("planning_ms=%.3f\n", planning.count());

    for (const int size : vel::EngineSettings::offeredFftSizes)
    {
        const auto* plans = vel::FftPlanBank::find (size);
        if (plans == nullptr || plans->forward == nullptr || plans->inverse == nullptr || ! roundTripHolds (*plans))
        {
            std::fprintf (stderr, "veltrane-fft-plan-probe: the plans for %d are missing or wrong\n", size);
            return 1;
        }
    }
    return 0;
}
