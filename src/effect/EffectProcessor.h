#pragma once

#include <atomic>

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
        FFT size. Unprepared or empty blocks are left as they came. */
    void process (const ParameterValues& values, float* const* channels, int numInputChannels,
                  int numOutputChannels, int numSamples, bool hostBypassed) noexcept;

    /** The FFT size in use: the latency to report. Read after process to see
        a change. */
    int latencySamples() const noexcept { return currentFftSize; }

    float gainReductionDb() const noexcept { return meterDb.load(); }

    SpectralEngine& engine() noexcept;
    const SpectralEngine& engine() const noexcept;

    static float softClip (float x) noexcept;

private:
    // Filled in by the implementation.
    bool prepared = false;
    int currentFftSize = 0;
    std::atomic<float> meterDb { 0.0f };
};

} // namespace vel
