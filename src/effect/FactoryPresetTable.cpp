#include "effect/FactoryPresetTable.h"

#include <algorithm>

namespace vel
{
namespace
{
using P = ParameterTable;
using Setting = FactoryPresetTable::Setting;
using Preset = FactoryPresetTable::Preset;

/** A preset from its name and the settings it changes, in table order. */
template <size_t N>
constexpr Preset makePreset (const char* name, const Setting (&settings)[N])
{
    static_assert (N <= static_cast<size_t> (P::numParameters));
    Preset preset { name, static_cast<int> (N), {} };
    for (size_t i = 0; i < N; ++i)
        preset.settings[i] = settings[i];
    return preset;
}

constexpr Preset emptyPreset (const char* name)
{
    return { name, 0, {} };
}

// "Vocal De-Harsh"'s Bright Trim of -3 lies below the range on purpose: it
// takes effect as 0, whatever Bright Trim was before.
constexpr std::array<Preset, FactoryPresetTable::count> presets {
    emptyPreset ("Default"),
    makePreset ("Vocal De-Harsh", { { P::threshold, -24 }, { P::amount, 70 }, { P::maxReduction, 18 }, { P::focus, 60 },
                                    { P::deHarsh, 80 }, { P::brightTrim, -3 }, { P::mix, 100 } }),
    makePreset ("Drum Tight", { { P::threshold, -12 }, { P::amount, 55 }, { P::maxReduction, 10 }, { P::focus, 40 },
                                { P::attack, 2 }, { P::release, 80 }, { P::oddBias, 30 }, { P::mix, 85 } }),
    makePreset ("Bass Clean", { { P::threshold, -18 }, { P::amount, 60 }, { P::maxReduction, 15 }, { P::focus, 35 },
                                { P::deHarsh, 40 }, { P::oddBias, 50 }, { P::mode, 1 }, { P::mix, 100 } }),
    makePreset ("Mastering Gentle", { { P::threshold, -30 }, { P::amount, 40 }, { P::maxReduction, 6 }, { P::focus, 50 },
                                      { P::attack, 15 }, { P::release, 500 }, { P::mix, 70 }, { P::outputGain, 0.5f } }),
    makePreset ("Resonance Hunter", { { P::threshold, -20 }, { P::amount, 90 }, { P::maxReduction, 24 }, { P::focus, 80 },
                                      { P::deHarsh, 60 }, { P::oddBias, 20 }, { P::mix, 100 } }),
};
} // namespace

const FactoryPresetTable::Preset& FactoryPresetTable::preset (int index) noexcept
{
    return presets[static_cast<size_t> (std::clamp (index, 0, count - 1))];
}

} // namespace vel
