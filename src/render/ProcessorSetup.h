#pragma once

#include <string>
#include <utility>
#include <vector>

#include <juce_core/juce_core.h>

namespace vel
{

class PluginProcessor;

/** What the renderer does to a processor before and after rendering, in the
    order a user expects: state, then program, then single parameters. */
class ProcessorSetup
{
public:
    static void loadState (PluginProcessor& processor, const juce::File& file);
    static juce::MemoryBlock stateData (PluginProcessor& processor);
    static void selectPreset (PluginProcessor& processor, const std::string& nameOrIndex);
    static void setParameter (PluginProcessor& processor, const std::string& id, const std::string& valueText);

    /** The current program's name while the parameters hold its values, else
        "custom". stateFile: the state that was loaded first, or juce::File(). */
    static juce::String programNameOrCustom (PluginProcessor& processor, const juce::File& stateFile);
    static bool isMidSide (PluginProcessor& processor);

    static std::string listPresets (PluginProcessor& processor);
    static std::string printParameters (PluginProcessor& processor);
};

} // namespace vel
