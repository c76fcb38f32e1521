#pragma once

#include <array>

#include "effect/ParameterTable.h"
#include "engine/EngineSettings.h"

namespace vel
{

/** The fifteen parameter values in their own units, in table order, as a
    format adapter reads them once per block. Starts at the defaults. */
struct ParameterValues
{
    ParameterValues() noexcept;

    float operator[] (ParameterTable::Index index) const noexcept { return values[static_cast<size_t> (index)]; }
    float& operator[] (ParameterTable::Index index) noexcept { return values[static_cast<size_t> (index)]; }

    /** A switch is on at 0.5 or more. */
    bool isOn (ParameterTable::Index index) const noexcept;

    /** The FFT size the fft choice names. */
    int fftSize() const noexcept;

    /** The engine's settings for these values: percentages become fractions. */
    EngineSettings engineSettings() const noexcept;

    /** Dry/Wet as a fraction. */
    float wetFraction() const noexcept;

    std::array<float, ParameterTable::numParameters> values {};
};

} // namespace vel
