#include "effect/EffectProcessor.h"

#include <algorithm>
#include <cmath>

#include "effect/InputSanitiser.h"
#include "effect/ScopedFlushDenormals.h"
#include "engine/cpu/SoftClip.h"

namespace vel
{
namespace
{
constexpr float dbToGainExponent = 0.05f;

float dbToGain (float db) noexcept { return std::pow (10.0f, db * dbToGainExponent); }

MixMode mixModeFor (const ParameterValues& values, bool hostBypassed) noexcept
{
    if (hostBypassed)
        return MixMode::delayedInput;
    if (values.isOn (ParameterTable::bypass))
        return MixMode::dry;
    return values.isOn (ParameterTable::soloRemoved) ? MixMode::removed : MixMode::blend;
}
} // namespace

EffectProcessor::EffectProcessor() = default;

float EffectProcessor::softClip (float x) noexcept
{
    return softClipOf (x);
}

void EffectProcessor::prepare (double sampleRate, int maxBlockSize, const ParameterValues& values)
{
    prepared = true;
    currentFftSize = values.fftSize();

    spectralEngine.sampleRate = static_cast<float> (sampleRate);
    spectralEngine.prepare (values.engineSettings());
    spectralEngine.display.ready.exchange (true);

    maxPieceSize = std::max (maxBlockSize, 1);
    for (auto* v : { &midInput, &sideInput, &lane0Output, &lane1Output, &wetLeft, &wetRight, &dryLeft, &dryRight })
        v->assign (static_cast<size_t> (maxPieceSize), 0.0f);

    for (auto* line : { &dryDelayLeft, &dryDelayRight })
    {
        line->reserve (EngineSettings::largestOfferedFftSize);
        line->reset (currentFftSize);
    }
}

void EffectProcessor::release() noexcept
{
    prepared = false;
}

void EffectProcessor::applyFftSize (const ParameterValues& values) noexcept
{
    const auto settings = values.engineSettings();
    if (settings.fftSize != currentFftSize)
    {
        // The dry path restarts with the lanes: silence for the new frame length.
        currentFftSize = settings.fftSize;
        dryDelayLeft.reset (currentFftSize);
        dryDelayRight.reset (currentFftSize);
    }

    spectralEngine.settings = settings;
    if (spectralEngine.fftSize == settings.fftSize && spectralEngine.fftSize != 0)
        spectralEngine.setTimes (settings.attackMs, settings.releaseMs);
    else
        spectralEngine.prepare (settings);
}

void EffectProcessor::process (const ParameterValues& values, float* const* channels, int numInputChannels,
                               int numOutputChannels, int numSamples, bool hostBypassed) noexcept
{
    const ScopedFlushDenormals flushDenormals;

    const int numOutputs = std::min (numOutputChannels, maxChannels);
    const int numInputs = std::min (numInputChannels, numOutputs);
    if (numSamples <= 0 || ! prepared || channels == nullptr || numInputs < 1)
        return;

    applyFftSize (values);

    const BlockSettings block { values[ParameterTable::mode] >= 0.5f, mixModeFor (values, hostBypassed),
                                values.wetFraction(), dbToGain (values[ParameterTable::outputGain]) };
    const Sides sides { channels[0], channels[numInputs - 1], channels[0], channels[numOutputs - 1] };

    // Everything downstream is sample-sequential and the settings hold for
    // the whole block, so pieces give exactly the output of one long run.
    for (int done = 0; done < numSamples; done += maxPieceSize)
        processPiece (offset (sides, done), std::min (maxPieceSize, numSamples - done), block);

    meter.update (spectralEngine);
}

EffectProcessor::Sides EffectProcessor::offset (const Sides& sides, int position) noexcept
{
    return { sides.leftInput + position, sides.rightInput + position, sides.leftOutput + position,
             sides.rightOutput + position };
}

void EffectProcessor::processPiece (const Sides& sides, int n, const BlockSettings& block) noexcept
{
    float* left = sides.leftInput;
    float* right = sides.rightInput;
    InputSanitiser::sanitise (left, n);
    if (right != left)
        InputSanitiser::sanitise (right, n);

    const float* lane0Input = left;
    const float* lane1Input = right;
    if (block.midSide)
    {
        for (size_t i = 0; i < static_cast<size_t> (n); ++i)
        {
            midInput[i] = (left[i] + right[i]) * 0.5f;
            sideInput[i] = (left[i] - right[i]) * 0.5f;
        }
        lane0Input = midInput.data();
        lane1Input = sideInput.data();
    }

    spectralEngine.getLane (0).process (lane0Input, lane0Output.data(), n);
    spectralEngine.getLane (1).process (lane1Input, lane1Output.data(), n);

    // In L/R mode the lane outputs are the wet signals as they stand.
    const float* wetL = lane0Output.data();
    const float* wetR = lane1Output.data();
    if (block.midSide)
    {
        for (size_t i = 0; i < static_cast<size_t> (n); ++i)
        {
            wetLeft[i] = lane0Output[i] + lane1Output[i];
            wetRight[i] = lane0Output[i] - lane1Output[i];
        }
        wetL = wetLeft.data();
        wetR = wetRight.data();
    }

    // Both delay lines read their input before either side's output is
    // written; with one output channel the right side's result remains, as
    // it is written last.
    dryDelayLeft.process (left, dryLeft.data(), n);
    dryDelayRight.process (right, dryRight.data(), n);

    OutputMixer::mix (sides.leftOutput, dryLeft.data(), wetL, n, block.mixMode, block.wetFraction, block.outputFactor);
    OutputMixer::mix (sides.rightOutput, dryRight.data(), wetR, n, block.mixMode, block.wetFraction, block.outputFactor);
}

} // namespace vel
