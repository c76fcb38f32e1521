/*
 * Runs the renderer as a command-line program and checks its exit codes, its messages and the
 * audio it writes. Refused arguments have to give exit code 2, one line on stderr, nothing on
 * stdout and no output. Successful runs are read back to check the sample format, the length, the
 * alignment with the input, the channel count and that the demo is not silent. The fixture
 * supplies one stereo input at 44100 Hz, and the tests write whatever else they need.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/cpu/CpuKernels.h"
#include "support/RendererRun.h"

namespace vel::test
{
namespace
{
// The channels get different pitches, 440 Hz and 550 Hz for stereo, so they can be told apart.
juce::AudioBuffer<float> sine (int channels, int length, double sampleRate)
{
    juce::AudioBuffer<float> buffer (channels, length);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < length; ++i)
            buffer.setSample (ch, i, static_cast<float> (0.3 * std::sin (i * 2.0 * 3.14159265 * (440.0 + 110.0 * ch) / sampleRate)));
    return buffer;
}

int countLines (const std::string& text)
{
    return static_cast<int> (std::count (text.begin(), text.end(), '\n'));
}

class RendererCli : public ::testing::Test
{
protected:
    void SetUp() override { writeWav (scratch.file ("in.wav"), sine (2, 30000, 44100.0), 44100.0, 24); }

    ScratchFolder scratch;
};

TEST_F (RendererCli, BadInputGivesOneLineOnStderrExitTwoAndNoOutputFile)
{
    juce::AudioBuffer<float> threeChannels (3, 1000);
    // A new AudioBuffer holds undefined samples until it is cleared or filled.
    threeChannels.clear();
    writeWav (scratch.file ("three.wav"), threeChannels, 48000.0);
    scratch.file ("notaudio.wav").replaceWithText ("this is not audio at all");
    // A file of zero bytes has its own message, apart from that for a file with the wrong
    // contents.
    scratch.file ("empty.wav").create();

    const auto in = scratch.path ("in.wav");
    const auto out = scratch.path ("out.wav");
    struct Case
    {
        std::vector<std::string> args;
        const char* mentions;
    };
    // Each case pairs arguments with a piece of the expected message. The numbers lie outside the
    // accepted range (0 and 65537 for the block, -1 and 61 for the pre-roll) or are only partly
    // numeric, such as 12abc and 2s, which a lenient parser would read as 12 and 2. Words like nan
    // and inf parse as floating-point numbers in the standard library, so they need a refusal of
    // their own.
    const Case cases[] = {
        { { scratch.path ("missing.wav"), out }, "no such file" },
        { { scratch.path ("three.wav"), out }, "3 channels" },
        { { scratch.path ("notaudio.wav"), out }, "not a WAV" },
        { { scratch.path ("empty.wav"), out }, "empty" },
        { { in, out, "--set", "nope=1" }, "unknown parameter ID 'nope'" },
        { { in, out, "--set", "thr=loud" }, "not a number" },
        { { in, out, "--set", "thr=nan" }, "not a number" },
        { { in, out, "--preset", "No Such Preset" }, "unknown preset" },
        { { in, out, "--preset", "6" }, "unknown preset" },
        { { in, scratch.path ("no/such/folder/out.wav") }, "cannot write output" },
        { { in, out, "--block", "0" }, "bad block size" },
        { { in, out, "--block", "65537" }, "bad block size" },
        { { in, out, "--block", "12abc" }, "bad block size" },
        { { in, out, "--preroll", "-1" }, "bad pre-roll" },
        { { in, out, "--preroll", "61" }, "bad pre-roll" },
        { { in, out, "--preroll", "nan" }, "bad pre-roll" },
        { { in, out, "--preroll", "inf" }, "bad pre-roll" },
        { { in, out, "--preroll", "2s" }, "bad pre-roll" },
        { { in, out, "--preroll" }, "needs a value" },
        { { in, out, "--frobnicate" }, "unknown option" },
        { { in }, "missing OUTPUT" },
        { { "--output-dir", scratch.path ("dir") }, "at least one INPUT" },
        { { "--output-dir", scratch.path ("dir"), in, "--meter", scratch.path ("m.csv") }, "use --removal-maps" },
        { { "--output-dir", scratch.path ("dir"), in, "--removal-map", scratch.path ("m.png") }, "use --removal-maps" },
        { { "--output-dir", scratch.path ("dir"), in, "--demo", out }, "not both" },
        { { in, out, "--removal-maps" }, "needs --output-dir" },
        { { "--removal-map", scratch.path ("m.png") }, "needs INPUT OUTPUT" },
    };

    for (const auto& c : cases)
    {
        const auto run = RendererRun::run (c.args);
        EXPECT_EQ (run.exitCode, 2) << c.mentions;
        EXPECT_EQ (countLines (run.standardError), 1) << run.standardError;
        EXPECT_NE (run.standardError.find (c.mentions), std::string::npos) << run.standardError;
        EXPECT_TRUE (run.standardOutput.empty());
        // The same two target names serve all cases, so a run that leaves something behind makes
        // the later ones fail as well.
        EXPECT_FALSE (scratch.file ("out.wav").exists()) << c.mentions;
        EXPECT_FALSE (scratch.file ("dir").exists()) << c.mentions;
    }

    // Nothing half-written is left beside the target either.
    EXPECT_EQ (scratch.file ("").findChildFiles (juce::File::findFiles, false, "*partial*").size(), 0);
}

TEST_F (RendererCli, OutputIsFloatWavAlignedWithTheInputUnlessLatencyIsKept)
{
    const auto input = readAudio (scratch.file ("in.wav"));
    // These settings have to leave the audio unchanged, since the loop below compares output with
    // input sample by sample.
    const std::vector<std::string> transparent { "--set", "amt=0", "--set", "harsh=0", "--set", "rel=10", "--quiet" };

    auto args = transparent;
    args.insert (args.begin(), { scratch.path ("in.wav"), scratch.path ("aligned.wav") });
    const auto aligned = RendererRun::run (args);
    ASSERT_EQ (aligned.exitCode, 0) << aligned.standardError;
    EXPECT_TRUE (aligned.standardOutput.empty());
    EXPECT_NE (aligned.standardError.find ("realtime"), std::string::npos);

    args = transparent;
    // The block size differs from the first run too, so the comparison also shows that it doesn't
    // alter the samples.
    args.insert (args.begin(), { scratch.path ("in.wav"), scratch.path ("raw.wav"), "--keep-latency", "--block", "1000" });
    ASSERT_EQ (RendererRun::run (args).exitCode, 0);

    double rate = 0.0;
    int bits = 0;
    const auto alignedOut = readAudio (scratch.file ("aligned.wav"), &rate, &bits);
    const auto rawOut = readAudio (scratch.file ("raw.wav"));
    EXPECT_EQ (rate, 44100.0);
    EXPECT_EQ (bits, 32);
    ASSERT_EQ (alignedOut.getNumChannels(), 2);
    ASSERT_EQ (alignedOut.getNumSamples(), input.getNumSamples());
    // With the latency kept, the output is still as long as the input, so the last 4096 input
    // samples don't appear in it.
    ASSERT_EQ (rawOut.getNumSamples(), input.getNumSamples());

    // Past the first frames (where the bin gains open) both equal the input, shifted or not.
    for (int i = 20000; i < input.getNumSamples(); ++i)
    {
        ASSERT_NEAR (alignedOut.getSample (1, i), input.getSample (1, i), 1e-5f) << i;
        // The kept latency is 4096 samples: output sample 20000 is input sample 15904. Starting at
        // 20000 also keeps i - 4096 from going below zero.
        ASSERT_NEAR (rawOut.getSample (1, i), input.getSample (1, i - 4096), 1e-5f) << i;
    }
}

TEST_F (RendererCli, MonoStaysMonoAndDemoRenders)
{
    writeWav (scratch.file ("mono.wav"), sine (1, 5000, 48000.0), 48000.0, 16);
    ASSERT_EQ (RendererRun::run ({ scratch.path ("mono.wav"), scratch.path ("mono-out.wav"), "--quiet" }).exitCode, 0);
    EXPECT_EQ (readAudio (scratch.file ("mono-out.wav")).getNumChannels(), 1);

    ASSERT_EQ (RendererRun::run ({ "--demo", scratch.path ("demo.wav"), "--quiet" }).exitCode, 0);
    const auto demo = readAudio (scratch.file ("demo.wav"));
    EXPECT_EQ (demo.getNumChannels(), 2);
    // An RMS above 0.01, or -40 dB, rules out a silent file.
    EXPECT_GT (demo.getRMSLevel (0, 0, demo.getNumSamples()), 0.01f);
}

TEST_F (RendererCli, VersionIsTheProjectVersionAndHelpListsIt)
{
    const auto version = RendererRun::run ({ "--version" });
    EXPECT_EQ (version.exitCode, 0);
    // The whole output is compared, so an extra line or a missing final newline fails.
    EXPECT_EQ (version.standardOutput, std::string ("veltranefx-render ") + VELTRANE_PROJECT_VERSION + "\nkernels: "
                                           + CpuKernels::active().name + "\n"); // the same environment chooses the same kernels
    EXPECT_TRUE (version.standardError.empty()) << version.standardError;

    const auto help = RendererRun::run ({ "--help" });
    EXPECT_EQ (help.exitCode, 0);
    EXPECT_NE (help.standardOutput.find ("--version"), std::string::npos) << help.standardOutput;
}

} // namespace
} // namespace vel::test
