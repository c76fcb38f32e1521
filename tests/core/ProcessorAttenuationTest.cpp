/*
 * Measures what the processor takes out of a signal, over whole two-second renders at each FFT
 * size. One test adds the normal output to the Solo Removed output and expects the input back; the
 * other compares the level of a steady tone before and after. Output lags input by one FFT length,
 * so both shift their reading by that much before comparing.
 */
#include <gtest/gtest.h>

#include "effect/ParameterIds.h"
#include "core/ProcessorRun.h"

namespace vel::test
{
namespace
{
constexpr int twoSeconds = 96000;

/** Renders the signal with the given extra switches on a processor whose
    engine cuts hard: de-harsh, bright trim and the default threshold. */
juce::AudioBuffer<float> render (const juce::AudioBuffer<float>& input, int fftChoice, int mode, bool soloRemoved, int blockSize)
{
    // A new processor for each render, so the normal and the solo run start from the same state
    // and their outputs can be added.
    PluginProcessor processor;
    setParameter (processor, ParamIds::fftSize, static_cast<float> (fftChoice));
    setParameter (processor, ParamIds::mode, static_cast<float> (mode));
    setParameter (processor, ParamIds::deHarsh, 100.0f);
    setParameter (processor, ParamIds::brightTrim, 6.0f);
    setParameter (processor, ParamIds::mix, 100.0f);
    setParameter (processor, ParamIds::soloRemoved, soloRemoved ? 1.0f : 0.0f);
    return runThrough (processor, input, blockSize);
}

TEST (SoloRemoved, WetPlusRemovedRebuildsTheDelayedInput)
{
    struct Case { int fftChoice, fftSize, mode, blockSize; };
    // The block size 333 does not divide 4096, so FFT frames there do not line up with block ends.
    const Case cases[] = { { 0, 2048, 0, 512 }, { 1, 4096, 1, 333 }, { 2, 8192, 0, 1024 } };
    const auto input = harmonicRichSignal (twoSeconds);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "FFT " << c.fftSize << ", mode " << c.mode);
        const auto wet = render (input, c.fftChoice, c.mode, false, c.blockSize);
        const auto removed = render (input, c.fftChoice, c.mode, true, c.blockSize);

        for (int ch = 0; ch < 2; ++ch)
        {
            // The last fftSize input samples never reach the output within the render, so they are
            // left out: at 2048, 96000 - 2048 = 93952 samples are compared.
            const int n = twoSeconds - c.fftSize;
            std::vector<float> residual (static_cast<size_t> (n)), taken (static_cast<size_t> (n));
            for (int i = 0; i < n; ++i)
            {
                const float dry = input.getSample (ch, i);
                const float out = wet.getSample (ch, i + c.fftSize);
                const float gone = removed.getSample (ch, i + c.fftSize);
                residual[static_cast<size_t> (i)] = out + gone - dry;
                taken[static_cast<size_t> (i)] = gone;
            }

            const double inputRms = rms (input.getReadPointer (ch), n);
            const double nullDepthDb = toDb (rms (residual.data(), n) / inputRms);
            const double removedDb = toDb (rms (taken.data(), n) / inputRms);
            EXPECT_LT (nullDepthDb, -100.0) << "channel " << ch;
            // Guards the check above, which an effect that passes everything and removes nothing
            // would also meet.
            EXPECT_GT (removedDb, -20.0) << "channel " << ch << ": the effect must take something away";
        }
    }
}

/** Amplitude of the 3 kHz component over a stretch, by correlation. */
double toneAmplitude (const float* x, int n)
{
    // Correlating with both sine and cosine makes the result independent of phase, so the delayed
    // output and the input can start anywhere in a cycle. The stretch should hold whole cycles: at
    // 48000 Hz one takes 16 samples, and 24000 samples hold 1500.
    double s = 0.0, c = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double w = 2.0 * juce::MathConstants<double>::pi * 3000.0 * i / runSampleRate;
        s += static_cast<double> (x[i]) * std::sin (w);
        c += static_cast<double> (x[i]) * std::cos (w);
    }
    return 2.0 * std::sqrt (s * s + c * c) / n;
}

TEST (ResonanceCut, AToneFarAboveTheEnvelopeLosesMaxReduction)
{
    // Threshold 0 dB: only what stands above the envelope is cut, by
    // 0.6 x excess capped at 12 dB. A 3 kHz tone 40 dB over white noise
    // takes the full cap.
    struct Case { int fftChoice, fftSize; };
    const Case cases[] = { { 0, 2048 }, { 1, 4096 }, { 2, 8192 } };
    juce::AudioBuffer<float> input (2, twoSeconds);
    juce::Random random (3);
    for (int i = 0; i < twoSeconds; ++i)
    {
        const float tone = 0.3f * static_cast<float> (std::sin (2.0 * juce::MathConstants<double>::pi * 3000.0 * i / runSampleRate));
        for (int ch = 0; ch < 2; ++ch)
            input.setSample (ch, i, tone + 0.01f * (random.nextFloat() * 2.0f - 1.0f));
    }

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "FFT " << c.fftSize);
        PluginProcessor processor;
        setParameter (processor, ParamIds::fftSize, static_cast<float> (c.fftChoice));
        // Amount and Max Reduction stay at their defaults of 60 and 12, so the cap is reached from
        // an excess of 20 dB, as 0.6 x 20 = 12.
        setParameter (processor, ParamIds::threshold, 0.0f);
        setParameter (processor, ParamIds::deHarsh, 0.0f);
        const auto output = runThrough (processor, input, 512);

        constexpr int measured = 24000; // the last half second, settled
        // Places the stretch so that its delayed copy ends with the output: at FFT 2048 it starts
        // at input sample 69952 and output sample 72000, and 72000 + 24000 = 96000.
        const int inStart = twoSeconds - c.fftSize - measured;
        const double cutDb = toDb (toneAmplitude (output.getReadPointer (0) + inStart + c.fftSize, measured)
                                   / toneAmplitude (input.getReadPointer (0) + inStart, measured));
        // The margin of 1 dB leaves room for the noise and for a cut that is not quite even across
        // the tone's bins.
        EXPECT_NEAR (cutDb, -12.0, 1.0);
        EXPECT_GT (processor.getGainReductionDb(), 0.0f);
    }
}

} // namespace
} // namespace vel::test
