#pragma once

#include <array>

#include "effect/ParameterTable.h"

namespace vel
{

/** The fifteen parameter values in their own units, in table order, as a
    format adapter reads them once per block. Starts at the defaults. */
struct ParameterValues
{
    ParameterValues() noexcept;

    float operator[] (ParameterTable::Index index) const noexcept { return values[static_cast<size_t> (index)]; }
    float& operator[] (ParameterTable::Index index) noexcept { return values[static_cast<size_t> (index)]; }

    std::array<float, ParameterTable::numParameters> values {};
};

} // namespace vel
