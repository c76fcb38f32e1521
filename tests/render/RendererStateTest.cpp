#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include "core/StateTestSupport.h"

namespace vel
{
namespace
{
using namespace vel::test;

constexpr int exitBadInput = 2;

struct Run
{
    int exitCode = -1;
    juce::String output;
};

/** Runs the built renderer; collects stdout or stderr as asked. */
Run runRenderer (const juce::StringArray& arguments, int streams = juce::ChildProcess::wantStdOut)
{
    juce::StringArray command { VELTRANE_RENDER_EXE };
    command.addArray (arguments);
    juce::ChildProcess process;
    Run run;
    if (! process.start (command, streams))
        return run;
    run.output = process.readAllProcessOutput();
    process.waitForProcessToFinish (60000);
    run.exitCode = static_cast<int> (process.getExitCode());
    return run;
}

class RendererState : public ::testing::Test
{
protected:
    juce::TemporaryFile folderHolder;
    juce::File folder = folderHolder.getFile();

    void SetUp() override { ASSERT_TRUE (folder.createDirectory()); }
    void TearDown() override { folder.deleteRecursively(); }

    juce::String path (const char* name) const { return folder.getChildFile (name).getFullPathName(); }

    /** Half a second of stereo noise at 48 kHz. */
    juce::String writeInput()
    {
        const auto file = folder.getChildFile ("in.wav");
        juce::AudioBuffer<float> noise (2, 24000);
        juce::Random random (3);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < noise.getNumSamples(); ++i)
                noise.setSample (ch, i, random.nextFloat() * 0.5f - 0.25f);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::FileOutputStream (file), 48000.0, 2, 24, {}, 0));
        writer->writeFromAudioSampleBuffer (noise, 0, noise.getNumSamples());
        return file.getFullPathName();
    }

    juce::String writeFile (const char* name, const juce::MemoryBlock& data)
    {
        const auto file = folder.getChildFile (name);
        // replaceWithData deletes the file when given no bytes.
        if (data.getSize() == 0)
            file.create();
        else
            file.replaceWithData (data.getData(), data.getSize());
        return file.getFullPathName();
    }
};

juce::AudioBuffer<float> readAudio (const juce::String& path)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (juce::File (path)));
    if (reader == nullptr)
        return {};
    juce::AudioBuffer<float> audio (static_cast<int> (reader->numChannels), static_cast<int> (reader->lengthInSamples));
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    return audio;
}

/** Energy of the difference relative to the reference, in dB. */
double nullDepthDb (const juce::AudioBuffer<float>& audio, const juce::AudioBuffer<float>& reference)
{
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
    return 10.0 * std::log10 ((error + 1e-30) / (energy + 1e-30));
}

juce::StringArray lines (const juce::String& text) { return juce::StringArray::fromLines (text.trimEnd()); }

TEST_F (RendererState, ListsFactoryAndUserPrograms)
{
    const auto factory = runRenderer ({ "--list-presets" });
    EXPECT_EQ (factory.exitCode, 0);
    EXPECT_EQ (lines (factory.output), juce::StringArray ({ "0\tDefault", "1\tVocal De-Harsh", "2\tDrum Tight", "3\tBass Clean",
                                                           "4\tMastering Gentle", "5\tResonance Hunter" }));

    const auto user = runRenderer ({ "--state", fixturePath ("two_user_presets.state"), "--list-presets" });
    EXPECT_EQ (user.exitCode, 0);
    EXPECT_EQ (lines (user.output).size(), 8);
    EXPECT_EQ (lines (user.output)[7], "7\tTight Snare");
}

TEST_F (RendererState, PresetByNameOrIndexAndStateValuesArePrinted)
{
    struct Case
    {
        juce::StringArray arguments;
        const char* expectedLine;
        int expectedExit;
    };
    const auto fixture = fixturePath ("two_user_presets.state");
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
        SCOPED_TRACE (c.arguments.joinIntoString (" "));
        const auto run = runRenderer (c.arguments);
        EXPECT_EQ (run.exitCode, c.expectedExit);
        if (c.expectedLine != nullptr)
        {
            EXPECT_EQ (lines (run.output).size(), 15);
            EXPECT_TRUE (lines (run.output).contains (c.expectedLine)) << run.output;
        }
    }
}

TEST_F (RendererState, SavedStateLoadsBackAndIsInTheWrapping)
{
    const auto saved = path ("saved.state");
    ASSERT_EQ (runRenderer ({ "--preset", "Bass Clean", "--set", "gain=2.5", "--save-state", saved }).exitCode, 0);

    juce::MemoryBlock bytes;
    ASSERT_TRUE (juce::File (saved).loadFileAsData (bytes));
    ASSERT_GT (bytes.getSize(), 9u);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes.getData()), ProcessorState::wrappingMagic);
    EXPECT_NE (xmlText (bytes).find ("currentProgram=\"3\""), std::string::npos);

    const auto loaded = lines (runRenderer ({ "--state", saved, "--print-params" }).output);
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
    auto truncated = loadFixture ("two_user_presets.state");
    truncated.setSize (truncated.getSize() / 2);
    juce::MemoryBlock garbage (4096);
    juce::Random (5).fillBitsRandomly (garbage.getData(), garbage.getSize());

    ASSERT_EQ (runRenderer ({ input, path ("plain.wav"), "--quiet" }).exitCode, 0);
    const auto plain = readAudio (path ("plain.wav"));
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
        EXPECT_EQ (runRenderer ({ input, output, "--quiet", "--state", writeFile (c.name, c.data) }).exitCode, 0);
        const auto depth = nullDepthDb (readAudio (output), plain);
        RecordProperty (c.name, juce::String (depth, 1).toStdString());
        if (c.nulls)
            EXPECT_LT (depth, -90.0);
        else
            EXPECT_GT (depth, -20.0);
    }
}

TEST_F (RendererState, MissingStateFileIsOneLineAndExitTwo)
{
    const auto output = path ("never.wav");
    const auto run = runRenderer ({ writeInput(), output, "--state", path ("missing.state"), "--print-params" },
                                  juce::ChildProcess::wantStdErr);

    EXPECT_EQ (run.exitCode, exitBadInput);
    EXPECT_EQ (lines (run.output).size(), 1) << run.output;
    EXPECT_TRUE (run.output.startsWith ("veltranefx-render: cannot read state")) << run.output;
    EXPECT_FALSE (juce::File (output).exists());
}

} // namespace
} // namespace vel
