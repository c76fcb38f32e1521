#include "core/FactoryPresets.h"

#include "effect/FactoryPresetTable.h"

namespace vel
{

juce::StringArray FactoryPresets::names()
{
    juce::StringArray result;
    for (int i = 0; i < count; ++i)
        result.add (FactoryPresetTable::preset (i).name);
    return result;
}

void FactoryPresets::writeInto (int index, juce::ValueTree& parameterTree)
{
    if (index < 1 || index >= count)
        return;

    // Every child with the ID, not only the first: the parameter state reads
    // the last one when a loaded tree repeats an ID.
    const auto& preset = FactoryPresetTable::preset (index);
    for (int i = 0; i < preset.numSettings; ++i)
    {
        const auto& setting = preset.settings[static_cast<size_t> (i)];
        const char* id = ParameterTable::rows()[static_cast<size_t> (setting.parameter)].id;
        for (auto child : parameterTree)
            if (child.getProperty ("id").toString() == id)
                child.setProperty ("value", setting.value, nullptr);
    }
}

} // namespace vel
