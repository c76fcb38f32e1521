/*
 * Turns the command-line options into the files a run reads and writes, and refuses the run with
 * RenderError when two of them collide. The constructor resolves the paths, lets addJobs() build
 * the jobs and register their files, then registers the remaining single files itself. reads() and
 * writes() skip a default juce::File(), so callers pass options that were not given without
 * testing them. refuseClashes() has to come last, as it compares the finished lists by their
 * FileIdentity keys.
 */
#include "render/RenderPlan.h"

#include "render/FileIdentity.h"
#include "render/RenderError.h"
#include "render/RenderOptions.h"

namespace vel
{
namespace
{
std::string quoted (const juce::File& file) { return "'" + file.getFullPathName().toStdString() + "'"; }

constexpr const char* refusal = "refusing to render: the ";
constexpr const char* nothingWritten = "; nothing was written";
} // namespace

juce::File RenderPlan::fileFromArgument (const std::string& path)
{
    // getChildFile() keeps an absolute path as it is and resolves a relative one: out/a.wav
    // becomes /work/out/a.wav when run in /work.
    return path.empty() ? juce::File() : juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (path));
}

RenderPlan::RenderPlan (const RenderOptions& options)
    : stateFile (fileFromArgument (options.statePath)),
      saveStateFile (fileFromArgument (options.saveStatePath)),
      meterFile (fileFromArgument (options.meterPath)),
      screenshotFile (fileFromArgument (options.screenshotPath)),
      outputFolder (fileFromArgument (options.outputDir))
{
    // Batch jobs are built from outputFolder, which the initialiser list has already set.
    addJobs (options);

    // Both state files carry the isState flag, which is what lets --save-state name the file given
    // with --state.
    reads (stateFile, "state", true);
    writes (meterFile, "meter file");
    writes (saveStateFile, "saved state", true);
    writes (screenshotFile, "screenshot");

    refuseClashes();
}

void RenderPlan::addJobs (const RenderOptions& options)
{
    const auto mapFile = fileFromArgument (options.removalMapPath);
    if (options.rendersBatch())
    {
        for (const auto& path : options.batchInputs)
        {
            const auto input = fileFromArgument (path);
            const auto name = input.getFileNameWithoutExtension();
            // The input's extension is dropped, so a/take.wav and b/take.flac both become take.wav
            // in the folder; refuseClashes() then stops the run.
            jobs.push_back ({ input, outputFolder.getChildFile (name + audioExtension),
                              options.removalMaps ? outputFolder.getChildFile (name + mapExtension) : juce::File() });
        }
    }
    else if (options.rendersFile())
        jobs.push_back ({ fileFromArgument (options.inputPath), fileFromArgument (options.outputPath), mapFile });
    else if (options.rendersDemo())
        jobs.push_back ({ {}, fileFromArgument (options.demoOutputPath), mapFile });

    // Batch outputs name the input they come from, as two inputs can share a name.
    const auto from = [&] (const RenderJob& job) { return options.rendersBatch() ? job.input : juce::File(); };
    for (const auto& job : jobs)
        reads (job.input, "input");
    for (const auto& job : jobs)
    {
        writes (job.output, "output", false, from (job));
        writes (job.removalMap, "removal map", false, from (job));
    }
}

void RenderPlan::reads (const juce::File& file, const std::string& role, bool isState)
{
    if (file != juce::File())
        readFiles.push_back ({ file, role + " " + quoted (file), isState });
}

void RenderPlan::writes (const juce::File& file, const std::string& role, bool isState, const juce::File& from)
{
    if (file == juce::File())
        return;
    const auto source = from == juce::File() ? std::string() : " (from " + quoted (from) + ")";
    writtenFiles.push_back ({ file, role + " " + quoted (file) + source, isState });
}

void RenderPlan::refuseClashes() const
{
    std::vector<std::string> readKeys, writtenKeys;
    // Keys stay parallel to readFiles: readKeys[r] belongs to readFiles[r].
    for (const auto& use : readFiles)
        readKeys.push_back (FileIdentity::key (use.file));

    for (size_t w = 0; w < writtenFiles.size(); ++w)
    {
        const auto& written = writtenFiles[w];
        const auto key = FileIdentity::key (written.file);

        for (size_t r = 0; r < readFiles.size(); ++r)
        {
            // Only a state written over a state is let through; a saved state that names an audio
            // input is still refused.
            const bool savesStateOverItself = written.isState && readFiles[r].isState;
            if (readKeys[r] == key && ! savesStateOverItself)
                throw RenderError (refusal + written.description + " would overwrite the " + readFiles[r].description
                                   + nothingWritten);
        }

        // writtenKeys holds only the files before this one, so no file is compared with itself,
        // each pair is tested once and the message names the earlier file first.
        for (size_t other = 0; other < writtenKeys.size(); ++other)
            if (writtenKeys[other] == key)
                throw RenderError (refusal + writtenFiles[other].description + " and the " + written.description
                                   + " would both write the same file" + nothingWritten);
        writtenKeys.push_back (key);
    }
}

} // namespace vel
