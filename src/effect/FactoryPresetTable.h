#pragma once

#include <array>

#include "effect/ParameterTable.h"

namespace vel
{

/** The six built-in programs as plain data. Each names only the parameters it
    changes; "Default" changes none. */
class FactoryPresetTable
{
public:
    static constexpr int count = 6;

    struct Setting
    {
        ParameterTable::Index parameter;
        float value; // in the parameter's own units, possibly outside its range (the parameter clamps)
    };

    struct Preset
    {
        const char* name;
        int numSettings;
        std::array<Setting, ParameterTable::numParameters> settings;
    };

    /** Program index 0..count-1. */
    static const Preset& preset (int index) noexcept;
};

} // namespace vel
