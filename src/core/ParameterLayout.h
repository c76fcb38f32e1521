#pragma once

#include <array>

#include <juce_audio_processors/juce_audio_processors.h>

namespace vel
{

/** One row of the parameter table: everything the layout, the renderer and
    the tests need to know about a parameter. */
struct ParameterSpec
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
    const char* choices; // "|"-separated names for choice parameters
};

class ParameterLayout
{
public:
    static constexpr int versionHint = 1;
    static constexpr int numParameters = 15;

    /** The table, in host index order. */
    static const std::array<ParameterSpec, numParameters>& specs();

    static const ParameterSpec* find (const juce::String& id);

    static juce::AudioProcessorValueTreeState::ParameterLayout create();

    /** FFT sizes indexed by the fft choice. */
    static constexpr std::array<int, 3> fftSizes { 2048, 4096, 8192 };
    static int fftSizeForChoice (float choiceValue) noexcept;
};

} // namespace vel
