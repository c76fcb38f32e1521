/*
 * Sends whole noise signals through EffectProcessor and compares the result, sample by sample,
 * with the input delayed by the effect's latency. A typical test builds a ParameterValues set,
 * passes it to prepare, then passes the same set to render, which calls process block by block,
 * and worstError returns the largest deviation. Paths that only delay, scale or clip the signal
 * must match exactly from sample 0. Paths that go through the transform get a small tolerance and
 * are compared after the bin gains have opened. The last test writes display records itself to
 * control what the gain reduction meter reads.
 */
#include <gtest/gtest.h>

#include <limits>

#include "effect/EffectRun.h"

namespace vel::test
{
namespace
{
// The FFT size of choice 1, which tests expect when they leave P::fftSize alone. Latency equals
// the FFT size, so a new default choice changes this number too.
constexpr int defaultLatency = 4096;
// One second at effectSampleRate. The 96000-sample inputs used with it leave another 48000 samples
// to compare.
constexpr int settledAfter = 48000; // the bin gains open from 0 over the first frames

using P = ParameterTable;

// Takes the set by value, so calls can be nested to change several parameters and the caller's own
// set stays as it was.
ParameterValues with (ParameterValues values, P::Index index, float value)
{
    values[index] = value;
    return values;
}

TEST (EffectProcessor, TransparentValuesGiveTheInputDelayedByTheFftSizeInBothModes)
{
    for (const float mode : { 0.0f, 1.0f })
    {
        EffectProcessor effect;
        const auto values = with (transparentValues(), P::mode, mode);
        // prepare gets the values as well, because the latency must already be right before the
        // first block is processed.
        effect.prepare (effectSampleRate, 480, values);
        EXPECT_EQ (effect.latencySamples(), defaultLatency);

        const auto input = noise (2, 48000 * 2, 3);
        const auto output = render (effect, values, input, 480);
        // The signal goes through a transform and back, so rounding rules out an exact match.
        for (size_t ch = 0; ch < 2; ++ch)
            EXPECT_LT (worstError (input[ch], output[ch], defaultLatency, settledAfter, identity), 1e-5f)
                << "mode " << mode << " channel " << ch;
    }
}

TEST (EffectProcessor, BypassGivesDelayedInputTimesGainSoftClipped)
{
    // 12 dB is a factor of about 3.98, so an input sample of 0.9 reaches about 3.58, well past the
    // knee at 1, and comes out near 2.13. The clipper is therefore really exercised.
    const auto values = with (with (ParameterValues(), P::bypass, 1.0f), P::outputGain, 12.0f);
    EffectProcessor effect;
    effect.prepare (effectSampleRate, 512, values);

    const auto input = noise (2, 20000, 4, 0.9f);
    const auto output = render (effect, values, input, 512);
    // Decibels times 0.05 is decibels / 20. The comparison below allows no error at all, so this
    // float expression has to round to the same factor the effect uses.
    const float factor = std::pow (10.0f, 12.0f * 0.05f);
    // Starting at sample 0 also covers the first 4096 outputs, for which worstError takes the dry
    // signal as 0: the effect must be silent until the delay line has filled.
    for (size_t ch = 0; ch < 2; ++ch)
        EXPECT_EQ (worstError (input[ch], output[ch], defaultLatency, 0,
                               [factor] (float dry) { return EffectProcessor::softClip (dry * factor); }),
                   0.0f);

    // The engine kept running underneath: the display feed has data.
    SpectrumSnapshot snapshot;
    EXPECT_TRUE (effect.engine().tryReadSnapshot (snapshot));
    EXPECT_GT (snapshot.numPoints, 0);
}

TEST (EffectProcessor, HostBypassGivesTheInputDelayedByTheLatencyUntouched)
{
    // Loud input and every setting that would change the signal: none of it
    // may act while the host bypasses the effect.
    for (const float fftChoice : { 0.0f, 1.0f, 2.0f })
    {
        auto values = with (with (ParameterValues(), P::fftSize, fftChoice), P::outputGain, 12.0f);
        // The bypass parameter alone would still apply the output gain and the soft clip, as the
        // test above shows. With both bypasses on, the host's must win.
        values = with (with (values, P::mode, 1.0f), P::bypass, 1.0f);
        EffectProcessor effect;
        effect.prepare (effectSampleRate, 512, values);

        // Samples beyond 1 make a stray soft clip visible: 1.5 would come out as 1.4. The length
        // of 30000 also exceeds the longest latency, 8192.
        const auto input = noise (2, 30000, 11, 1.5f);
        const auto output = render (effect, values, input, 512, true);
        const int latency = effect.latencySamples();
        // Choices 0, 1 and 2 give 2048, 4096 and 8192. The delay has to follow the FFT size even
        // while bypassed, or the host's latency compensation would be off.
        EXPECT_EQ (latency, 2048 << static_cast<int> (fftChoice));
        for (size_t ch = 0; ch < 2; ++ch)
            EXPECT_EQ (worstError (input[ch], output[ch], latency, 0, identity), 0.0f) << "fft choice " << fftChoice;

        SpectrumSnapshot snapshot; // the lanes ran underneath, so the display keeps moving
        EXPECT_TRUE (effect.engine().tryReadSnapshot (snapshot));
        EXPECT_GT (snapshot.numPoints, 0);
    }
}

TEST (EffectProcessor, SoloRemovedIsSilentWhenNothingIsRemovedAndIgnoresDryWet)
{
    // With all gains at 1 the removed part is zero. A mix of 30 % would add 70 % of the dry signal
    // if it were applied here, which the silence check would catch.
    const auto values = with (with (transparentValues(), P::soloRemoved, 1.0f), P::mix, 30.0f);
    EffectProcessor effect;
    effect.prepare (effectSampleRate, 512, values);

    const auto input = noise (2, 48000 * 2, 5);
    const auto output = render (effect, values, input, 512);
    // Until the gains have opened from 0, part of the signal still counts as removed, so silence
    // can be expected only from settledAfter on.
    for (size_t ch = 0; ch < 2; ++ch)
        EXPECT_LT (worstError (input[ch], output[ch], defaultLatency, settledAfter, [] (float) { return 0.0f; }), 1e-5f);
}

TEST (EffectProcessor, DryWetZeroPlaysOnlyTheDelayedDrySignal)
{
    // With no wet share in the output, the opening of the gains cannot show, so the match must be
    // exact from the first sample.
    const auto values = with (ParameterValues(), P::mix, 0.0f);
    EffectProcessor effect;
    effect.prepare (effectSampleRate, 256, values);
    const auto input = noise (2, 15000, 6);
    const auto output = render (effect, values, input, 256);
    for (size_t ch = 0; ch < 2; ++ch)
        EXPECT_EQ (worstError (input[ch], output[ch], defaultLatency, 0, identity), 0.0f);
}

TEST (SoftClip, IsContinuousWithSlopeOneAtTheKneesAndBoundedByThree)
{
    struct Case
    {
        float x, expected;
    };
    // Up to a magnitude of 1 the sample passes unchanged. Beyond that, the excess e = |x| - 1
    // becomes 1 + e / (1 + e / 2) with the sign kept: 2 gives 1 + 1 / 1.5, 3 gives 1 + 2 / 2 = 2,
    // and large values approach 3.
    const Case cases[] = { { 0.5f, 0.5f }, { 1.0f, 1.0f }, { -1.0f, -1.0f }, { 2.0f, 1.0f + 1.0f / 1.5f },
                           { -2.0f, -1.0f - 1.0f / 1.5f }, { 3.0f, 2.0f }, { 1000.0f, 1.0f + 999.0f / 500.5f } };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (EffectProcessor::softClip (c.x), c.expected) << c.x;

    // Just above the knee the quotient is about 1 / 1.0005 = 0.9995, inside the tolerance. A much
    // smaller step would be swamped by float rounding, which near 1 is about 1.2e-7.
    const float h = 1e-3f;
    EXPECT_NEAR ((EffectProcessor::softClip (1.0f + h) - EffectProcessor::softClip (1.0f)) / h, 1.0f, 2e-3f);
    // The bound is inclusive: for so large an input the curve rounds to 3 itself.
    EXPECT_LE (EffectProcessor::softClip (1e30f), 3.0f);
    EXPECT_GE (EffectProcessor::softClip (-1e30f), -3.0f);
}

TEST (EffectProcessor, FullScaleAtPlus24DbIsBentBelowThree)
{
    // 24 dB is a factor of about 15.8, so even a sample of 0.1 lands beyond the knee.
    const auto values = with (ParameterValues(), P::outputGain, 24.0f);
    EffectProcessor effect;
    effect.prepare (effectSampleRate, 512, values);
    const auto output = render (effect, values, noise (2, 12000, 7, 1.0f), 512);
    float peak = 0.0f;
    for (const float sample : output[0])
        peak = std::max (peak, std::abs (sample));
    // The upper bound shows that the clipper acts, the lower one that the gain was applied at all;
    // silence would pass the first check alone.
    EXPECT_LE (peak, 3.0f);
    EXPECT_GT (peak, 1.0f);
}

TEST (EffectProcessor, AMonoBufferRunsItsChannelThroughBothLanes)
{
    // Mid/Side of a mono signal has no side: still the delayed input.
    const auto input = noise (1, 48000 * 2, 8);
    for (const float mode : { 0.0f, 1.0f })
    {
        const auto values = with (transparentValues(), P::mode, mode);
        EffectProcessor effect;
        effect.prepare (effectSampleRate, 512, values);
        EXPECT_LT (worstError (input[0], render (effect, values, input, 512)[0], defaultLatency, settledAfter, identity), 1e-5f)
            << "mode " << mode;
    }
}

TEST (EffectProcessor, MonoInStereoOutEqualsTheMonoSignalOnBothInputsAndNeverReadsTheOutputOnlyChannel)
{
    // Whatever the host left in the output-only channel (noise, NaN, huge
    // values) must not reach the result: it equals the stereo run of the
    // mono signal duplicated, in both modes and with Solo Removed.
    const auto mono = noise (1, 30000, 21, 0.8f);
    // Reference input: the same signal on both channels, as the effect should see it when the host
    // supplies one input and two outputs.
    const Channels duplicated { mono[0], mono[0] };
    // 0.7 looks like ordinary audio, while NaN and 1e30 would spread through whatever arithmetic
    // touched them.
    const float junkValues[] = { 0.7f, std::numeric_limits<float>::quiet_NaN(), 1.0e30f };

    for (const float mode : { 0.0f, 1.0f })
        for (const float solo : { 0.0f, 1.0f })
        {
            const auto values = with (with (ParameterValues(), P::mode, mode), P::soloRemoved, solo);
            EffectProcessor stereo;
            stereo.prepare (effectSampleRate, 512, values);
            const auto expected = render (stereo, values, duplicated, 512);

            for (const float junk : junkValues)
            {
                SCOPED_TRACE (testing::Message() << "mode " << mode << " solo " << solo << " junk " << junk);
                EffectProcessor effect;
                effect.prepare (effectSampleRate, 512, values);
                // One input and two outputs: render fills the second channel with junk before
                // process sees it.
                const auto output = render (effect, values, mono, 512, false, 2, junk);
                ASSERT_EQ (output.size(), 2u);
                // Exact equality also rejects leaked NaN, since NaN never equals itself.
                EXPECT_EQ (output[0], expected[0]);
                EXPECT_EQ (output[1], expected[1]);
            }
        }
}

TEST (EffectProcessor, BlocksPassUntouchedWhenUnpreparedReleasedOrEmpty)
{
    const ParameterValues values;
    const auto input = noise (2, 1024, 9);

    EffectProcessor effect;
    // Without preparation there is no delay either: the block comes back as it went in.
    EXPECT_EQ (render (effect, values, input, 512), input) << "before prepare";

    effect.prepare (effectSampleRate, 512, values);
    effect.release();
    EXPECT_FALSE (effect.isPrepared());
    EXPECT_EQ (render (effect, values, input, 512), input) << "after release";

    // An empty block in mid-stream changes nothing: the output equals that of
    // an effect that never saw it, sample for sample.
    EffectProcessor reference;
    reference.prepare (effectSampleRate, 512, values);
    const auto expected = render (reference, values, input, 512);

    // Prepares the released object again. It must start from a clean state to match the fresh
    // reference.
    effect.prepare (effectSampleRate, 512, values);
    auto output = input;
    // Pointers to samples 0 and 512 of each channel, since process works in place. The empty call
    // gets the same pointers as the block after it, so anything it wrote or advanced would alter
    // the result.
    float* halves[2][2] = { { output[0].data(), output[1].data() }, { output[0].data() + 512, output[1].data() + 512 } };
    effect.process (values, halves[0], 2, 2, 512, false);
    effect.process (values, halves[1], 2, 2, 0, false);
    effect.process (values, halves[1], 2, 2, 512, false);
    EXPECT_EQ (output, expected);
}

TEST (EffectProcessor, FftSizeChangeMidStreamRestartsAndChangesTheLatency)
{
    auto values = transparentValues();
    EffectProcessor effect;
    effect.prepare (effectSampleRate, 512, values);
    const auto input = noise (2, 48000 * 2, 10);
    // The output is dropped; this run only fills the delay line and the lanes at 4096, so that
    // leftovers could show up after the change.
    render (effect, values, input, 512);
    EXPECT_EQ (effect.latencySamples(), 4096);

    // No second prepare: process itself has to notice the new choice in the values it is given.
    values[P::fftSize] = 0.0f;
    const auto output = render (effect, values, input, 512);
    EXPECT_EQ (effect.latencySamples(), 2048);
    EXPECT_EQ (effect.engine().fftSize, 2048);

    // Dry line and lanes both restart: silence for the new frame length, then the aligned signal.
    for (size_t i = 0; i < 2048; ++i)
        ASSERT_LT (std::abs (output[0][i]), 1e-6f) << i;
    EXPECT_LT (worstError (input[0], output[0], 2048, settledAfter, identity), 1e-5f);
}

TEST (EffectProcessor, BlocksLargerThanPreparedGiveTheSameOutputAsPreparedBlocks)
{
    // The long blocks run in pieces of the prepared size; nothing in the
    // effect may tell the difference.
    const auto values = with (with (ParameterValues(), P::mode, 1.0f), P::mix, 70.0f);
    const auto input = noise (2, 48000, 11);

    EffectProcessor reference;
    reference.prepare (effectSampleRate, 64, values);
    const auto expected = render (reference, values, input, 64);

    // 65 leaves a piece of one sample after the first 64, 1000 is 15 pieces and a rest of 40, and
    // 8192 is exactly 128 pieces and spans more than one 4096-sample frame.
    for (const int blockSize : { 65, 1000, 8192 })
    {
        EffectProcessor effect;
        effect.prepare (effectSampleRate, 64, values);
        EXPECT_EQ (render (effect, values, input, blockSize), expected) << "blocks of " << blockSize;
    }
}

TEST (EffectProcessor, RecoversFromNonFiniteInput)
{
    const auto values = transparentValues();
    EffectProcessor effect;
    effect.prepare (effectSampleRate, 512, values);

    auto input = noise (2, 48000 * 3, 12);
    const float poison[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity() };
    // Every seventh sample from 48000 to 50093 is bad in both channels, with the three kinds
    // taking turns.
    for (size_t i = 0; i < 300; ++i)
        for (auto& channel : input)
            channel[48000 + i * 7] = poison[i % 3];

    // Finite but absurd samples would overflow a frame's transform into NaN.
    for (size_t i = 0; i < 50; ++i)
        input[i % 2][60000 + i * 11] = (i % 2 != 0 ? -1.0f : 1.0f) * std::numeric_limits<float>::max();

    const auto output = render (effect, values, input, 512);
    for (size_t ch = 0; ch < 2; ++ch)
        for (size_t i = 0; i < output[ch].size(); ++i)
            ASSERT_TRUE (std::isfinite (output[ch][i])) << "channel " << ch << " sample " << i;

    // Treated as silence: once the burst has passed through, the output is the delayed input again.
    auto cleaned = input;
    // Rebuilds what the effect should have heard. The noise has amplitude 0.5, so a limit of 1
    // replaces only the injected samples.
    for (auto& channel : cleaned)
        for (auto& sample : channel)
            if (! std::isfinite (sample) || std::abs (sample) > 1.0f)
                sample = 0.0f;
    // The last bad sample, at 60539, leaves the delay at 64635. Comparing from 100096 gives the
    // gains time to settle again.
    EXPECT_LT (worstError (cleaned[0], output[0], defaultLatency, 48000 * 2 + defaultLatency, identity), 1e-5f);
}

TEST (GainReductionMeter, MeanOverAttenuatedPointsOnlyAndKeptOtherwise)
{
    // 64-sample blocks run no frame at FFT 4096, so each block's meter reads
    // exactly the record written here.
    const ParameterValues values;
    EffectProcessor effect;
    effect.prepare (effectSampleRate, 64, values);
    // The test plays the engine's part here by writing to the display the meter reads from.
    auto& display = effect.engine().display;
    const Channels silence (2, std::vector<float> (64));

    // published: false writes the record in place without publishing it, as
    // if it were the one already read: the meter must not read it again.
    struct Step { const char* what; int numPoints; std::vector<std::pair<int, float>> gainsDb; bool published; bool lockHeld; float expectedDb; };
    // The steps share one effect and must stay in this order, as each starts from the meter value
    // the previous one left. The mean counts attenuated points only: -2 and -4 among 512 points
    // give 3. The record missed under the busy lock is still unread, so the following step gets 10
    // without publishing; once read, it is not taken again.
    const std::vector<Step> steps = {
        { "-6 dB at two points", 512, { { 3, -6.0f }, { 300, -6.0f } }, true, false, 6.0f },
        { "no attenuation keeps the value", 512, {}, true, false, 6.0f },
        { "mean of 2 and 4", 512, { { 0, -2.0f }, { 511, -4.0f } }, true, false, 3.0f },
        { "points past numPoints do not count", 10, { { 20, -9.0f } }, true, false, 3.0f },
        { "an empty record keeps the value", 0, { { 5, -9.0f } }, true, false, 3.0f },
        { "a busy lock skips the update", 512, { { 5, -10.0f } }, true, true, 3.0f },
        { "the next block reads it", 512, { { 5, -10.0f } }, false, false, 10.0f },
        { "a record already read is not read again", 512, { { 5, -20.0f } }, false, false, 10.0f },
        { "the next record is", 512, { { 5, -20.0f } }, true, false, 20.0f },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        SpectrumSnapshot snap;
        snap.numPoints = step.numPoints;
        for (const auto& [point, db] : step.gainsDb)
            snap.gainDb[static_cast<size_t> (point)] = db;
        if (step.published)
            display.publishRecord (snap);
        else
            display.snapshot = snap;

        if (step.lockHeld)
        {
            // The lock is held on the thread that then runs the block, so processing may only try
            // it: waiting would hang the test.
            ASSERT_TRUE (display.lock.tryEnter());
        }
        render (effect, values, silence, 64);
        if (step.lockHeld)
            display.lock.exit();

        EXPECT_FLOAT_EQ (effect.gainReductionDb(), step.expectedDb);
    }
}

} // namespace
} // namespace vel::test
