/*
 * Turns input files into render jobs and checks the jobs for clashes before rendering starts.
 * intoFolder() names the outputs and passes its jobs to refuseOverwrites(), which callers can also
 * use on jobs of their own. Comparisons go through identity(), which reduces a path to a text key,
 * so two spellings of one existing file compare equal.
 */
#include "render/BatchPlan.h"

#include <filesystem>
#include <map>
#include <sys/stat.h>

#include "render/RenderError.h"

namespace vel
{
namespace
{
std::string quoted (const juce::File& file) { return "'" + file.getFullPathName().toStdString() + "'"; }

std::vector<juce::File> outputsOf (const RenderJob& job)
{
    if (job.removalMap == juce::File())
        return { job.output };
    return { job.output, job.removalMap };
}
} // namespace

std::string BatchPlan::identity (const juce::File& file)
{
    // An existing file is known by its device and inode, which also catches
    // links and other names of it; a file yet to be written by its resolved path.
    const auto path = file.getFullPathName().toStdString();
    struct stat status {};
    if (::stat (path.c_str(), &status) == 0)
        return "inode " + std::to_string (status.st_dev) + ":" + std::to_string (status.st_ino);

    std::error_code error;
    // weakly_canonical resolves the part of the path that exists and tidies the rest, so a new
    // file in a linked folder gets the same key by either route. On an error the plain path
    // serves.
    const auto resolved = std::filesystem::weakly_canonical (path, error);
    return "path " + (error ? path : resolved.string());
}

std::vector<RenderJob> BatchPlan::intoFolder (const std::vector<juce::File>& inputs, const juce::File& outputFolder,
                                              bool withMaps)
{
    std::vector<RenderJob> jobs;
    for (const auto& input : inputs)
    {
        // Dropping the extension can merge names: take.aif and take.flac both become take.wav,
        // which the check below refuses.
        const auto name = input.getFileNameWithoutExtension();
        jobs.push_back ({ input, outputFolder.getChildFile (name + audioExtension),
                          withMaps ? outputFolder.getChildFile (name + mapExtension) : juce::File() });
    }
    refuseOverwrites (jobs);
    return jobs;
}

void BatchPlan::refuseOverwrites (const std::vector<RenderJob>& jobs)
{
    // The inputs are gathered first, since an early job's output may be a later job's input.
    std::map<std::string, juce::File> inputs;
    for (const auto& job : jobs)
        inputs.emplace (identity (job.input), job.input);

    std::map<std::string, const RenderJob*> writers;
    for (const auto& job : jobs)
        for (const auto& output : outputsOf (job))
        {
            const auto key = identity (output);
            if (const auto input = inputs.find (key); input != inputs.end())
                throw RenderError ("refusing to render: output " + quoted (output) + " would overwrite the input "
                                   + quoted (input->second) + "; nothing was written");

            // emplace keeps the earlier entry, so writer names the first job to claim this key.
            if (const auto [writer, isNew] = writers.emplace (key, &job); ! isNew)
                throw RenderError ("refusing to render: inputs " + quoted (writer->second->input) + " and "
                                   + quoted (job.input) + " would both write " + quoted (output)
                                   + "; nothing was written");
        }
}

} // namespace vel
