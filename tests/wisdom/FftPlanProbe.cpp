// veltrane-fft-plan-probe [--own-process] [--planned-elsewhere-first]
// [--machine-folder DIR]: makes the effect's FFT plans as the first instance in
// a new host process does (or, with --own-process, as the renderer and the
// test programs do, with FFTW's planning time bounded), then checks that every
// plan transforms correctly. The machine's wisdom cache is read from DIR, and
// without it from nowhere, whatever this machine has installed.
// With --planned-elsewhere-first the same transforms are planned directly with
// FFTW before, as another copy of the engine in the same host (the other
// plug-in format) would have done. Prints "planning_ms=<ms>" for the plan
// bank's planning alone; exit 0 when every plan is made and correct.

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <optional>

#include "engine/EngineSettings.h"
#include "engine/FftPlanBank.h"
#include "engine/FftWisdomCache.h"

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
void planDirectly (int size)
{
    auto* time = fftwf_alloc_real (static_cast<size_t> (size));
    auto* spectrum = fftwf_alloc_complex (static_cast<size_t> (size / 2 + 1));
    fftwf_destroy_plan (fftwf_plan_dft_r2c_1d (size, time, spectrum, FFTW_MEASURE));
    fftwf_destroy_plan (fftwf_plan_dft_c2r_1d (size, spectrum, time, FFTW_MEASURE));
    fftwf_free (spectrum);
    fftwf_free (time);
}
} // namespace

int main (int argc, char** argv)
{
    bool ownProcess = false, plannedElsewhereFirst = false;
    std::optional<std::string> machineFolder;
    for (int i = 1; i < argc; ++i)
    {
        const std::string flag (argv[i]);
        if (flag == "--own-process")
            ownProcess = true;
        else if (flag == "--planned-elsewhere-first")
            plannedElsewhereFirst = true;
        else if (flag == "--machine-folder" && i + 1 < argc)
            machineFolder = argv[++i];
        else
        {
            std::fprintf (stderr, "usage: veltrane-fft-plan-probe [--own-process] [--planned-elsewhere-first]"
                                  " [--machine-folder DIR]\n");
            return 2;
        }
    }
    if (ownProcess)
        vel::FftPlanBank::boundPlanningTimeOfOwnProcess();
    if (plannedElsewhereFirst)
        for (const int size : vel::EngineSettings::offeredFftSizes)
            planDirectly (size);

    const auto start = std::chrono::steady_clock::now();
    vel::FftPlanBank::prepareStandardSizes ([&machineFolder] { return vel::FftWisdomCache::forThisUser (machineFolder); });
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
