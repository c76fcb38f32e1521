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

// Measured plans run noticeably faster than estimated ones, but an unbounded
// measurement can take seconds per size on a busy machine; this keeps the
// first instance in a process quick to create.
constexpr double planningTimeLimitSeconds = 0.1;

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

    fftwf_set_timelimit (planningTimeLimitSeconds);

    FftPlanBank::Plans plans;
    plans.size = size;
    plans.forward = fftwf_plan_dft_r2c_1d (size, real, complex, FFTW_MEASURE);
    plans.inverse = fftwf_plan_dft_c2r_1d (size, complex, real, FFTW_MEASURE);

    fftwf_free (complex);
    fftwf_free (real);
    return plans;
}
} // namespace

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
        b.slots[index] = makePlans (size);
        b.ready[index].store (true, std::memory_order_release);
    }

    return &b.slots[index];
}

} // namespace vel
