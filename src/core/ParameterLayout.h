#pragma once

#include <array>

#include <juce_audio_processors/juce_audio_processors.h>

#include "engine/EngineSettings.h"

namespace vel
{

/** One row of the parameter table: everything the layout, the renderer and
    the tests need to know about a parameter. */
struct ParameterInfo
{
    enum class Kind
    {
        floating,
        choice,
        toggle
    };

    const char* id;
    const char* name;
    Kind kind;
    float minimum;
    float maximum;
    float step;
    float defaultValue; // in the parameter's own units (choice index, 0/1 for switches)
    const char* choices; // "|"-separated names for choice parameters (see ParameterLayout::choiceNames)
};

class ParameterLayout
{
public:
    static constexpr int versionHint = 1;
    static constexpr int numParameters = 15;

    /** The table, in host index order. */
    static const std::array<ParameterInfo, numParameters>& table();

    static const ParameterInfo* find (const juce::String& id);

    static juce::AudioProcessorValueTreeState::ParameterLayout create();

    /** The names of a choice parameter's options, in index order; the FFT
        size's are its sizes. */
    static juce::StringArray choiceNames (const ParameterInfo& info);

    /** FFT sizes indexed by the fft choice. */
    static constexpr auto fftSizes = EngineSettings::offeredFftSizes;
    static int fftSizeForChoice (float choiceValue) noexcept;
};

} // namespace vel
