#pragma once

#include <vector>

#include "effect/DryDelayLine.h"
#include "effect/GainReductionMeter.h"
#include "effect/OutputMixer.h"
#include "effect/ParameterValues.h"
#include "engine/SpectralEngine.h"

namespace vel
{

/** The whole effect around the engine, with no framework: parameter values in,
    float buffers processed in place. Reads the values once per block into
    EngineSettings, routes L/R or M/S through the two lanes, delays the dry
    path by the FFT size, applies Dry/Wet, Solo Removed, Bypass, output gain
    and the soft clipper, or the host's bypass (the input delayed by the
    latency), and keeps the gain-reduction meter. Every format adapter (the
    framework's processor, the native LV2 plug-in, the renderer) drives this. */
class EffectProcessor
{
public:
    static constexpr int maxChannels = 2;

    EffectProcessor();

    /** Allocates everything for every offered FFT size and for blocks of up
        to maxBlockSize samples, then starts at the FFT size the values name.
        Not on the audio thread. */
    void prepare (double sampleRate, int maxBlockSize, const ParameterValues& values);

    /** Stops processing until the next prepare; keeps the memory. */
    void release() noexcept;
    bool isPrepared() const noexcept { return prepared; }

    /** Processes numSamples samples in place. channels holds numOutputChannels
        pointers (1 or 2); the first numInputChannels of them (1 or 2) hold the
        input, the rest are output only and are never read. A mono input feeds
        both sides. Allocates nothing, for any block size and any change of
        FFT size: a block longer than the prepared size is processed in pieces
        of that size. Unprepared or empty blocks are left as they came. */
    void process (const ParameterValues& values, float* const* channels, int numInputChannels,
                  int numOutputChannels, int numSamples, bool hostBypassed) noexcept;

    /** The FFT size in use: the latency to report. Read after process to see
        a change. */
    int latencySamples() const noexcept { return currentFftSize; }

    float gainReductionDb() const noexcept { return meter.valueDb(); }

    SpectralEngine& engine() noexcept { return spectralEngine; }
    const SpectralEngine& engine() const noexcept { return spectralEngine; }

    static float softClip (float x) noexcept;

private:
    /** The pointers of one block's sides: a mono input feeds both, a mono
        output takes the right side's result. */
    struct Sides
    {
        float* leftInput;
        float* rightInput;
        float* leftOutput;
        float* rightOutput;
    };

    struct BlockSettings
    {
        bool midSide;
        MixMode mixMode;
        float wetFraction;
        float outputFactor;
    };

    void applyFftSize (const ParameterValues& values) noexcept;
    void processPiece (const Sides& sides, int numSamples, const BlockSettings& block) noexcept;
    static Sides offset (const Sides& sides, int position) noexcept;

    SpectralEngine spectralEngine;
    GainReductionMeter meter;
    bool prepared = false;
    int currentFftSize = 0;
    int maxPieceSize = 0;

    std::vector<float> midInput, sideInput, lane0Output, lane1Output, wetLeft, wetRight, dryLeft, dryRight;
    DryDelayLine dryDelayLeft, dryDelayRight;
};

} // namespace vel
