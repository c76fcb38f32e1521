#include "engine/FftPlanBank.h"

#include <array>
#include <atomic>
#include <mutex>

#include "engine/EngineSettings.h"

namespace vel
{
namespace
{
constexpr int maxPlanSlots = 16; // sizes 2^1 .. 2^15 at most

// Unbounded measurement takes one to three seconds for the three standard
// sizes; bounded, measured plans are still far faster than estimated ones.
constexpr double ownProcessPlanningTimeLimitSeconds = 0.1;

struct Bank
{
    std::mutex planningMutex;
    std::array<FftPlanBank::Plans, maxPlanSlots> slots {};
    std::array<std::atomic<bool>, maxPlanSlots> ready {};
};

Bank& bank()
{
    static Bank instance;
    return instance;
}

/** FFTW's planner keeps process-wide state, and a host or another plug-in in
    the same process may plan at the same moment as we do. FFTW's own planner
    lock serialises every planner call in the process, not only ours, but only
    once it is registered before the concurrent planning starts: registering
    it while another thread is inside the planner is itself a race. So it is
    registered when this library is loaded, before any instance exists, and
    again (a no-op) before each plan in case static initialisation was skipped. */
bool makeFftwPlannerThreadSafe()
{
    static const bool registered = [] {
        fftwf_make_planner_thread_safe();
        return true;
    }();
    return registered;
}

[[maybe_unused]] const bool plannerLockRegisteredAtLoad = makeFftwPlannerThreadSafe();

int slotFor (int size) noexcept
{
    if (size < 2 || (size & (size - 1)) != 0)
        return -1;

    int order = 0;
    while ((1 << order) < size)
        ++order;

    return order < maxPlanSlots ? order : -1;
}

FftPlanBank::Plans makePlans (int size)
{
    const auto numBins = static_cast<size_t> (size / 2 + 1);
    auto* real = fftwf_alloc_real (static_cast<size_t> (size));
    auto* complex = fftwf_alloc_complex (numBins);

    FftPlanBank::Plans plans;
    plans.size = size;
    plans.forward = fftwf_plan_dft_r2c_1d (size, real, complex, FFTW_MEASURE);
    plans.inverse = fftwf_plan_dft_c2r_1d (size, complex, real, FFTW_MEASURE);

    fftwf_free (complex);
    fftwf_free (real);
    return plans;
}
} // namespace

void FftPlanBank::boundPlanningTimeOfOwnProcess()
{
    fftwf_set_timelimit (ownProcessPlanningTimeLimitSeconds);
}

void FftPlanBank::prepareStandardSizes()
{
    for (const int size : EngineSettings::offeredFftSizes)
        findOrCreate (size);
}

const FftPlanBank::Plans* FftPlanBank::find (int size) noexcept
{
    const auto slot = slotFor (size);
    if (slot < 0)
        return nullptr;

    auto& b = bank();
    const auto index = static_cast<size_t> (slot);
    return b.ready[index].load (std::memory_order_acquire) ? &b.slots[index] : nullptr;
}

const FftPlanBank::Plans* FftPlanBank::findOrCreate (int size)
{
    if (const auto* existing = find (size))
        return existing;

    const auto slot = slotFor (size);
    if (slot < 0)
        return nullptr;

    auto& b = bank();
    const auto index = static_cast<size_t> (slot);
    const std::lock_guard<std::mutex> lock (b.planningMutex);

    if (! b.ready[index].load (std::memory_order_acquire))
    {
        makeFftwPlannerThreadSafe();
        b.slots[index] = makePlans (size);
        b.ready[index].store (true, std::memory_order_release);
    }

    return &b.slots[index];
}

} // namespace vel
