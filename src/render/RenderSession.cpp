#include "render/RenderSession.h"

#include <cstdio>
#include <iostream>
#include <unistd.h>

#include "core/PluginProcessor.h"
#include "engine/cpu/CpuKernels.h"
#include "render/AtomicFileWrite.h"
#include "render/AudioFileInput.h"
#include "render/AudioFileOutput.h"
#include "render/BatchPlan.h"
#include "render/DemoSignal.h"
#include "render/EditorScreenshot.h"
#include "render/OfflineRenderer.h"
#include "render/ProcessorSetup.h"
#include "render/RemovalMap.h"
#include "render/RemovalMapPainter.h"
#include "render/RenderError.h"
#include "render/RenderOptions.h"

namespace vel
{
namespace
{
constexpr const char* errorPrefix = "veltranefx-render: ";
constexpr const char* demoName = "demo signal";

juce::File fileFromArgument (const std::string& path)
{
    return path.empty() ? juce::File() : juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (path));
}

class MeterFile
{
public:
    explicit MeterFile (const std::string& path)
    {
        if (path.empty())
            return;

        const auto file = fileFromArgument (path);
        stream = std::make_unique<juce::FileOutputStream> (file);
        if (! stream->openedOk() || ! stream->setPosition (0) || ! stream->truncate().wasOk())
            throw RenderError ("cannot write meter file '" + file.getFullPathName().toStdString() + "'");
    }

    juce::OutputStream* get() const noexcept { return stream.get(); }

private:
    std::unique_ptr<juce::FileOutputStream> stream;
};

/** The material of one render, whatever it comes from. */
struct Material
{
    juce::AudioSource& source;
    int numChannels;
    double sampleRate;
    juce::int64 length;
    juce::String name;
};

/** Renders the material into the job's output (and map), then prints one summary line. */
void renderMaterial (PluginProcessor& processor, const RenderOptions& options, const Material& material,
                     const RenderJob& job, const juce::String& label)
{
    AudioFileOutput output (job.output, material.sampleRate, material.numChannels);
    MeterFile meter (options.meterPath);

    OfflineRenderer renderer (processor, options.blockSize, options.keepLatency);
    renderer.setMeterStream (meter.get());
    renderer.setShowProgress (! options.quiet && isatty (STDERR_FILENO) != 0);
    renderer.setPrerollSeconds (options.prerollSeconds);
    renderer.setProgressLabel (label);

    std::unique_ptr<RemovalMap> map;
    if (job.removalMap != juce::File())
    {
        map = std::make_unique<RemovalMap> (RemovalMapPainter::makeMap (material.length, material.sampleRate));
        renderer.setRemovalMap (map.get());
    }

    const auto summary = renderer.render (material.source, material.numChannels, material.sampleRate, material.length, output);
    output.commit();

    if (map != nullptr)
    {
        const RemovalMapPainter::Caption caption { material.name,
                                                   ProcessorSetup::programNameOrCustom (processor, fileFromArgument (options.statePath)),
                                                   summary.fftSize, ProcessorSetup::isMidSide (processor) };
        AtomicFileWrite::replaceWithPng (job.removalMap, RemovalMapPainter::paint (*map, caption), "removal map");
    }

    std::cerr << (label.isEmpty() ? juce::String() : label + ": ") << "rendered " << summary.describe() << std::endl;
}

void renderFile (PluginProcessor& processor, const RenderOptions& options, const RenderJob& job, const juce::String& label)
{
    AudioFileInput input (job.input);
    juce::AudioFormatReaderSource source (&input.getReader(), false);
    renderMaterial (processor, options,
                    { source, input.getNumChannels(), input.getSampleRate(), input.getLengthInSamples(), job.input.getFileName() },
                    job, label);
}

void renderDemo (PluginProcessor& processor, const RenderOptions& options)
{
    auto demo = DemoSignal::generate();
    juce::MemoryAudioSource source (demo, false);
    const RenderJob job { {}, fileFromArgument (options.demoOutputPath), fileFromArgument (options.removalMapPath) };
    renderMaterial (processor, options, { source, demo.getNumChannels(), DemoSignal::sampleRate, demo.getNumSamples(), demoName },
                    job, {});
}
} // namespace

int RenderSession::run (const RenderOptions& options)
{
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

void RenderSession::configure (PluginProcessor& processor, const RenderOptions& options)
{
    if (! options.statePath.empty())
        ProcessorSetup::loadState (processor, fileFromArgument (options.statePath));
    if (! options.preset.empty())
        ProcessorSetup::selectPreset (processor, options.preset);
    for (const auto& [id, value] : options.parameterSettings)
        ProcessorSetup::setParameter (processor, id, value);
}

int RenderSession::execute (const RenderOptions& options)
{
    // Configured before anything is rendered, so that a bad option stops the run at once.
    PluginProcessor processor;
    configure (processor, options);

    if (options.listPresets)
        std::cout << ProcessorSetup::listPresets (processor);
    if (options.printParams)
        std::cout << ProcessorSetup::printParameters (processor);
    std::cout.flush();

    int exitCode = exitOk;
    if (options.rendersBatch())
        exitCode = renderBatch (options);
    else if (options.rendersFile())
    {
        const RenderJob job { fileFromArgument (options.inputPath), fileFromArgument (options.outputPath),
                              fileFromArgument (options.removalMapPath) };
        BatchPlan::refuseOverwrites ({ job });
        renderFile (processor, options, job, {});
    }
    else if (options.rendersDemo())
        renderDemo (processor, options);

    if (! options.saveStatePath.empty())
        ProcessorSetup::saveState (processor, fileFromArgument (options.saveStatePath));
    if (! options.screenshotPath.empty())
        EditorScreenshot::save (processor, fileFromArgument (options.screenshotPath));
    return exitCode;
}

int RenderSession::renderBatch (const RenderOptions& options)
{
    std::vector<juce::File> inputs;
    for (const auto& path : options.batchInputs)
        inputs.push_back (fileFromArgument (path));

    const auto folder = fileFromArgument (options.outputDir);
    const auto jobs = BatchPlan::intoFolder (inputs, folder, options.removalMaps);
    if (! folder.isDirectory() && ! folder.createDirectory())
        throw RenderError ("cannot make output folder '" + folder.getFullPathName().toStdString() + "'");

    int failed = 0;
    for (size_t i = 0; i < jobs.size(); ++i)
    {
        const auto label = "[" + juce::String (i + 1) + "/" + juce::String (jobs.size()) + "] " + jobs[i].input.getFileName();
        try
        {
            // A fresh processor per file: each file renders exactly as it would on its own.
            PluginProcessor processor;
            configure (processor, options);
            renderFile (processor, options, jobs[i], label);
        }
        catch (const RenderError& error)
        {
            std::cerr << errorPrefix << error.what() << std::endl;
            ++failed;
        }
    }

    std::cerr << "rendered " << jobs.size() - static_cast<size_t> (failed) << " of " << jobs.size() << " files into '"
              << folder.getFullPathName() << "'" << (failed > 0 ? ", " + juce::String (failed) + " failed" : juce::String())
              << std::endl;
    return failed > 0 ? exitBadInput : exitOk;
}

} // namespace vel
