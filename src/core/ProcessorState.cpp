#include "core/ProcessorState.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

#include "core/ParameterLayout.h"
#include "core/XmlStructureCheck.h"

namespace vel
{
namespace
{
const juce::Identifier idProperty { "id" };
const juce::Identifier valueProperty { "value" };
constexpr int lengthOffset = 4; // the stated text length follows the magic number

/** The stored value as the parameter state will read it, or the value to put
    in its place when that reading would not be a finite float. */
std::optional<float> replacementFor (const juce::var& stored, const ParameterInfo& info)
{
    const double value = static_cast<double> (stored);
    if (! std::isfinite (value))
        return info.defaultValue;
    if (std::abs (value) > static_cast<double> (std::numeric_limits<float>::max()))
        return value > 0.0 ? info.maximum : info.minimum;
    return std::nullopt;
}
} // namespace

juce::ValueTree ProcessorState::build (juce::AudioProcessorValueTreeState& parameters,
                                       const juce::ValueTree& userPresets, int currentProgram)
{
    juce::ValueTree root (rootType);
    // Copied first: the copy flushes the live values into the parameter tree,
    // which may be one of the user presets (see setCurrentProgram).
    root.appendChild (parameters.copyState(), nullptr);
    root.appendChild (userPresets.createCopy(), nullptr);
    root.setProperty (currentProgramProperty, currentProgram, nullptr);
    return root;
}

juce::ValueTree ProcessorState::parse (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= wrappingHeaderBytes)
        return {};

    const auto* bytes = static_cast<const char*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != wrappingMagic)
        return {};

    const auto statedLength = static_cast<juce::int32> (juce::ByteOrder::littleEndianInt (bytes + lengthOffset));
    if (statedLength <= 0)
        return {};

    // The text ends at the stated length, at the end of the data or at a zero byte.
    const auto* text = bytes + wrappingHeaderBytes;
    const auto available = static_cast<std::size_t> (std::min (sizeInBytes - wrappingHeaderBytes, statedLength));
    const auto* zero = static_cast<const char*> (std::memchr (text, 0, available));
    const auto length = zero != nullptr ? static_cast<std::size_t> (zero - text) : available;

    if (length == 0 || ! XmlStructureCheck::accepts (text, length))
        return {};

    const auto xml = juce::parseXML (juce::String::fromUTF8 (text, static_cast<int> (length)));
    if (xml == nullptr)
        return {};

    return juce::ValueTree::fromXml (*xml);
}

int ProcessorState::programNumber (const juce::ValueTree& root)
{
    // Read wide: the framework's int conversion overflows on "-2147483648".
    const auto stored = static_cast<juce::int64> (root.getProperty (currentProgramProperty, 0));
    return static_cast<int> (juce::jlimit<juce::int64> (std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), stored));
}

void ProcessorState::sanitiseParameterTree (juce::ValueTree parameterTree)
{
    for (auto child : parameterTree)
    {
        const auto* info = ParameterLayout::find (child.getProperty (idProperty).toString());
        if (info == nullptr || ! child.hasProperty (valueProperty))
            continue;

        if (const auto replacement = replacementFor (child.getProperty (valueProperty), *info))
            child.setProperty (valueProperty, *replacement, nullptr);
    }
}

} // namespace vel
