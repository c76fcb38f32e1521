#pragma once

#include <vector>

#include "engine/FrameGainProcessor.h"
#include "engine/RealFft.h"

namespace vel
{

/** One channel's short-time Fourier pipeline: periodic Hann frames of fftSize
    samples advancing by a quarter frame, one gain per bin from the gain stage,
    weighted overlap-add. Output lags input by exactly fftSize samples, for any
    block sizes. */
class StftLane
{
public:
    static constexpr float olaGain = 2.0f / 3.0f; // 1 / (sum of squared Hann windows at EngineSettings::hopSizeFor)

    StftLane() = default;

    /** Sizes every buffer, picks the transform and resets. Allocates only for
        a frame longer than any prepared before: buffers keep their room. */
    void prepare (int fftSize, float sampleRate, FrameGainProcessor* gainStage);

    /** Clears the signal history and the FIFO counters. */
    void reset() noexcept;

    void process (const float* input, float* output, int numSamples) noexcept;

    int getFftSize() const noexcept { return fftSize; }
    int getHopSize() const noexcept { return hopSize; }
    int getNumBins() const noexcept { return halfSize + 1; }
    const std::vector<float>& getWindow() const noexcept { return window; }
    const std::vector<float>& getMagnitudesDb() const noexcept { return magnitudesDb; }

private:
    void deliverOutput (float* output, int count) noexcept;
    void acceptInput (const float* input, int count) noexcept;
    void processFrame() noexcept;
    void measureLevels() noexcept;
    void applyGains() noexcept;
    void overlapAdd() noexcept;

    int fftSize = 4096;
    int halfSize = 2048;
    int hopSize = 1024;
    float sampleRate = 48000.0f;
    FrameGainProcessor* gainStage = nullptr;

    RealFft fft;
    std::vector<float> window;
    std::vector<float> synthesisWindow; // window × olaGain / N: folds the inverse's 1/N in
    std::vector<float> analysisBuffer;     // a ring of the last fftSize input samples
    std::vector<float> overlapAccumulator; // a ring aligned with it
    std::vector<float> magnitudesDb;
    std::vector<float> gains;
    std::vector<float> outputFifo;
    int frameStart = 0; // ring index of the oldest sample of the current frame, a multiple of hopSize
    int inputFill = 0;  // samples of the next quarter written so far, from frameStart on
    int outputAvailable = 0;
    int outputRead = 0;
};

} // namespace vel
