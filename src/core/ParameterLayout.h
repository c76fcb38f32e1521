#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "effect/ParameterTable.h"

namespace vel
{

/** The framework's parameter tree built from the parameter table. */
class ParameterLayout
{
public:
    static constexpr int versionHint = 1;

    static const ParameterInfo* find (const juce::String& id);

    static juce::AudioProcessorValueTreeState::ParameterLayout create();

    /** The names of a choice parameter's options, in index order. */
    static juce::StringArray choiceNames (const ParameterInfo& info);
};

} // namespace vel
