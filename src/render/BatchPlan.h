#pragma once

#include <string>
#include <vector>

#include <juce_core/juce_core.h>

namespace vel
{

/** One input of a render and the files it writes. */
struct RenderJob
{
    juce::File input;
    juce::File output;
    juce::File removalMap; // juce::File() when no map is asked for
};

/** Decides, before anything is written, what each input of a render writes,
    and refuses a plan in which an output is one of the inputs (the same path,
    a link to it or another name of the same file) or two outputs are one. */
class BatchPlan
{
public:
    static constexpr const char* audioExtension = ".wav";
    static constexpr const char* mapExtension = ".png";

    /** Each input into outputFolder as <name>.wav, and <name>.png with maps. Throws RenderError. */
    static std::vector<RenderJob> intoFolder (const std::vector<juce::File>& inputs, const juce::File& outputFolder,
                                              bool withMaps);

    /** Throws RenderError, naming the files, when a job would overwrite an input or another job's output. */
    static void refuseOverwrites (const std::vector<RenderJob>& jobs);

private:
    static std::string identity (const juce::File& file);
};

} // namespace vel
