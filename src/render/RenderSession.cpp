/*
 * Carries a run from parsed options to its exit code. run() answers help and version requests
 * itself and otherwise calls execute(), turning a RenderError into a message and exitBadInput.
 * execute() builds the plan, configures a processor and renders a single job, or leaves a batch to
 * renderBatch(). Both go through renderJob(), which opens the material, and renderMaterial(),
 * which renders it. Finished files wait in a StagedFiles list until commitAll() moves them to
 * their targets, and a render is reported only after that.
 */
#include "render/RenderSession.h"

#include <iostream>
#include <memory>
#include <unistd.h>
#include <vector>

#include "core/PluginProcessor.h"
#include "engine/cpu/CpuKernels.h"
#include "render/AudioFileInput.h"
#include "render/AudioFileOutput.h"
#include "render/DemoSignal.h"
#include "render/EditorScreenshot.h"
#include "render/OfflineRenderer.h"
#include "render/ProcessorSetup.h"
#include "render/RemovalMap.h"
#include "render/RemovalMapPainter.h"
#include "render/RenderError.h"
#include "render/RenderOptions.h"
#include "render/RenderPlan.h"
#include "render/ReplacementFile.h"

namespace vel
{
namespace
{
constexpr const char* errorPrefix = "veltranefx-render: ";
constexpr const char* demoName = "demo signal";

/** Files written but not yet in place: committed together once everything is
    written, so that a failure leaves every target as it was. */
using StagedFiles = std::vector<std::unique_ptr<ReplacementFile>>;

// No stream into a staged file may be left by now, as commit() closes the descriptor it writes to.
void commitAll (StagedFiles& files)
{
    for (auto& file : files)
        file->commit();
    files.clear();
}

/** The material of one render, whatever it comes from. */
struct Material
{
    juce::AudioSource& source;
    int numChannels;
    double sampleRate;
    juce::int64 length;
    juce::String name;
};

/** What one render needs beyond its material. */
struct Render
{
    PluginProcessor& processor;
    const RenderOptions& options;
    const RenderPlan& plan;
    const RenderJob& job;
    juce::String label;
};

/** Renders the material into the job's output, the meter file and the map,
    adds them to staged, and returns the line that reports the render. */
juce::String renderMaterial (const Render& render, const Material& material, StagedFiles& staged)
{
    const auto& options = render.options;
    AudioFileOutput output (render.job.output, material.sampleRate, material.numChannels);

    // Declared before the stream, so that an exception destroys the stream first and then the file
    // it writes into.
    std::unique_ptr<ReplacementFile> meterFile;
    std::unique_ptr<juce::OutputStream> meter;
    if (render.plan.getMeterFile() != juce::File())
    {
        meterFile = std::make_unique<ReplacementFile> (render.plan.getMeterFile(), "meter file");
        meter = meterFile->createStream();
    }

    OfflineRenderer renderer (render.processor, options.blockSize, options.keepLatency);
    renderer.setMeterStream (meter.get());
    // Progress is shown only when stderr is a terminal, so a log redirected to a file stays free
    // of it even without the quiet option.
    renderer.setShowProgress (! options.quiet && isatty (STDERR_FILENO) != 0);
    renderer.setPrerollSeconds (options.prerollSeconds);
    renderer.setProgressLabel (render.label);

    std::unique_ptr<RemovalMap> map;
    if (render.job.removalMap != juce::File())
    {
        map = std::make_unique<RemovalMap> (RemovalMapPainter::makeMap (material.length, material.sampleRate));
        renderer.setRemovalMap (map.get());
    }

    const auto summary = renderer.render (material.source, material.numChannels, material.sampleRate, material.length, output);
    staged.push_back (output.finish());

    if (meterFile != nullptr)
    {
        // The stream has to end before the file is staged, since commit() requires that none is
        // left.
        meter.reset();
        staged.push_back (std::move (meterFile));
    }

    if (map != nullptr)
    {
        // Built after the render because the FFT size comes from its summary.
        const RemovalMapPainter::Caption caption {
            material.name, ProcessorSetup::programNameOrCustom (render.processor, render.plan.getStateFile()),
            summary.fftSize, ProcessorSetup::isMidSide (render.processor)
        };
        staged.push_back (ReplacementFile::holdingPng (render.job.removalMap, RemovalMapPainter::paint (*map, caption),
                                                       "removal map"));
    }

    // A single render has an empty label and reports "rendered ..."; in a batch the line reads
    // like "[2/5] take.wav: rendered ...".
    return (render.label.isEmpty() ? juce::String() : render.label + ": ") + "rendered " + summary.describe();
}

juce::String renderJob (const Render& render, StagedFiles& staged)
{
    // The plan gives the demo job no input, so a default File here stands for the demo signal.
    if (render.job.input == juce::File())
    {
        auto demo = DemoSignal::generate();
        // With false the source refers to demo instead of copying it, so demo must live until
        // renderMaterial() returns.
        juce::MemoryAudioSource source (demo, false);
        return renderMaterial (render, { source, demo.getNumChannels(), DemoSignal::sampleRate, demo.getNumSamples(), demoName },
                               staged);
    }

    AudioFileInput input (render.job.input);
    // With false the source does not delete the reader, which belongs to input.
    juce::AudioFormatReaderSource source (&input.getReader(), false);
    return renderMaterial (render,
                           { source, input.getNumChannels(), input.getSampleRate(), input.getLengthInSamples(),
                             render.job.input.getFileName() },
                           staged);
}
} // namespace

int RenderSession::run (const RenderOptions& options)
{
    // Help wins when both help and version are asked for, and neither builds a plan.
    if (options.showHelp)
    {
        std::cout << RenderOptions::usage();
        return exitOk;
    }

    if (options.showVersion)
    {
        std::cout << "veltranefx-render " << JucePlugin_VersionString << "\n"
                  << "kernels: " << CpuKernels::active().name << std::endl;
        return exitOk;
    }

    try
    {
        return execute (options);
    }
    catch (const RenderError& error)
    {
        std::cerr << errorPrefix << error.what() << std::endl;
        return exitBadInput;
    }
}

// The order matters: the state first, then the preset, then the --set values as given, so that a
// single setting has the last word over both.
void RenderSession::configure (PluginProcessor& processor, const RenderOptions& options, const RenderPlan& plan)
{
    if (plan.getStateFile() != juce::File())
        ProcessorSetup::loadState (processor, plan.getStateFile());
    if (! options.preset.empty())
        ProcessorSetup::selectPreset (processor, options.preset);
    for (const auto& [id, value] : options.parameterSettings)
        ProcessorSetup::setParameter (processor, id, value);
}

int RenderSession::execute (const RenderOptions& options)
{
    // Every file is checked before any is read or written.
    const RenderPlan plan (options);

    // Configured before anything is rendered, so that a bad option stops the run at once.
    PluginProcessor processor;
    // In a batch this processor renders no audio: it tries the options before the first file and
    // serves the listings, the saved state and the screenshot.
    configure (processor, options, plan);

    if (options.listPresets)
        std::cout << ProcessorSetup::listPresets (processor);
    if (options.printParams)
        std::cout << ProcessorSetup::printParameters (processor);
    std::cout.flush();

    int exitCode = exitOk;
    StagedFiles staged;
    juce::String report;
    // Without jobs, for example when only a listing is asked for, nothing is rendered and report
    // stays empty.
    if (options.rendersBatch())
        exitCode = renderBatch (options, plan);
    else if (! plan.getJobs().empty())
        report = renderJob ({ processor, options, plan, plan.getJobs().front(), {} }, staged);

    // Must follow the rendering: each batch job loads the --state file again, and --save-state may
    // name that same file. Inputs that failed in a batch do not prevent these writes; exitCode
    // still carries the failure.
    if (plan.getSaveStateFile() != juce::File())
        staged.push_back (ReplacementFile::holding (plan.getSaveStateFile(), ProcessorSetup::stateData (processor), "state"));
    if (plan.getScreenshotFile() != juce::File())
        staged.push_back (ReplacementFile::holdingPng (plan.getScreenshotFile(), EditorScreenshot::paint (processor), "screenshot"));
    commitAll (staged);

    // Only once every file is in place.
    if (report.isNotEmpty())
        std::cerr << report << std::endl;
    return exitCode;
}

int RenderSession::renderBatch (const RenderOptions& options, const RenderPlan& plan)
{
    const auto& folder = plan.getOutputFolder();
    // ReplacementFile refuses a target whose folder is absent. Thrown outside the loop, this error
    // ends the whole run instead of counting as one failed file.
    if (! folder.isDirectory() && ! folder.createDirectory())
        throw RenderError ("cannot make output folder '" + folder.getFullPathName().toStdString() + "'");

    const auto& jobs = plan.getJobs();
    int failed = 0;
    for (size_t i = 0; i < jobs.size(); ++i)
    {
        const auto label = "[" + juce::String (i + 1) + "/" + juce::String (jobs.size()) + "] " + jobs[i].input.getFileName();
        try
        {
            // A fresh processor per file: each file renders exactly as it would on its own.
            PluginProcessor processor;
            configure (processor, options, plan);
            // Staged and committed per file: outputs already finished stay in place when a later
            // input fails, and a failed render's temporaries go when staged is destroyed.
            StagedFiles staged;
            const auto report = renderJob ({ processor, options, plan, jobs[i], label }, staged);
            commitAll (staged);
            std::cerr << report << std::endl;
        }
        catch (const RenderError& error)
        {
            std::cerr << errorPrefix << error.what() << std::endl;
            ++failed;
        }
    }

    // With 5 jobs and 1 failure this prints "rendered 4 of 5 files into ..." and then ", 1
    // failed". A job fails at most once, so the unsigned subtraction cannot wrap.
    std::cerr << "rendered " << jobs.size() - static_cast<size_t> (failed) << " of " << jobs.size() << " files into '"
              << folder.getFullPathName() << "'" << (failed > 0 ? ", " + juce::String (failed) + " failed" : juce::String())
              << std::endl;
    // One failed file is enough for exitBadInput, even when the others were rendered.
    return failed > 0 ? exitBadInput : exitOk;
}

} // namespace vel
