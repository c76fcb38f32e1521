#include "core/ParameterLayout.h"

#include "core/ParameterIds.h"

namespace vel
{

const std::array<ParameterSpec, ParameterLayout::numParameters>& ParameterLayout::specs()
{
    using K = ParameterSpec::Kind;
    static const std::array<ParameterSpec, numParameters> table { {
        { ParamIds::fftSize, "FFT Size", K::choice, 0, 2, 1, 1, "2048|4096|8192" },
        { ParamIds::threshold, "Threshold", K::floating, -36, 0, 0.1f, -18, "" },
        { ParamIds::amount, "Amount", K::floating, 0, 100, 1, 60, "" },
        { ParamIds::maxReduction, "Max Reduction", K::floating, 3, 30, 0.5f, 12, "" },
        { ParamIds::focus, "Focus", K::floating, 0, 100, 1, 50, "" },
        { ParamIds::attack, "Attack", K::floating, 1, 200, 0.1f, 8, "" },
        { ParamIds::release, "Release", K::floating, 10, 2000, 1, 350, "" },
        { ParamIds::deHarsh, "De-Harsh", K::floating, 0, 100, 1, 40, "" },
        { ParamIds::oddBias, "Odd Bias", K::floating, 0, 100, 1, 60, "" },
        { ParamIds::brightTrim, "Bright Trim", K::floating, 0, 12, 0.1f, 0, "" },
        { ParamIds::mode, "Mode", K::choice, 0, 1, 1, 0, "L/R|Mid/Side" },
        { ParamIds::soloRemoved, "Solo Removed", K::toggle, 0, 1, 1, 0, "" },
        { ParamIds::mix, "Dry/Wet", K::floating, 0, 100, 1, 100, "" },
        { ParamIds::outputGain, "Output", K::floating, -24, 24, 0.1f, 0, "" },
        { ParamIds::bypass, "Bypass", K::toggle, 0, 1, 1, 0, "" },
    } };
    return table;
}

const ParameterSpec* ParameterLayout::find (const juce::String& id)
{
    for (const auto& spec : specs())
        if (id == spec.id)
            return &spec;
    return nullptr;
}

juce::AudioProcessorValueTreeState::ParameterLayout ParameterLayout::create()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (const auto& spec : specs())
    {
        const juce::ParameterID id { spec.id, versionHint };

        switch (spec.kind)
        {
            case ParameterSpec::Kind::floating:
                layout.add (std::make_unique<juce::AudioParameterFloat> (
                    id, spec.name, juce::NormalisableRange<float> (spec.minimum, spec.maximum, spec.step), spec.defaultValue));
                break;

            case ParameterSpec::Kind::choice:
                layout.add (std::make_unique<juce::AudioParameterChoice> (
                    id, spec.name, juce::StringArray::fromTokens (spec.choices, "|", ""), static_cast<int> (spec.defaultValue)));
                break;

            case ParameterSpec::Kind::toggle:
                layout.add (std::make_unique<juce::AudioParameterBool> (id, spec.name, spec.defaultValue >= 0.5f));
                break;
        }
    }

    return layout;
}

int ParameterLayout::fftSizeForChoice (float choiceValue) noexcept
{
    const int index = juce::jlimit (0, static_cast<int> (fftSizes.size()) - 1, static_cast<int> (choiceValue));
    return fftSizes[static_cast<size_t> (index)];
}

} // namespace vel
