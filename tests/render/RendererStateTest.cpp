/*
 * Tests how the renderer's command line selects presets and loads, prints and saves plugin state.
 * Each test runs the renderer on files in its own scratch folder or on a stored fixture, then
 * checks the exit code, the printed lines or the rendered audio. State content that cannot be used
 * is ignored and the render goes ahead, whereas a state file that is missing or a preset that does
 * not exist ends the run with an error code.
 */
#include <gtest/gtest.h>

#include "core/StateTestSupport.h"
#include "support/NoiseBuffer.h"
#include "support/RendererRun.h"

namespace vel
{
namespace
{
using namespace vel::test;

constexpr int exitBadInput = 2;

class RendererState : public ::testing::Test
{
protected:
    ScratchFolder scratch;

    std::string path (const char* name) const { return scratch.path (name); }

    /** Half a second of stereo noise at 48 kHz. */
    std::string writeInput()
    {
        writeWav (scratch.file ("in.wav"), noise (2, 24000, 3, 0.25f), 48000.0, 24);
        return path ("in.wav");
    }

    // Empty data still leaves a file on disk, so the renderer meets a state file without content
    // and not a missing one.
    std::string writeFile (const char* name, const juce::MemoryBlock& data)
    {
        const auto file = scratch.file (name);
        // replaceWithData deletes the file when given no bytes.
        if (data.getSize() == 0)
            file.create();
        else
            file.replaceWithData (data.getData(), data.getSize());
        return path (name);
    }
};

/** Energy of the difference relative to the reference, in dB. */
double nullDepthDb (const juce::AudioBuffer<float>& audio, const juce::AudioBuffer<float>& reference)
{
    // A difference in shape is reported as 0 dB, which counts as not nulling, and keeps the loops
    // from reading outside the shorter buffer.
    if (audio.getNumChannels() != reference.getNumChannels() || audio.getNumSamples() != reference.getNumSamples())
        return 0.0;
    double error = 0.0, energy = 0.0;
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
        for (int i = 0; i < audio.getNumSamples(); ++i)
        {
            const auto r = static_cast<double> (reference.getSample (ch, i));
            const auto d = static_cast<double> (audio.getSample (ch, i)) - r;
            error += d * d;
            energy += r * r;
        }
    // The small constants keep the logarithm finite. Identical buffers with an energy of 1 give
    // -300 dB, an error of a hundredth of the energy gives about -20 dB, and two silent buffers
    // give 0 dB.
    return 10.0 * std::log10 ((error + 1e-30) / (energy + 1e-30));
}

// Trailing whitespace is trimmed first because a final newline would add an empty line and upset
// the line counts in the tests.
juce::StringArray lines (const std::string& text) { return juce::StringArray::fromLines (juce::String (text).trimEnd()); }

TEST_F (RendererState, ListsFactoryAndUserPrograms)
{
    const auto factory = RendererRun::run ({ "--list-presets" });
    EXPECT_EQ (factory.exitCode, 0);
    EXPECT_EQ (lines (factory.standardOutput), juce::StringArray ({ "0\tDefault", "1\tVocal De-Harsh", "2\tDrum Tight", "3\tBass Clean",
                                                           "4\tMastering Gentle", "5\tResonance Hunter" }));

    const auto user = RendererRun::run ({ "--state", fixturePath ("two_user_presets.state"), "--list-presets" });
    EXPECT_EQ (user.exitCode, 0);
    // Six factory programs and the fixture's two make eight; user presets follow the factory ones,
    // at indices 6 and 7.
    EXPECT_EQ (lines (user.standardOutput).size(), 8);
    EXPECT_EQ (lines (user.standardOutput)[7], "7\tTight Snare");
}

TEST_F (RendererState, PresetByNameOrIndexAndStateValuesArePrinted)
{
    // A null expectedLine marks a case that should be refused, for which only the exit code is
    // checked.
    struct Case
    {
        std::vector<std::string> arguments;
        const char* expectedLine;
        int expectedExit;
    };
    const auto fixture = fixturePath ("two_user_presets.state");
    // Names match regardless of case, and numbers select by index. Index 6 is refused without a
    // state because the factory list ends at 5, while 7 is valid once the fixture has added its
    // two presets.
    const Case cases[] {
        { { "--preset", "Drum Tight", "--print-params" }, "rel=80", 0 },
        { { "--preset", "2", "--print-params" }, "odd=30", 0 },
        { { "--preset", "bass clean", "--print-params" }, "mode=1", 0 },
        { { "--state", fixture, "--print-params" }, "fft=2", 0 },
        { { "--state", fixture, "--preset", "7", "--print-params" }, "thr=-10", 0 },
        { { "--state", fixture, "--preset", "Warm Vocal", "--print-params" }, "maxred=14.5", 0 },
        { { "--preset", "6", "--print-params" }, nullptr, exitBadInput },
        { { "--preset", "-1", "--print-params" }, nullptr, exitBadInput },
        { { "--preset", "No Such Preset", "--print-params" }, nullptr, exitBadInput },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::PrintToString (c.arguments));
        const auto run = RendererRun::run (c.arguments);
        EXPECT_EQ (run.exitCode, c.expectedExit);
        if (c.expectedLine != nullptr)
        {
            // contains compares whole lines, so "rel=80" would not be satisfied by "rel=800".
            EXPECT_EQ (lines (run.standardOutput).size(), 15);
            EXPECT_TRUE (lines (run.standardOutput).contains (c.expectedLine)) << run.standardOutput;
        }
    }
}

TEST_F (RendererState, SavedStateLoadsBackAndIsInTheWrapping)
{
    const auto saved = path ("saved.state");
    ASSERT_EQ (RendererRun::run ({ "--preset", "Bass Clean", "--set", "gain=2.5", "--save-state", saved }).exitCode, 0);

    juce::MemoryBlock bytes;
    ASSERT_TRUE (scratch.file ("saved.state").loadFileAsData (bytes));
    // Stops the test before the magic number is read from a block too short to hold it.
    ASSERT_GT (bytes.getSize(), 9u);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes.getData()), ProcessorState::wrappingMagic);
    // Bass Clean is number 3 in the factory list, so the selected program is saved as well as the
    // parameter values.
    EXPECT_NE (xmlText (bytes).find ("currentProgram=\"3\""), std::string::npos);

    // This run gets neither --preset nor --set, so the gain of 2.5 has to come from the saved
    // file.
    const auto loaded = lines (RendererRun::run ({ "--state", saved, "--print-params" }).standardOutput);
    EXPECT_TRUE (loaded.contains ("mode=1"));
    EXPECT_TRUE (loaded.contains ("gain=2.5"));
    EXPECT_TRUE (loaded.contains ("thr=-18"));
}

/** A state file that is not a state is ignored as a host would: the render
    nulls against one without it (to the FFT's rounding; a loaded state, as
    the intact fixture shows, does not null at all). */
TEST_F (RendererState, CorruptStateFileRendersAsWithoutState)
{
    const auto input = writeInput();
    // Half of a valid state keeps a proper beginning but loses its end, unlike the random bytes,
    // which are wrong from the start.
    auto truncated = loadFixture ("two_user_presets.state");
    truncated.setSize (truncated.getSize() / 2);
    juce::MemoryBlock garbage (4096);
    // The fixed seed produces the same garbage on every run, so a failure can be repeated.
    juce::Random (5).fillBitsRandomly (garbage.getData(), garbage.getSize());

    ASSERT_EQ (RendererRun::run ({ input, path ("plain.wav"), "--quiet" }).exitCode, 0);
    const auto plain = readAudio (scratch.file ("plain.wav"));
    // An empty reference would make the depth 0 dB and say nothing about the state.
    ASSERT_GT (plain.getNumSamples(), 0);

    struct Case
    {
        const char* name;
        juce::MemoryBlock data;
        bool nulls;
    };
    const Case cases[] { { "truncated.state", truncated, true }, { "garbage.state", garbage, true },
                         { "empty.state", {}, true }, { "intact.state", loadFixture ("two_user_presets.state"), false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto output = path ("out.wav");
        // writeFile runs while the arguments are being built, so the state file is in place before
        // the renderer starts. Each case overwrites out.wav, which is why it is read back within
        // the same pass.
        EXPECT_EQ (RendererRun::run ({ input, output, "--quiet", "--state", writeFile (c.name, c.data) }).exitCode, 0);
        const auto depth = nullDepthDb (readAudio (scratch.file ("out.wav")), plain);
        RecordProperty (c.name, juce::String (depth, 1).toStdString());
        if (c.nulls)
            EXPECT_LT (depth, -90.0);
        else
            EXPECT_GT (depth, -20.0);
    }
}

// The message must be a single line, and the failure must come before any output file is created,
// even though an input and an output were given.
TEST_F (RendererState, MissingStateFileIsOneLineAndExitTwo)
{
    const auto output = path ("never.wav");
    const auto run = RendererRun::run ({ writeInput(), output, "--state", path ("missing.state"), "--print-params" });

    EXPECT_EQ (run.exitCode, exitBadInput);
    EXPECT_EQ (lines (run.standardError).size(), 1) << run.standardError;
    EXPECT_TRUE (juce::String (run.standardError).startsWith ("veltranefx-render: cannot read state")) << run.standardError;
    EXPECT_FALSE (scratch.file ("never.wav").exists());
}

} // namespace
} // namespace vel
