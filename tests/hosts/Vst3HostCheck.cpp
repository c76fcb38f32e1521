// veltrane-vst3-host: loads the built VST3 bundle through the framework's own
// VST3 hosting, the way a host application does, and checks what a host sees,
// its own bypass included.
//
//   veltrane-vst3-host BUNDLE INPUT.wav REFERENCE.wav
//
// BUNDLE --search takes the bundle a host finds in the standard VST3 folders
// (~/.vst3, /usr/lib/vst3, /usr/local/lib/vst3), as installed.
//
// REFERENCE is the renderer's output of INPUT at default settings with
// --keep-latency, which is what a host receives. Exit 0 when every check holds.

#include <iostream>

#include <juce_audio_processors/juce_audio_processors.h>

#include "AudioComparison.h"
#include "AudioFiles.h"
#include "effect/ParameterIds.h"

namespace
{
using namespace vel::hosts;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr float maxError = 1.0e-6f;
constexpr int numChannels = 2;
constexpr int latencySettleMs = 300;

const std::vector<juce::String> expectedIds { vel::ParamIds::fftSize, vel::ParamIds::threshold, vel::ParamIds::amount,
    vel::ParamIds::maxReduction, vel::ParamIds::focus, vel::ParamIds::attack, vel::ParamIds::release,
    vel::ParamIds::deHarsh, vel::ParamIds::oddBias, vel::ParamIds::brightTrim, vel::ParamIds::mode,
    vel::ParamIds::soloRemoved, vel::ParamIds::mix, vel::ParamIds::outputGain, vel::ParamIds::bypass };

struct Checks
{
    int failures = 0;

    void expect (bool ok, const juce::String& what)
    {
        std::cout << (ok ? "ok    " : "FAIL  ") << what << '\n';
        failures += ok ? 0 : 1;
    }
};

juce::String findInstalledBundle (juce::VST3PluginFormat& format)
{
    const auto folders = format.getDefaultLocationsToSearch();
    for (const auto& path : format.searchPathsForPlugins (folders, true, false))
        if (juce::File (path).getFileName() == "Veltranefx.vst3")
        {
            std::cout << "found " << path << '\n';
            return path;
        }

    std::cout << "FAIL  no Veltranefx.vst3 in " << folders.toString() << '\n';
    return {};
}

std::unique_ptr<juce::AudioPluginInstance> load (juce::VST3PluginFormat& format, const juce::String& bundle, Checks& checks)
{
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, bundle);
    checks.expect (types.size() == 1, "the scan finds one plug-in in the bundle (found " + juce::String (types.size()) + ")");
    if (types.isEmpty())
        return nullptr;

    const auto& d = *types[0];
    checks.expect (d.name == "Veltranefx" && d.manufacturerName == "Veltrane",
                   "scanned as \"" + d.name + "\" by \"" + d.manufacturerName + "\"");
    checks.expect (d.numInputChannels == numChannels && d.numOutputChannels == numChannels && ! d.isInstrument,
                   "a stereo effect");

    juce::String error;
    auto instance = format.createInstanceFromDescription (d, sampleRate, blockSize, error);
    checks.expect (instance != nullptr, "instantiated " + error);
    return instance;
}

/** A VST3 host knows a parameter by a number: the plug-in's wrapper derives
    it from the parameter ID's hash, so the IDs stay stable across versions. */
juce::String vst3IdFor (const juce::String& id)
{
    return juce::String (id.hashCode() & 0x7fffffff);
}

juce::AudioProcessorParameter* parameter (juce::AudioPluginInstance& p, const juce::String& id)
{
    for (auto* param : p.getParameters())
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (param); hosted != nullptr && hosted->getParameterID() == vst3IdFor (id))
            return param;
    return nullptr;
}

void checkParameters (juce::AudioPluginInstance& p, Checks& checks)
{
    const auto params = p.getParameters();
    juce::StringArray ids;
    for (auto* param : params)
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (param))
            ids.add (hosted->getParameterID());

    std::cout << "      host sees " << params.size() << " parameters: " << ids.joinIntoString (" ") << '\n';
    bool inOrder = ids.size() >= static_cast<int> (expectedIds.size());
    for (size_t i = 0; inOrder && i < expectedIds.size(); ++i)
        inOrder = ids[static_cast<int> (i)] == vst3IdFor (expectedIds[i]);
    checks.expect (inOrder, "the fifteen parameters come first, in layout order");
    // Beyond them the plug-in's wrapper adds only its own bypass and program-change parameters.
    checks.expect (params.size() <= static_cast<int> (expectedIds.size()) + 2, "no further parameters");
}

void runBlocks (juce::AudioPluginInstance& p, int numBlocks)
{
    juce::AudioBuffer<float> buffer (numChannels, blockSize);
    juce::MidiBuffer midi;
    for (int i = 0; i < numBlocks; ++i)
    {
        buffer.clear();
        p.processBlock (buffer, midi);
    }
}

void checkLatencies (juce::AudioPluginInstance& p, Checks& checks)
{
    auto* fft = parameter (p, vel::ParamIds::fftSize);
    if (fft == nullptr)
        return checks.expect (false, "an fft parameter");

    const int sizes[] = { 2048, 4096, 8192 };
    p.prepareToPlay (sampleRate, blockSize);
    for (int i = 0; i < 3; ++i)
    {
        fft->setValueNotifyingHost (static_cast<float> (i) / 2.0f);
        runBlocks (p, 2);
        // The plug-in announces a new latency asynchronously, on the message thread.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (latencySettleMs);
        checks.expect (p.getLatencySamples() == sizes[i],
                       "latency " + juce::String (p.getLatencySamples()) + " at FFT size " + juce::String (sizes[i]));
    }
    p.releaseResources();
}

/** Runs input through the instance in blocks; channels from numInputs on are
    output only and start each block holding junk, as a host may leave them. */
juce::AudioBuffer<float> process (juce::AudioPluginInstance& p, const juce::AudioBuffer<float>& input,
                                  int numInputs = numChannels, float junk = 0.0f)
{
    juce::AudioBuffer<float> output (input);
    juce::AudioBuffer<float> block (numChannels, blockSize);
    juce::MidiBuffer midi;
    p.prepareToPlay (sampleRate, blockSize);
    for (int start = 0; start < output.getNumSamples(); start += blockSize)
    {
        const int n = std::min (blockSize, output.getNumSamples() - start);
        block.setSize (numChannels, n, false, false, true);
        for (int c = 0; c < numChannels; ++c)
            if (c < numInputs)
                block.copyFrom (c, 0, output, c, start, n);
            else
                juce::FloatVectorOperations::fill (block.getWritePointer (c), junk, n);
        p.processBlock (block, midi);
        for (int c = 0; c < numChannels; ++c)
            output.copyFrom (c, start, block, c, 0, n);
    }
    p.releaseResources();
    return output;
}

void checkProcessing (juce::AudioPluginInstance& p, const juce::File& inputFile, const juce::File& referenceFile, Checks& checks)
{
    const auto input = AudioFiles::read (inputFile);
    const auto reference = AudioFiles::read (referenceFile);
    const auto output = process (p, input.buffer);
    const auto r = AudioComparison::compare (reference.buffer, output, 0, 0);
    checks.expect (r.comparedSamples == input.buffer.getNumSamples() && r.referenceRmsDb > -60.0 && r.maxAbsError <= maxError,
                   "output equals the renderer's: max error " + juce::String (r.maxAbsError) + ", error energy "
                       + juce::String (r.errorDb, 1) + " dB over " + juce::String (r.comparedSamples) + " samples");
}

/** The host's own bypass (the parameter the VST3 wrapper adds): the output is
    the input delayed by exactly the latency the plug-in reports, unchanged,
    so the host's latency compensation keeps the track in time. */
void checkHostBypass (juce::AudioPluginInstance& p, const juce::File& inputFile, Checks& checks)
{
    auto* bypass = p.getBypassParameter();
    if (bypass == nullptr)
        return checks.expect (false, "the wrapper offers the host a bypass parameter");

    const auto input = AudioFiles::read (inputFile);
    bypass->setValueNotifyingHost (1.0f);
    const auto output = process (p, input.buffer);
    bypass->setValueNotifyingHost (0.0f);

    const int latency = p.getLatencySamples();
    const auto r = AudioComparison::compare (input.buffer, output, latency, 0);
    checks.expect (latency > 0 && r.referenceRmsDb > -60.0 && r.maxAbsError == 0.0f
                       && r.comparedSamples == input.buffer.getNumSamples() - latency,
                   "bypassed by the host: the input delayed by the reported " + juce::String (latency)
                       + " samples, max error " + juce::String (r.maxAbsError));
}

/** A mono track into a stereo bus (one input, two outputs): both sides are
    the mono input processed, exactly as a stereo input carrying it on both
    sides gives, whatever the second channel held. */
void checkMonoInStereoOut (juce::VST3PluginFormat& format, const juce::String& bundle, const juce::File& inputFile,
                           Checks& checks)
{
    Checks quiet;
    auto monoIn = load (format, bundle, quiet);
    auto stereoIn = load (format, bundle, quiet);
    if (monoIn == nullptr || stereoIn == nullptr)
        return checks.expect (false, "two more instances");

    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::mono());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    const bool accepted = monoIn->setBusesLayout (layout);

    auto input = AudioFiles::read (inputFile).buffer;
    input.copyFrom (1, 0, input, 0, 0, input.getNumSamples()); // the mono signal on both sides
    const auto expected = process (*stereoIn, input);
    const auto output = process (*monoIn, input, 1, 0.9f);

    const auto r = AudioComparison::compare (expected, output, 0, 0); // every channel
    checks.expect (accepted && monoIn->getTotalNumInputChannels() == 1 && r.referenceRmsDb > -60.0 && r.maxAbsError == 0.0f,
                   "mono in, stereo out: equals the stereo run of the mono signal, max error " + juce::String (r.maxAbsError));
}

void checkStateRestore (juce::VST3PluginFormat& format, juce::AudioPluginInstance& p, const juce::String& bundle, Checks& checks)
{
    // A non-default setting of every kind: a choice, a float, a switch.
    const std::pair<const char*, float> changes[] = { { vel::ParamIds::fftSize, 1.0f },
                                                      { vel::ParamIds::threshold, 0.25f },
                                                      { vel::ParamIds::soloRemoved, 1.0f } };
    for (const auto& [id, value] : changes)
        if (auto* param = parameter (p, id))
            param->setValueNotifyingHost (value);

    juce::MemoryBlock state;
    p.getStateInformation (state);

    Checks quiet;
    auto restored = load (format, bundle, quiet);
    if (restored == nullptr)
        return checks.expect (false, "a second instance");
    restored->setStateInformation (state.getData(), static_cast<int> (state.getSize()));

    bool same = true;
    for (const auto& id : expectedIds)
    {
        const auto* a = parameter (p, id);
        const auto* b = parameter (*restored, id);
        same = same && a != nullptr && b != nullptr && std::abs (a->getValue() - b->getValue()) < 1.0e-6f;
    }
    const auto* fft = parameter (*restored, vel::ParamIds::fftSize);
    checks.expect (same && fft != nullptr && fft->getValue() == 1.0f && state.getSize() > 0,
                   "a saved state (" + juce::String (state.getSize()) + " bytes) restores every parameter in a new instance");
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 4)
    {
        std::cerr << "usage: veltrane-vst3-host BUNDLE INPUT.wav REFERENCE.wav\n";
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI framework;
    juce::VST3PluginFormat format;
    Checks checks;
    const juce::String argument (argv[1]);
    const auto bundle = argument == "--search" ? findInstalledBundle (format) : argument;
    const auto cwd = juce::File::getCurrentWorkingDirectory();

    auto plugin = load (format, bundle, checks);
    if (plugin == nullptr)
        return 1;

    checks.expect (plugin->getName() == "Veltranefx", "instance named " + plugin->getName());
    checkParameters (*plugin, checks);
    checkLatencies (*plugin, checks);

    plugin = load (format, bundle, checks); // fresh, at default settings
    checkProcessing (*plugin, cwd.getChildFile (argv[2]), cwd.getChildFile (argv[3]), checks);
    checkHostBypass (*plugin, cwd.getChildFile (argv[2]), checks);
    checkMonoInStereoOut (format, bundle, cwd.getChildFile (argv[2]), checks);
    checkStateRestore (format, *plugin, bundle, checks);

    std::cout << (checks.failures == 0 ? "PASS\n" : "FAIL\n");
    return checks.failures == 0 ? 0 : 1;
}
