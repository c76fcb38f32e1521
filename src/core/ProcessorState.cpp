#include "core/ProcessorState.h"

#include <cmath>

#include "core/ParameterLayout.h"

namespace vel
{

juce::ValueTree ProcessorState::build (juce::AudioProcessorValueTreeState& parameters,
                                       const juce::ValueTree& userPresets, int currentProgram)
{
    juce::ValueTree root (rootType);
    root.appendChild (parameters.copyState(), nullptr);
    root.appendChild (userPresets.createCopy(), nullptr);
    root.setProperty (currentProgramProperty, currentProgram, nullptr);
    return root;
}

juce::ValueTree ProcessorState::parse (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return {};

    const auto xml = juce::AudioProcessor::getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr)
        return {};

    return juce::ValueTree::fromXml (*xml);
}

void ProcessorState::replaceNonFiniteValues (juce::ValueTree parameterTree)
{
    for (auto child : parameterTree)
    {
        const auto* spec = ParameterLayout::find (child.getProperty ("id").toString());
        if (spec == nullptr || ! child.hasProperty ("value"))
            continue;

        const double value = child.getProperty ("value").toString().getDoubleValue();
        if (! std::isfinite (value))
            child.setProperty ("value", spec->defaultValue, nullptr);
    }
}

} // namespace vel
