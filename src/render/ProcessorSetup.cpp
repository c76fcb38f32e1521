/*
 * Applies textual settings and saved state to a processor and reads its settings back.
 * loadState(), selectPreset() and setParameter() change the processor and throw RenderError for
 * input they refuse, while the other methods report on it. The changes act on whatever state the
 * processor has, so their order matters: a preset selected after a parameter was set can replace
 * that value.
 */
#include "render/ProcessorSetup.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "effect/ParameterIds.h"
#include "effect/ParameterTable.h"
#include "core/PluginProcessor.h"
#include "render/RenderError.h"

namespace vel
{
namespace
{
constexpr juce::int64 maxStateFileBytes = 64 * 1024 * 1024;
constexpr float sameValueTolerance = 1.0e-4f; // a value set by --set passes through a normalised form
constexpr float midSideChoice = 1.0f;          // the Mode parameter's second choice
constexpr const char* customSettingsName = "custom";

bool parseNumber (const std::string& text, double& result)
{
    // strtod would turn an empty text into 0 and stop at its end, passing the test below.
    if (text.empty())
        return false;

    char* end = nullptr;
    // Cleared because strtod sets errno on a range error such as 1e999, and a leftover value would
    // look like one.
    errno = 0;
    result = std::strtod (text.c_str(), &end);
    // The end check refuses 3dB, and isfinite refuses inf and nan, which strtod accepts.
    return errno == 0 && end != nullptr && *end == '\0' && std::isfinite (result);
}

bool isWholeNumber (const std::string& text)
{
    return ! text.empty() && text.find_first_not_of ("0123456789") == std::string::npos;
}
} // namespace

void ProcessorSetup::loadState (PluginProcessor& processor, const juce::File& file)
{
    const auto path = file.getFullPathName().toStdString();
    if (! file.existsAsFile())
        throw RenderError ("cannot read state '" + path + "': no such file");
    // Checked before loading, to bound the memory used; the limit, 67108864 bytes, also keeps the
    // cast to int below in range.
    if (file.getSize() > maxStateFileBytes)
        throw RenderError ("cannot read state '" + path + "': larger than any saved state");

    juce::MemoryBlock data;
    if (! file.loadFileAsData (data))
        throw RenderError ("cannot read state '" + path + "': permission denied or unreadable");

    // Unreadable state data is ignored, as a host would.
    processor.setStateInformation (data.getData(), static_cast<int> (data.getSize()));
}

juce::MemoryBlock ProcessorSetup::stateData (PluginProcessor& processor)
{
    juce::MemoryBlock data;
    processor.getStateInformation (data);
    return data;
}

juce::String ProcessorSetup::programNameOrCustom (PluginProcessor& processor, const juce::File& stateFile)
{
    // The program as selecting it again would leave the parameters; the state
    // file is loaded first because it carries the user presets.
    PluginProcessor reference;
    if (stateFile != juce::File())
        loadState (reference, stateFile);
    const int program = processor.getCurrentProgram();
    // Selecting the program in the separate reference leaves the caller's processor on its own
    // values.
    reference.setCurrentProgram (program);

    for (const auto& info : ParameterTable::rows())
    {
        const float value = processor.getParameterState().getRawParameterValue (info.id)->load();
        const float preset = reference.getParameterState().getRawParameterValue (info.id)->load();
        // The margin scales with the preset: 0.4 for a value of 4000, but never below 0.0001, so
        // that values near zero still match.
        if (std::abs (value - preset) > sameValueTolerance * std::max (1.0f, std::abs (preset)))
            return customSettingsName;
    }
    return processor.getProgramName (program);
}

bool ProcessorSetup::isMidSide (PluginProcessor& processor)
{
    return processor.getParameterState().getRawParameterValue (ParamIds::mode)->load() >= midSideChoice;
}

void ProcessorSetup::selectPreset (PluginProcessor& processor, const std::string& nameOrIndex)
{
    const int numPrograms = processor.getNumPrograms();

    // Digits alone are taken as an index, so a preset named only with digits can't be chosen by
    // name.
    if (isWholeNumber (nameOrIndex))
    {
        const long index = std::strtol (nameOrIndex.c_str(), nullptr, 10);
        // Nine digits fit an int, which makes the cast below lossless; longer texts are refused
        // even if they are just padded with zeros.
        if (nameOrIndex.size() > 9 || index >= numPrograms)
            throw RenderError ("unknown preset '" + nameOrIndex + "' (see --list-presets)");
        processor.setCurrentProgram (static_cast<int> (index));
        return;
    }

    for (int i = 0; i < numPrograms; ++i)
    {
        // Case is ignored, and the first of several equal names wins.
        if (processor.getProgramName (i).equalsIgnoreCase (juce::String (nameOrIndex)))
        {
            processor.setCurrentProgram (i);
            return;
        }
    }

    throw RenderError ("unknown preset '" + nameOrIndex + "' (see --list-presets)");
}

void ProcessorSetup::setParameter (PluginProcessor& processor, const std::string& id, const std::string& valueText)
{
    auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (processor.getParameterState().getParameter (id));
    // Also null when the parameter exists but is not a ranged one.
    if (parameter == nullptr)
        throw RenderError ("unknown parameter ID '" + id + "'");

    double value = 0.0;
    if (! parseNumber (valueText, value))
        throw RenderError ("value '" + valueText + "' for parameter '" + id + "' is not a number");

    // Through the parameter, so clamping and step snapping apply as for a host.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (static_cast<float> (value)));
}

std::string ProcessorSetup::listPresets (PluginProcessor& processor)
{
    std::string text;
    // The printed index is the one selectPreset() accepts.
    for (int i = 0; i < processor.getNumPrograms(); ++i)
        text += std::to_string (i) + "\t" + processor.getProgramName (i).toStdString() + "\n";
    return text;
}

std::string ProcessorSetup::printParameters (PluginProcessor& processor)
{
    std::string text;
    for (const auto& info : ParameterTable::rows())
    {
        // Raw values are in the parameter's own units, not normalised, which is also the form
        // setParameter() takes.
        const float value = processor.getParameterState().getRawParameterValue (info.id)->load();
        text += std::string (info.id) + "=" + juce::String (value).toStdString() + "\n";
    }
    return text;
}

} // namespace vel
