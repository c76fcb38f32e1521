#pragma once

#include <string>
#include <vector>

#include <juce_core/juce_core.h>

namespace vel
{

struct RenderOptions;

/** One input of a render (none for the demo) and the files it writes. */
struct RenderJob
{
    juce::File input;
    juce::File output;
    juce::File removalMap; // juce::File() when no map is asked for
};

/** Every file a run will read and write, decided from the options before
    anything is read or written. The renderer takes its paths from here only.
    A plan in which a written file is one of the files read (the same path, a
    symbolic or hard link to it) or two written files are one is refused; the
    one exception is saving the state over the state file given with --state,
    which is read in full before anything is written. */
class RenderPlan
{
public:
    static constexpr const char* audioExtension = ".wav";
    static constexpr const char* mapExtension = ".png";

    /** Throws RenderError, naming both files, for a plan that would overwrite a file it reads or write one file twice. */
    explicit RenderPlan (const RenderOptions& options);

    /** The files to render, in order: one per input, or the demo's. */
    const std::vector<RenderJob>& getJobs() const noexcept { return jobs; }

    /** juce::File() for a file the options do not name. */
    const juce::File& getStateFile() const noexcept { return stateFile; }
    const juce::File& getSaveStateFile() const noexcept { return saveStateFile; }
    const juce::File& getMeterFile() const noexcept { return meterFile; }
    const juce::File& getScreenshotFile() const noexcept { return screenshotFile; }
    const juce::File& getOutputFolder() const noexcept { return outputFolder; }

    /** A path from the command line, relative to the working directory; juce::File() for an empty one. */
    static juce::File fileFromArgument (const std::string& path);

private:
    struct Use
    {
        juce::File file;
        std::string description; // for example "meter file '/tmp/gr.csv'"
        bool isState; // the processor's saved state
    };

    void addJobs (const RenderOptions& options);
    void reads (const juce::File& file, const std::string& role, bool isState = false);
    void writes (const juce::File& file, const std::string& role, bool isState = false, const juce::File& from = {});
    void refuseClashes() const;

    std::vector<RenderJob> jobs;
    juce::File stateFile, saveStateFile, meterFile, screenshotFile, outputFolder;
    std::vector<Use> readFiles;
    std::vector<Use> writtenFiles;
};

} // namespace vel
