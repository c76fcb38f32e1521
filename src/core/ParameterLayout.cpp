/*
 * Turns the rows of the parameter table into JUCE parameter objects and finds rows by ID.
 * Parameters are added in table order and each row's kind selects the class, so ranges, defaults
 * and labels are changed in the table, not here.
 */
#include "core/ParameterLayout.h"

namespace vel
{

const ParameterInfo* ParameterLayout::find (const juce::String& id)
{
    // The result points at the table's own row, not a copy, and is null for an unknown ID.
    const int index = ParameterTable::indexOf (id.toStdString());
    return index >= 0 ? &ParameterTable::rows()[static_cast<size_t> (index)] : nullptr;
}

juce::AudioProcessorValueTreeState::ParameterLayout ParameterLayout::create()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (const auto& info : ParameterTable::rows())
    {
        const juce::ParameterID id { info.id, versionHint };

        switch (info.kind)
        {
            case ParameterInfo::Kind::floating:
                layout.add (std::make_unique<juce::AudioParameterFloat> (
                    id, info.name, juce::NormalisableRange<float> (info.minimum, info.maximum, info.step), info.defaultValue));
                break;

            case ParameterInfo::Kind::choice:
                // For a choice the float default is an option index: 1.0 selects the second label.
                layout.add (std::make_unique<juce::AudioParameterChoice> (
                    id, info.name, choiceNames (info), static_cast<int> (info.defaultValue)));
                break;

            case ParameterInfo::Kind::toggle:
                layout.add (std::make_unique<juce::AudioParameterBool> (id, info.name, info.defaultValue >= 0.5f));
                break;
        }
    }

    return layout;
}

juce::StringArray ParameterLayout::choiceNames (const ParameterInfo& info)
{
    juce::StringArray names;
    for (int i = 0; i < info.numChoices; ++i)
        names.add (info.choiceLabels[static_cast<size_t> (i)]);
    return names;
}

} // namespace vel
