#include "engine/StftLane.h"

#include "engine/EngineSettings.h"
#include "engine/VectorMath.h"
#include "engine/cpu/CpuKernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vel
{
namespace
{
constexpr float twoPi = 6.2831855f;
static_assert (EngineSettings::hopsPerFrame == 4, "StftLane::olaGain is the overlap-add gain of a quarter-frame hop");
} // namespace

void StftLane::prepare (int newFftSize, float newSampleRate, FrameGainProcessor* newGainStage)
{
    fftSize = newFftSize;
    halfSize = newFftSize / 2;
    hopSize = EngineSettings::hopSizeFor (newFftSize);
    sampleRate = newSampleRate;
    gainStage = newGainStage;

    fft.prepare (fftSize);

    const auto n = static_cast<size_t> (fftSize);
    const auto numBins = static_cast<size_t> (halfSize + 1);
    const auto hop = static_cast<size_t> (hopSize);

    // Periodic Hann: window[0] = 0, window[N/2] = 1, no closing zero.
    window.resize (n);
    synthesisWindow.resize (n);
    const float step = twoPi / static_cast<float> (fftSize);
    const float synthesisScale = olaGain / static_cast<float> (fftSize);
    for (size_t i = 0; i < n; ++i)
    {
        window[i] = (1.0f - std::cos (static_cast<float> (i) * step)) * 0.5f;
        synthesisWindow[i] = window[i] * synthesisScale;
    }

    analysisBuffer.assign (n, 0.0f);
    overlapAccumulator.assign (n, 0.0f);
    magnitudesDb.assign (numBins, -90.0f);
    gains.assign (numBins, 1.0f);
    outputFifo.assign (hop, 0.0f);

    reset();
}

void StftLane::reset() noexcept
{
    std::fill (analysisBuffer.begin(), analysisBuffer.end(), 0.0f);
    std::fill (overlapAccumulator.begin(), overlapAccumulator.end(), 0.0f);
    std::fill (outputFifo.begin(), outputFifo.end(), 0.0f);
    frameStart = 0;
    inputFill = 0;
    outputAvailable = 0;
    outputRead = 0;
}

void StftLane::process (const float* input, float* output, int numSamples) noexcept
{
    if (input == nullptr || output == nullptr || numSamples <= 0 || outputFifo.empty())
        return;

    // Work in runs that end at a frame boundary. Within a run every sample is
    // delivered before it is accepted, exactly as a sample-by-sample loop would;
    // input and output may therefore alias.
    int done = 0;
    while (done < numSamples)
    {
        const int run = std::min (numSamples - done, hopSize - inputFill);
        acceptInput (input + done, run); // reads input before output overwrites it
        deliverOutput (output + done, run);
        done += run;

        if (inputFill == hopSize)
        {
            // The quarter just filled replaced the oldest one: the frame now starts one quarter on.
            frameStart = (frameStart + hopSize) % fftSize;
            inputFill = 0;
            processFrame();
        }
    }
}

void StftLane::deliverOutput (float* output, int count) noexcept
{
    const int fromFifo = std::clamp (outputAvailable - outputRead, 0, count);
    std::memcpy (output, outputFifo.data() + outputRead, sizeof (float) * static_cast<size_t> (fromFifo));
    std::fill (output + fromFifo, output + count, 0.0f);
    outputRead += fromFifo;

    if (outputRead >= outputAvailable)
        outputRead = outputAvailable = 0;
}

void StftLane::acceptInput (const float* input, int count) noexcept
{
    // Into the slot of the oldest quarter, which no frame needs any more.
    std::memcpy (analysisBuffer.data() + frameStart + inputFill, input, sizeof (float) * static_cast<size_t> (count));
    inputFill += count;
}

void StftLane::processFrame() noexcept
{
    // The frame's samples in order: from frameStart to the end of the ring, then from its start.
    const int firstPart = fftSize - frameStart;
    const CpuKernels& kernels = CpuKernels::active();
    kernels.multiply (analysisBuffer.data() + frameStart, window.data(), fft.timeData(), firstPart);
    kernels.multiply (analysisBuffer.data(), window.data() + firstPart, fft.timeData() + firstPart, frameStart);

    fft.forward();
    measureLevels();

    if (gainStage != nullptr)
        gainStage->computeGains (magnitudesDb.data(), gains.data(), halfSize + 1);

    applyGains();
    fft.inverse();
    overlapAdd();
}

void StftLane::measureLevels() noexcept
{
    VectorMath::levelsDb (fft.spectrumData(), magnitudesDb.data(), halfSize + 1);
}

void StftLane::applyGains() noexcept
{
    auto* spectrum = fft.spectrumData();
    // std::complex<float> is laid out as two floats, real part first.
    CpuKernels::active().scaleBins (reinterpret_cast<float*> (spectrum), gains.data(), halfSize + 1);

    // A real signal's DC and Nyquist bins are real.
    spectrum[0].imag (0.0f);
    spectrum[halfSize].imag (0.0f);
}

void StftLane::overlapAdd() noexcept
{
    // The accumulator is a ring aligned with the analysis one: frame sample i
    // adds into slot (frameStart + i) mod fftSize. Its first quarter is then
    // complete; it goes out and its slots are cleared to become the last quarter.
    const int firstPart = fftSize - frameStart;
    float* acc = overlapAccumulator.data();
    const float* inverse = fft.timeData();
    const CpuKernels& kernels = CpuKernels::active();
    kernels.multiplyAdd (inverse, synthesisWindow.data(), acc + frameStart, firstPart);
    kernels.multiplyAdd (inverse + firstPart, synthesisWindow.data() + firstPart, acc, frameStart);

    float* finished = acc + frameStart;
    std::memcpy (outputFifo.data(), finished, sizeof (float) * static_cast<size_t> (hopSize));
    std::fill (finished, finished + hopSize, 0.0f);
    outputAvailable = hopSize;
    outputRead = 0;
}

} // namespace vel
