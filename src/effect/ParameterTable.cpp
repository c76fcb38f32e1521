#include "effect/ParameterTable.h"

#include <algorithm>
#include <cmath>

#include "effect/ParameterIds.h"

namespace vel
{
namespace
{
using Kind = ParameterInfo::Kind;
using Unit = ParameterInfo::Unit;

constexpr auto lastFftChoice = static_cast<float> (EngineSettings::offeredFftSizes.size() - 1);
static_assert (EngineSettings::offeredFftSizes.size() == 3, "the FFT Size labels below name the offered sizes");

constexpr std::array<ParameterInfo, ParameterTable::numParameters> table { {
    { ParamIds::fftSize, "FFT Size", Kind::choice, 0, lastFftChoice, 1, 1, Unit::none, 3, { "2048", "4096", "8192" } },
    { ParamIds::threshold, "Threshold", Kind::floating, -36, 0, 0.1f, -18, Unit::decibels, 0, {} },
    { ParamIds::amount, "Amount", Kind::floating, 0, 100, 1, 60, Unit::percent, 0, {} },
    { ParamIds::maxReduction, "Max Reduction", Kind::floating, 3, 30, 0.5f, 12, Unit::decibels, 0, {} },
    { ParamIds::focus, "Focus", Kind::floating, 0, 100, 1, 50, Unit::percent, 0, {} },
    { ParamIds::attack, "Attack", Kind::floating, 1, 200, 0.1f, 8, Unit::milliseconds, 0, {} },
    { ParamIds::release, "Release", Kind::floating, 10, 2000, 1, 350, Unit::milliseconds, 0, {} },
    { ParamIds::deHarsh, "De-Harsh", Kind::floating, 0, 100, 1, 40, Unit::percent, 0, {} },
    { ParamIds::oddBias, "Odd Bias", Kind::floating, 0, 100, 1, 60, Unit::percent, 0, {} },
    { ParamIds::brightTrim, "Bright Trim", Kind::floating, 0, 12, 0.1f, 0, Unit::decibels, 0, {} },
    { ParamIds::mode, "Mode", Kind::choice, 0, 1, 1, 0, Unit::none, 2, { "L/R", "Mid/Side" } },
    { ParamIds::soloRemoved, "Solo Removed", Kind::toggle, 0, 1, 1, 0, Unit::none, 0, {} },
    { ParamIds::mix, "Dry/Wet", Kind::floating, 0, 100, 1, 100, Unit::percent, 0, {} },
    { ParamIds::outputGain, "Output", Kind::floating, -24, 24, 0.1f, 0, Unit::decibels, 0, {} },
    { ParamIds::bypass, "Bypass", Kind::toggle, 0, 1, 1, 0, Unit::none, 0, {} },
} };
} // namespace

const std::array<ParameterInfo, ParameterTable::numParameters>& ParameterTable::rows() noexcept
{
    return table;
}

int ParameterTable::indexOf (std::string_view id) noexcept
{
    for (size_t i = 0; i < table.size(); ++i)
        if (id == table[i].id)
            return static_cast<int> (i);
    return -1;
}

float ParameterTable::constrain (int index, float value) noexcept
{
    if (index < 0 || index >= numParameters)
        return value;

    const auto& info = table[static_cast<size_t> (index)];
    if (! std::isfinite (value))
        return info.defaultValue;

    // Snapped first, then clamped, as the framework's parameter ranges do.
    const float snapped = info.minimum + info.step * std::floor ((value - info.minimum) / info.step + 0.5f);
    return std::clamp (snapped, info.minimum, info.maximum);
}

int ParameterTable::fftSizeForChoice (float choiceValue) noexcept
{
    const int last = static_cast<int> (fftSizes.size()) - 1;
    // Compared as a float first, so that neither NaN nor a value far outside
    // the int range reaches the truncating cast.
    if (! (choiceValue > 0.0f))
        return fftSizes.front();
    const int index = choiceValue >= static_cast<float> (last) ? last : static_cast<int> (choiceValue);
    return fftSizes[static_cast<size_t> (index)];
}

} // namespace vel
