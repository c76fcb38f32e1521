#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include "effect/FactoryPresetTable.h"

namespace vel
{

/** The six built-in programs. Each names only the parameters it changes;
    "Default" changes none. */
class FactoryPresets
{
public:
    static constexpr int count = FactoryPresetTable::count;

    static juce::StringArray names();

    /** Writes the preset's values into a copy of the parameter tree ("Params"
        with "PARAM" children). Indices outside 1..5 write nothing. */
    static void writeInto (int index, juce::ValueTree& parameterTree);
};

} // namespace vel
