#include "core/ParameterLayout.h"

#include "effect/ParameterIds.h"

namespace vel
{

const std::array<ParameterInfo, ParameterLayout::numParameters>& ParameterLayout::table()
{
    using K = ParameterInfo::Kind;
    constexpr auto lastFftChoice = static_cast<float> (fftSizes.size() - 1);
    static const std::array<ParameterInfo, numParameters> rows { {
        { ParamIds::fftSize, "FFT Size", K::choice, 0, lastFftChoice, 1, 1, "" }, // named by choiceNames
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
    return rows;
}

const ParameterInfo* ParameterLayout::find (const juce::String& id)
{
    for (const auto& info : table())
        if (id == info.id)
            return &info;
    return nullptr;
}

juce::AudioProcessorValueTreeState::ParameterLayout ParameterLayout::create()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (const auto& info : table())
    {
        const juce::ParameterID id { info.id, versionHint };

        switch (info.kind)
        {
            case ParameterInfo::Kind::floating:
                layout.add (std::make_unique<juce::AudioParameterFloat> (
                    id, info.name, juce::NormalisableRange<float> (info.minimum, info.maximum, info.step), info.defaultValue));
                break;

            case ParameterInfo::Kind::choice:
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
    if (juce::String (info.id) != ParamIds::fftSize)
        return juce::StringArray::fromTokens (info.choices, "|", "");

    juce::StringArray sizes;
    for (const int size : fftSizes)
        sizes.add (juce::String (size));
    return sizes;
}

int ParameterLayout::fftSizeForChoice (float choiceValue) noexcept
{
    const int index = juce::jlimit (0, static_cast<int> (fftSizes.size()) - 1, static_cast<int> (choiceValue));
    return fftSizes[static_cast<size_t> (index)];
}

} // namespace vel
