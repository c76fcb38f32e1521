#include "core/PluginProcessor.h"

#include <algorithm>
#include <cmath>

#include "core/FactoryPresets.h"
#include "core/ParameterAnnouncer.h"
#include "effect/ParameterIds.h"
#include "core/ParameterLayout.h"
#include "core/ProcessorState.h"
#include "editor/PluginEditor.h"
#include "engine/FloatVector.h"

namespace vel
{
namespace
{
/** The soft clipper for a float or for four at once (FloatVector::Float4),
    without branches: above +1 it is 1 + (x - 1) / (1 + 0.5 (x - 1)), below -1
    (x + 1) / (1 + 0.5 (-1 - x)) - 1. The knee's quotient is formed once, from
    the numerator and denominator of the side x lies on. */
template <typename Value>
[[gnu::always_inline]] inline Value softClipOf (Value x) noexcept
{
    const auto isAbove = x > 1.0f;
    const Value numerator = isAbove ? x - 1.0f : x + 1.0f;
    const Value denominator = isAbove ? 1.0f + 0.5f * (x - 1.0f) : 1.0f + 0.5f * (-1.0f - x);
    const Value quotient = numerator / denominator;
    return isAbove ? 1.0f + quotient : (x < -1.0f ? quotient - 1.0f : x);
}

/** output[i] = softClip (mix (dry[i], wet[i]) × outputFactor), four samples at
    a time; mix takes floats or FloatVector::Float4 alike. */
template <typename Mix>
void mixInto (float* output, const float* dry, const float* wet, int count, float outputFactor, Mix mix) noexcept
{
    using namespace FloatVector;
    int i = 0;
    const Float4 kneeAt = broadcast<Float4> (1.0f);
    for (; i + sseWidth <= count; i += sseWidth)
    {
        const Float4 y = mix (load<Float4> (dry + i), load<Float4> (wet + i)) * outputFactor;
        // Samples within ±1 pass unchanged, which spares the clipper's
        // division in all but the loudest passages.
        const auto outside = (y > kneeAt) | (y < -kneeAt);
        const bool anyOutside = (outside[0] | outside[1] | outside[2] | outside[3]) != 0;
        store (output + i, anyOutside ? softClipOf (y) : y);
    }
    for (; i < count; ++i)
        output[i] = softClipOf (mix (dry[i], wet[i]) * outputFactor);
}
} // namespace
namespace
{
constexpr float switchOnAt = 0.5f;
constexpr float percentToFraction = 0.01f;
constexpr float dbToGainExponent = 0.05f;
constexpr int midSideMode = 1;

float dbToGain (float db) noexcept { return std::pow (10.0f, db * dbToGainExponent); }

// Far above any real signal (+120 dBFS), yet far below where a frame's
// transform would overflow into NaN.
constexpr float maxInputMagnitude = 1.0e6f;

/** A NaN or infinity must never reach the lanes' overlap-add or smoothing
    state, where it would stay for good; absurdly large samples are held
    where the transforms stay finite. */
/** Non-finite input becomes 0, the rest is held within ±maxInputMagnitude;
    for a float or four at once. x - x is 0 exactly when x is finite. */
template <typename Value>
[[gnu::always_inline]] inline Value sanitised (Value x) noexcept
{
    const Value held = x < -maxInputMagnitude ? -maxInputMagnitude : (maxInputMagnitude < x ? maxInputMagnitude : x);
    return x - x == 0.0f ? held : 0.0f;
}

void sanitiseInput (float* samples, int numSamples) noexcept
{
    using namespace FloatVector;
    int i = 0;
    for (; i + sseWidth <= numSamples; i += sseWidth)
        store (samples + i, sanitised (load<Float4> (samples + i)));
    for (; i < numSamples; ++i)
        samples[i] = sanitised (samples[i]);
}
} // namespace

//==============================================================================
void PluginProcessor::DelayLine::reset (int length)
{
    samples.assign (static_cast<size_t> (std::max (length, 1)), 0.0f);
    writePosition = 0;
}

void PluginProcessor::DelayLine::process (const float* input, float* delayed, int count) noexcept
{
    // In runs up to the wrap point: each run reads the stored samples out and
    // writes the new ones in with plain block copies.
    const int length = static_cast<int> (samples.size());
    int done = 0;
    while (done < count)
    {
        const int run = std::min (count - done, length - writePosition);
        float* slots = samples.data() + writePosition;
        std::copy_n (slots, run, delayed + done);
        std::copy_n (input + done, run, slots);
        done += run;
        writePosition += run;
        if (writePosition >= length)
            writePosition = 0;
    }
}

void PluginProcessor::mixChannel (float* output, const float* dry, const float* wet, int count, MixMode mode,
                                  float wetFraction, float outputFactor) noexcept
{
    switch (mode)
    {
        case MixMode::dry:
            mixInto (output, dry, wet, count, outputFactor, [] (auto d, auto) { return d; });
            break;
        case MixMode::removed:
            mixInto (output, dry, wet, count, outputFactor, [] (auto d, auto w) { return d - w; });
            break;
        case MixMode::blend:
            mixInto (output, dry, wet, count, outputFactor, [wetFraction] (auto d, auto w) { return d + (w - d) * wetFraction; });
            break;
        case MixMode::delayedInput:
            std::copy_n (dry, count, output);
            break;
    }
}

//==============================================================================
PluginProcessor::PluginProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "Params", createParameterLayout())
{
    auto pointer = [this] (const char* id) { return parameters.getRawParameterValue (id); };
    params.fft = pointer (ParamIds::fftSize);
    params.threshold = pointer (ParamIds::threshold);
    params.amount = pointer (ParamIds::amount);
    params.maxReduction = pointer (ParamIds::maxReduction);
    params.focus = pointer (ParamIds::focus);
    params.attack = pointer (ParamIds::attack);
    params.release = pointer (ParamIds::release);
    params.deHarsh = pointer (ParamIds::deHarsh);
    params.oddBias = pointer (ParamIds::oddBias);
    params.brightTrim = pointer (ParamIds::brightTrim);
    params.mode = pointer (ParamIds::mode);
    params.soloRemoved = pointer (ParamIds::soloRemoved);
    params.mix = pointer (ParamIds::mix);
    params.outputGain = pointer (ParamIds::outputGain);
    params.bypass = pointer (ParamIds::bypass);
}

PluginProcessor::~PluginProcessor() = default;

juce::AudioProcessorValueTreeState::ParameterLayout PluginProcessor::createParameterLayout()
{
    return ParameterLayout::create();
}

const juce::String PluginProcessor::getName() const
{
    return JucePlugin_Name;
}

//==============================================================================
bool PluginProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    auto isMonoOrStereo = [] (const juce::AudioChannelSet& set) {
        return ! set.isDisabled() && ! set.isDiscreteLayout() && (set.size() == 1 || set.size() == 2);
    };
    return isMonoOrStereo (layouts.getMainInputChannelSet()) && isMonoOrStereo (layouts.getMainOutputChannelSet());
}

int PluginProcessor::fftSizeFromParameter() const noexcept
{
    return ParameterLayout::fftSizeForChoice (params.fft->load());
}

EngineSettings PluginProcessor::readEngineSettings (int fftSize) const noexcept
{
    EngineSettings s;
    s.fftSize = fftSize;
    s.thresholdDb = params.threshold->load();
    s.amount = params.amount->load() * percentToFraction;
    s.maxReductionDb = params.maxReduction->load();
    s.focus = params.focus->load() * percentToFraction;
    s.attackMs = params.attack->load();
    s.releaseMs = params.release->load();
    s.deHarsh = params.deHarsh->load() * percentToFraction;
    s.oddBias = params.oddBias->load() * percentToFraction;
    s.brightTrimDb = params.brightTrim->load();
    return s;
}

void PluginProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    isPrepared = true;
    currentFftSize = fftSizeFromParameter();

    engine.sampleRate = static_cast<float> (sampleRate);
    engine.prepare (readEngineSettings (currentFftSize));
    engine.displayReady.exchange (true);

    if (getLatencySamples() != currentFftSize)
        setLatencySamples (currentFftSize);

    const auto maxBlock = static_cast<size_t> (std::max (maximumExpectedSamplesPerBlock, 1));
    for (auto* v : { &midInput, &sideInput, &lane0Output, &lane1Output, &wetLeft, &wetRight, &dryLeft, &dryRight })
        v->assign (maxBlock, 0.0f);

    dryDelayLeft.reset (currentFftSize);
    dryDelayRight.reset (currentFftSize);

    ParameterAnnouncer::announceToLv2Host (*this);
}

void PluginProcessor::releaseResources()
{
    isPrepared = false;
}

void PluginProcessor::ensureWorkingCapacity (int numSamples)
{
    // Only a block larger than announced allocates.
    const auto n = static_cast<size_t> (numSamples);
    for (auto* v : { &midInput, &sideInput, &lane0Output, &lane1Output, &wetLeft, &wetRight, &dryLeft, &dryRight })
        if (v->size() < n)
            v->resize (n, 0.0f);
}

void PluginProcessor::applyFftSizeChange (int fftSize)
{
    if (fftSize == currentFftSize)
        return;

    currentFftSize = fftSize;
    dryDelayLeft.reset (fftSize);
    dryDelayRight.reset (fftSize);

    if (getLatencySamples() != fftSize)
        setLatencySamples (fftSize);
}

void PluginProcessor::configureEngine (int fftSize)
{
    const auto settings = readEngineSettings (fftSize);
    engine.settings = settings;

    if (engine.fftSize == settings.fftSize && engine.fftSize != 0)
        engine.setTimes (settings.attackMs, settings.releaseMs);
    else
        engine.prepare (settings);
}

float PluginProcessor::softClip (float x) noexcept
{
    return softClipOf (x);
}

void PluginProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    processAudio (buffer, false);
}

void PluginProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // The framework's default passes the input through undelayed, which would
    // move the track by the latency the host compensates for.
    processAudio (buffer, true);
}

PluginProcessor::MixMode PluginProcessor::mixModeFromParameters() const noexcept
{
    if (params.bypass->load() >= switchOnAt)
        return MixMode::dry;
    return params.soloRemoved->load() >= switchOnAt ? MixMode::removed : MixMode::blend;
}

void PluginProcessor::processAudio (juce::AudioBuffer<float>& buffer, bool hostBypassed)
{
    juce::ScopedNoDenormals noDenormals;

    const int n = buffer.getNumSamples();
    if (n <= 0 || ! isPrepared || buffer.getNumChannels() < 1)
        return;

    ensureWorkingCapacity (n);

    const int fftSize = fftSizeFromParameter();
    applyFftSizeChange (fftSize);
    configureEngine (fftSize);

    float* left = buffer.getWritePointer (0);
    float* right = buffer.getNumChannels() > 1 ? buffer.getWritePointer (1) : left;
    sanitiseInput (left, n);
    if (right != left)
        sanitiseInput (right, n);

    const bool midSide = static_cast<int> (params.mode->load()) == midSideMode;
    const float* lane0Input = left;
    const float* lane1Input = right;
    if (midSide)
    {
        for (int i = 0; i < n; ++i)
        {
            const auto idx = static_cast<size_t> (i);
            midInput[idx] = (left[i] + right[i]) * 0.5f;
            sideInput[idx] = (left[i] - right[i]) * 0.5f;
        }
        lane0Input = midInput.data();
        lane1Input = sideInput.data();
    }

    engine.getLane (0).process (lane0Input, lane0Output.data(), n);
    engine.getLane (1).process (lane1Input, lane1Output.data(), n);

    // In L/R mode the lane outputs are the wet signals as they stand.
    const float* wetL = lane0Output.data();
    const float* wetR = lane1Output.data();
    if (midSide)
    {
        for (size_t i = 0; i < static_cast<size_t> (n); ++i)
        {
            wetLeft[i] = lane0Output[i] + lane1Output[i];
            wetRight[i] = lane0Output[i] - lane1Output[i];
        }
        wetL = wetLeft.data();
        wetR = wetRight.data();
    }

    const float mix = params.mix->load() * percentToFraction;
    const float outputFactor = dbToGain (params.outputGain->load());

    // Both delay lines read their input before either channel is overwritten;
    // with one channel the right side's result remains, as the mix writes it last.
    dryDelayLeft.process (left, dryLeft.data(), n);
    dryDelayRight.process (right, dryRight.data(), n);

    const MixMode mode = hostBypassed ? MixMode::delayedInput : mixModeFromParameters();
    mixChannel (left, dryLeft.data(), wetL, n, mode, mix, outputFactor);
    mixChannel (right, dryRight.data(), wetR, n, mode, mix, outputFactor);

    updateGainReductionMeter();
}

void PluginProcessor::updateGainReductionMeter() noexcept
{
    // The mean needs only the gains: those are copied out under the lock (a
    // fifth of the record) and the lock is released at once.
    int numPoints = 0;
    engine.tryVisitSnapshot ([this, &numPoints] (const SpectrumSnapshot& published) {
        numPoints = std::clamp (published.numPoints, 0, SpectrumSnapshot::maxPoints);
        std::copy_n (published.gainDb.begin(), numPoints, meterGainsDb.begin());
    });

    float sum = 0.0f;
    int count = 0;
    for (int i = 0; i < numPoints; ++i)
    {
        // Adding +0 for a point without attenuation leaves the sum exactly as
        // it is, and a select does not mispredict as a branch would.
        const float attenuation = -meterGainsDb[static_cast<size_t> (i)];
        const bool attenuated = attenuation > 0.0f;
        sum += attenuated ? attenuation : 0.0f;
        count += attenuated ? 1 : 0;
    }

    if (count > 0)
        gainReductionDb.exchange (sum / static_cast<float> (count));
}

//==============================================================================
juce::AudioProcessorEditor* PluginProcessor::createEditor()
{
    return new PluginEditor (*this);
}

//==============================================================================
int PluginProcessor::getNumPrograms()
{
    return FactoryPresets::count + userPresets.getNumChildren();
}

int PluginProcessor::getCurrentProgram()
{
    return currentProgram;
}

void PluginProcessor::setCurrentProgram (int index)
{
    if (index < FactoryPresets::count)
    {
        applyFactoryPreset (index);
        return;
    }

    auto preset = userPresets.getChild (index - FactoryPresets::count);
    if (! preset.isValid())
        return;

    // The preset becomes the live tree itself, so later knob moves are saved with it.
    if (preset.hasType (parameters.state.getType()))
        parameters.replaceState (preset);

    currentProgram = index;
}

const juce::String PluginProcessor::getProgramName (int index)
{
    if (index < FactoryPresets::count)
        return index >= 0 ? FactoryPresets::names()[index] : juce::String();

    return getUserPresetName (index - FactoryPresets::count);
}

void PluginProcessor::changeProgramName (int index, const juce::String& newName)
{
    if (index < FactoryPresets::count || newName.isEmpty())
        return;

    auto preset = userPresets.getChild (index - FactoryPresets::count);
    if (preset.isValid())
        preset.setProperty ("name", newName, nullptr);
}

juce::StringArray PluginProcessor::getFactoryPresetNames() const
{
    return FactoryPresets::names();
}

juce::String PluginProcessor::getUserPresetName (int index) const
{
    if (index < 0 || index >= userPresets.getNumChildren())
        return {};
    return userPresets.getChild (index).getProperty ("name").toString();
}

void PluginProcessor::applyFactoryPreset (int index)
{
    auto state = parameters.copyState();
    FactoryPresets::writeInto (index, state);
    parameters.replaceState (state);
    currentProgram = index;
}

//==============================================================================
void PluginProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    destData.reset();
    const auto xml = ProcessorState::build (parameters, userPresets, currentProgram).createXml();
    if (xml != nullptr)
        copyXmlToBinary (*xml, destData);
}

void PluginProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto root = ProcessorState::parse (data, sizeInBytes);
    if (! root.isValid())
        return;

    for (const auto& child : root)
    {
        if (child.hasType (parameters.state.getType()))
        {
            ProcessorState::sanitiseParameterTree (child);
            parameters.replaceState (child);
        }
        else if (child.hasType (ProcessorState::presetsType))
        {
            userPresets = child.createCopy();
            // Sanitised now, since selecting one later makes it the live tree.
            for (const auto& preset : userPresets)
                if (preset.hasType (parameters.state.getType()))
                    ProcessorState::sanitiseParameterTree (preset);
        }
    }

    currentProgram = ProcessorState::programNumber (root);
    ParameterAnnouncer::announceToLv2Host (*this);
}

} // namespace vel

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new vel::PluginProcessor();
}
