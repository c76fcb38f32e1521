#include "engine/FftPlanBank.h"

#include <array>
#include <atomic>
#include <mutex>
#include <optional>

#include "engine/EngineSettings.h"
#include "engine/FftWisdomCache.h"

namespace vel
{
namespace
{
constexpr int maxPlanSlots = 16; // sizes 2^1 .. 2^15 at most

// Unbounded measurement takes one to three seconds for the three standard
// sizes on a desktop processor, and minutes under an emulator.
constexpr double ownProcessPlanningTimeLimitSeconds = 0.1;
// The largest plan takes 0.3 s to measure on a desktop processor and about a
// second on a small ARM board; an emulator can take a minute.
constexpr double privateCopyPlanningTimeLimitSeconds = 2.0;

struct Bank
{
    // Serialises our planning and FFTW wisdom's import and export.
    std::mutex planningMutex;
    std::array<FftPlanBank::Plans, maxPlanSlots> slots {};
    std::array<std::atomic<bool>, maxPlanSlots> ready {};
    bool wisdomConsulted = false; // guarded by planningMutex
};

Bank& bank()
{
    static Bank instance;
    return instance;
}

/** FFTW's planner keeps global state, and where this code shares the
    system's FFTW with the rest of its process, another part of it may plan
    at the same moment as we do. FFTW's own planner lock serialises every
    planner call made with that copy, not only ours, but only once it is
    registered before the concurrent planning starts: registering it while
    another thread is inside the planner is itself a race. So it is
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

/** With wisdom for the size FFTW makes the plans from it without measuring;
    with FFTW_WISDOM_ONLY among the flags it makes nothing else. Both plans
    or neither. */
FftPlanBank::Plans makePlans (int size, unsigned flags)
{
    const auto numBins = static_cast<size_t> (size / 2 + 1);
    auto* real = fftwf_alloc_real (static_cast<size_t> (size));
    auto* complex = fftwf_alloc_complex (numBins);

    FftPlanBank::Plans plans;
    plans.size = size;
    plans.forward = fftwf_plan_dft_r2c_1d (size, real, complex, flags);
    plans.inverse = fftwf_plan_dft_c2r_1d (size, complex, real, flags);
    if (plans.forward == nullptr || plans.inverse == nullptr)
    {
        fftwf_destroy_plan (plans.forward); // FFTW ignores null plans
        fftwf_destroy_plan (plans.inverse);
        plans = {};
    }

    fftwf_free (complex);
    fftwf_free (real);
    return plans;
}

/** The plans for a size, made if it has none yet; the caller holds the
    planning mutex. Null when the size has no slot or the plans could not be
    made with these flags. */
const FftPlanBank::Plans* planLocked (Bank& b, int size, unsigned flags = FFTW_MEASURE)
{
    const auto slot = slotFor (size);
    if (slot < 0)
        return nullptr;

    const auto index = static_cast<size_t> (slot);
    if (! b.ready[index].load (std::memory_order_acquire))
    {
        makeFftwPlannerThreadSafe();
        auto plans = makePlans (size, flags);
        if (plans.forward == nullptr)
            return nullptr;
        b.slots[index] = plans;
        b.ready[index].store (true, std::memory_order_release);
    }

    return &b.slots[index];
}

/** True when every standard size has its plans, made now from the wisdom
    FFTW already holds where they were missing. */
bool planStandardSizesFromWisdomLocked (Bank& b)
{
    bool all = true;
    for (const int size : EngineSettings::offeredFftSizes)
        all = planLocked (b, size, FFTW_MEASURE | FFTW_WISDOM_ONLY) != nullptr && all;
    return all;
}
} // namespace

void FftPlanBank::boundPlanningTimeOfOwnProcess()
{
    fftwf_set_timelimit (ownProcessPlanningTimeLimitSeconds);
}

void FftPlanBank::boundPlanningTimeOfPrivateCopy()
{
    fftwf_set_timelimit (privateCopyPlanningTimeLimitSeconds);
}

void FftPlanBank::prepareStandardSizes()
{
    prepareStandardSizes ([] { return FftWisdomCache::forThisUser(); });
}

void FftPlanBank::prepareStandardSizes (const std::function<FftWisdomCache()>& cacheToUse)
{
    const auto allReady = [] {
        for (const int size : EngineSettings::offeredFftSizes)
            if (find (size) == nullptr)
                return false;
        return true;
    };
    if (allReady())
        return; // every later instance: no lock, no file

    auto& b = bank();
    const std::lock_guard<std::mutex> lock (b.planningMutex);

    // Once per process, before its first plans: what the system and this
    // user's earlier processes measured in, and afterwards what was new out.
    // Not when FFTW's wisdom already covers the plans (another copy of this
    // code sharing the same FFTW read it first): FFTW's planner lock does not
    // cover wisdom, so it is touched only when needed.
    std::optional<FftWisdomCache> cache;
    if (! b.wisdomConsulted)
    {
        b.wisdomConsulted = true;
        if (! planStandardSizesFromWisdomLocked (b))
        {
            cache = cacheToUse();
            cache->load();
        }
    }

    for (const int size : EngineSettings::offeredFftSizes)
        planLocked (b, size);

    if (cache)
        cache->saveIfLearned();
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

    auto& b = bank();
    const std::lock_guard<std::mutex> lock (b.planningMutex);
    return planLocked (b, size);
}

} // namespace vel
