#include "render/RenderSession.h"

#include <cstdio>
#include <iostream>
#include <unistd.h>

#include "core/PluginProcessor.h"
#include "render/AudioFileInput.h"
#include "render/AudioFileOutput.h"
#include "render/DemoSignal.h"
#include "render/EditorScreenshot.h"
#include "render/OfflineRenderer.h"
#include "render/ProcessorSetup.h"
#include "render/RenderError.h"
#include "render/RenderOptions.h"

namespace vel
{
namespace
{
juce::File fileFromArgument (const std::string& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (path));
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

void renderSource (PluginProcessor& processor, const RenderOptions& options, juce::AudioSource& source,
                   int numChannels, double sampleRate, juce::int64 length, const std::string& outputPath)
{
    AudioFileOutput output (fileFromArgument (outputPath), sampleRate, numChannels);
    MeterFile meter (options.meterPath);

    OfflineRenderer renderer (processor, options.blockSize, options.keepLatency);
    renderer.setMeterStream (meter.get());
    renderer.setShowProgress (! options.quiet && isatty (STDERR_FILENO) != 0);
    renderer.setPrerollSeconds (options.prerollSeconds);

    const auto summary = renderer.render (source, numChannels, sampleRate, length, output);
    output.commit();
    std::cerr << "rendered " << summary.describe() << std::endl;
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
        std::cout << "veltranefx-render " << JucePlugin_VersionString << std::endl;
        return exitOk;
    }

    try
    {
        execute (options);
        return exitOk;
    }
    catch (const RenderError& error)
    {
        std::cerr << "veltranefx-render: " << error.what() << std::endl;
        return exitBadInput;
    }
}

void RenderSession::execute (const RenderOptions& options)
{
    PluginProcessor processor;

    if (! options.statePath.empty())
        ProcessorSetup::loadState (processor, fileFromArgument (options.statePath));
    if (! options.preset.empty())
        ProcessorSetup::selectPreset (processor, options.preset);
    for (const auto& [id, value] : options.parameterSettings)
        ProcessorSetup::setParameter (processor, id, value);

    if (options.listPresets)
        std::cout << ProcessorSetup::listPresets (processor);
    if (options.printParams)
        std::cout << ProcessorSetup::printParameters (processor);
    std::cout.flush();

    if (options.rendersFile())
    {
        AudioFileInput input (fileFromArgument (options.inputPath));
        juce::AudioFormatReaderSource source (&input.getReader(), false);
        renderSource (processor, options, source, input.getNumChannels(), input.getSampleRate(),
                      input.getLengthInSamples(), options.outputPath);
    }
    else if (options.rendersDemo())
    {
        auto demo = DemoSignal::generate();
        const auto length = demo.getNumSamples();
        const auto channels = demo.getNumChannels();
        juce::MemoryAudioSource source (demo, false);
        renderSource (processor, options, source, channels, DemoSignal::sampleRate, length, options.demoOutputPath);
    }

    if (! options.saveStatePath.empty())
        ProcessorSetup::saveState (processor, fileFromArgument (options.saveStatePath));
    if (! options.screenshotPath.empty())
        EditorScreenshot::save (processor, fileFromArgument (options.screenshotPath));
}

} // namespace vel
