#include "core/FactoryPresets.h"

#include <vector>
#include <utility>

#include "effect/ParameterIds.h"

namespace vel
{
namespace
{
using Setting = std::pair<const char*, float>;

struct Preset
{
    const char* name;
    std::vector<Setting> values;
};

const Preset& preset (int index)
{
    using namespace ParamIds;
    static const Preset table[FactoryPresets::count] {
        { "Default", {} },
        { "Vocal De-Harsh",
          { { threshold, -24 }, { amount, 70 }, { maxReduction, 18 }, { focus, 60 }, { deHarsh, 80 }, { brightTrim, -3 }, { mix, 100 } } },
        { "Drum Tight",
          { { threshold, -12 }, { amount, 55 }, { maxReduction, 10 }, { focus, 40 }, { attack, 2 }, { release, 80 }, { oddBias, 30 }, { mix, 85 } } },
        { "Bass Clean",
          { { threshold, -18 }, { amount, 60 }, { maxReduction, 15 }, { focus, 35 }, { deHarsh, 40 }, { oddBias, 50 }, { mode, 1 }, { mix, 100 } } },
        { "Mastering Gentle",
          { { threshold, -30 }, { amount, 40 }, { maxReduction, 6 }, { focus, 50 }, { attack, 15 }, { release, 500 }, { mix, 70 }, { outputGain, 0.5f } } },
        { "Resonance Hunter",
          { { threshold, -20 }, { amount, 90 }, { maxReduction, 24 }, { focus, 80 }, { deHarsh, 60 }, { oddBias, 20 }, { mix, 100 } } },
    };
    return table[index];
}
} // namespace

juce::StringArray FactoryPresets::names()
{
    juce::StringArray result;
    for (int i = 0; i < count; ++i)
        result.add (preset (i).name);
    return result;
}

void FactoryPresets::writeInto (int index, juce::ValueTree& parameterTree)
{
    if (index < 1 || index >= count)
        return;

    // Every child with the ID, not only the first: the parameter state reads
    // the last one when a loaded tree repeats an ID.
    for (const auto& [id, value] : preset (index).values)
        for (auto child : parameterTree)
            if (child.getProperty ("id").toString() == id)
                child.setProperty ("value", value, nullptr);
}

} // namespace vel
