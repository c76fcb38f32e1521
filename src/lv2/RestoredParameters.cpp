/*
 * Holds, per parameter, an optional value that stands in for the port's value; NaN in the atomic
 * slot means there is none. install fills the slots and raises a flag. The next apply takes the
 * flag, notes the ports as its baseline and substitutes the owed values until their ports leave
 * that baseline, while owed reads the same slots for saving.
 */
#include "lv2/RestoredParameters.h"

#include <cmath>
#include <limits>

namespace vel
{
namespace
{
constexpr float nothingOwed = std::numeric_limits<float>::quiet_NaN();
}

RestoredParameters::RestoredParameters() noexcept
{
    for (auto& value : owedValues)
        value.store (nothingOwed, std::memory_order_relaxed);
}

void RestoredParameters::install (const FullState::PartialValues& values) noexcept
{
    for (size_t i = 0; i < owedValues.size(); ++i)
        owedValues[i].store (values[i].value_or (nothingOwed), std::memory_order_relaxed);
    // Stored last, with release, so the apply whose acquire exchange sees the flag also sees the
    // slots written above.
    portsToNote.store (true, std::memory_order_release);
}

void RestoredParameters::apply (ParameterValues& values) noexcept
{
    // The ports as they are at the first block after an install are where
    // the host left them; any later difference is the host moving them.
    const bool noteNow = portsToNote.exchange (false, std::memory_order_acquire);
    for (size_t i = 0; i < owedValues.size(); ++i)
    {
        const float owed = owedValues[i].load (std::memory_order_relaxed);
        if (std::isnan (owed))
            continue;
        if (noteNow)
            portsAtInstall[i] = values.values[i];
        // With a baseline of 0.5 and 0.8 owed, a port at 0.5 gives 0.8; once it reads 0.6, that
        // value stays and the slot is emptied for good.
        if (values.values[i] != portsAtInstall[i] || values.values[i] == owed)
            owedValues[i].store (nothingOwed, std::memory_order_relaxed);
        else
            values.values[i] = owed;
    }
}

FullState::PartialValues RestoredParameters::owed() const noexcept
{
    FullState::PartialValues values {};
    for (size_t i = 0; i < owedValues.size(); ++i)
    {
        const float owed = owedValues[i].load (std::memory_order_relaxed);
        if (! std::isnan (owed))
            values[i] = owed;
    }
    return values;
}

} // namespace vel
