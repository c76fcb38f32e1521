/*
 * Renders several files in one run with --output-dir and checks that each output is byte for byte
 * what a run on that file alone gives. Further tests cover runs refused because an output would
 * land on an input or on another output, and a run in which some inputs can't be read while the
 * others are still rendered. The fixture writes three different inputs, and withSettings gives
 * batch and single runs the same parameters, without which their bytes could not be compared.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <unistd.h>

#include "support/RendererRun.h"

namespace vel::test
{
namespace
{
// Four partials of 0.15 each stay within 0.6, so nothing clips when written as integers. The
// second channel is 1% higher, 222.2 Hz beside 220 Hz, so that the two differ.
juce::AudioBuffer<float> chord (int channels, int length, double sampleRate, double rootHz)
{
    juce::AudioBuffer<float> buffer (channels, length);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < length; ++i)
        {
            const double t = i / sampleRate;
            double x = 0.0;
            for (const double ratio : { 1.0, 1.25, 1.5, 4.0 })
                x += 0.15 * std::sin (2.0 * juce::MathConstants<double>::pi * rootHz * ratio * (1.0 + 0.01 * ch) * t);
            buffer.setSample (ch, i, static_cast<float> (x));
        }
    return buffer;
}

bool sameBytes (const juce::File& a, const juce::File& b)
{
    juce::MemoryBlock x, y;
    // A file that can't be loaded makes this false, so two missing outputs never count as equal.
    return a.loadFileAsData (x) && b.loadFileAsData (y) && x == y;
}

int countLines (const std::string& text) { return static_cast<int> (std::count (text.begin(), text.end(), '\n')); }

class RendererBatch : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Different rates, channel counts and lengths, so that no render can stand in for another.
        writeWav (scratch.file ("a.wav"), chord (2, 30000, 48000.0, 220.0), 48000.0, 24);
        writeWav (scratch.file ("b.wav"), chord (1, 20000, 44100.0, 330.0), 44100.0, 16);
        writeWav (scratch.file ("c.wav"), chord (2, 25000, 96000.0, 440.0), 96000.0);
    }

    std::vector<std::string> withSettings (std::vector<std::string> arguments) const
    {
        arguments.insert (arguments.end(), { "--quiet", "--set", "thr=-24", "--preset", "Drum Tight" });
        return arguments;
    }

    /** The names of everything in the scratch folder and below it. */
    juce::StringArray listing() const
    {
        juce::StringArray names;
        for (const auto& file : scratch.file ("").findChildFiles (juce::File::findFilesAndDirectories, true, "*"))
            names.add (file.getRelativePathFrom (scratch.file ("")));
        // The order a folder is read in isn't fixed, so the names are sorted to make two listings
        // comparable.
        names.sort (false);
        return names;
    }

    ScratchFolder scratch;
};

TEST_F (RendererBatch, EachOutputEqualsTheSingleFileRenderOfItsInput)
{
    // Neither out nor out/new exists yet, so the renderer has to create both levels.
    const auto batch = RendererRun::run (withSettings ({ "--output-dir", scratch.path ("out/new"), scratch.path ("a.wav"),
                                                         scratch.path ("b.wav"), scratch.path ("c.wav"), "--removal-maps" }));
    ASSERT_EQ (batch.exitCode, 0) << batch.standardError;
    EXPECT_TRUE (batch.standardOutput.empty());
    EXPECT_EQ (countLines (batch.standardError), 4) << "a summary line per file and one for the batch:\n" << batch.standardError;

    for (const char* name : { "a", "b", "c" })
    {
        SCOPED_TRACE (name);
        const juce::String wav = juce::String (name) + ".wav", png = juce::String (name) + ".png";
        // A batch names its maps after the inputs, while a single render is told the map's path,
        // hence the two different options.
        const auto single = RendererRun::run (withSettings ({ scratch.path (wav), scratch.path ("single-" + wav),
                                                              "--removal-map", scratch.path ("single-" + png) }));
        ASSERT_EQ (single.exitCode, 0) << single.standardError;
        EXPECT_NE (batch.standardError.find (wav.toStdString() + ": rendered"), std::string::npos);
        EXPECT_TRUE (sameBytes (scratch.file ("out/new/" + wav), scratch.file ("single-" + wav)));
        EXPECT_TRUE (sameBytes (scratch.file ("out/new/" + png), scratch.file ("single-" + png)));
    }
}

TEST_F (RendererBatch, RefusesToOverwriteAnInputOrToWriteOneOutputTwiceAndWritesNothing)
{
    ASSERT_TRUE (scratch.file ("other").createDirectory());
    writeWav (scratch.file ("other/a.wav"), chord (2, 1000, 48000.0, 100.0), 48000.0);
    ASSERT_TRUE (scratch.file ("linked").createDirectory());
    // linked/b.wav is another name for the input b.wav, so the output path differs from the input
    // path although the file is the same.
    ASSERT_EQ (::symlink (scratch.path ("b.wav").c_str(), scratch.path ("linked/b.wav").c_str()), 0);
    // Taken after the folders and the link are made, so that a new name can only come from the
    // renderer.
    const auto before = listing();

    struct Case
    {
        std::vector<std::string> args;
        const char* mentions;
    };
    // The first case writes into the inputs' own folder, where c.wav would become its own output.
    // In the third, a.wav and other/a.wav differ but both lead to new/a.wav.
    const Case cases[] = {
        { { "--output-dir", scratch.path (""), scratch.path ("c.wav"), scratch.path ("b.wav") }, "overwrite the input" },
        { { "--output-dir", scratch.path ("linked"), scratch.path ("b.wav") }, "overwrite the input" },
        { { "--output-dir", scratch.path ("new"), scratch.path ("a.wav"), scratch.path ("other/a.wav") }, "both write" },
        { { "--output-dir", scratch.path ("new"), scratch.path ("b.wav"), scratch.path ("b.wav") }, "both write" },
        { { scratch.path ("a.wav"), scratch.path ("a.wav") }, "overwrite the input" },
        { { scratch.path ("a.wav"), scratch.path ("new.wav"), "--removal-map", scratch.path ("a.wav") }, "overwrite the input" },
    };

    for (const auto& c : cases)
    {
        const auto run = RendererRun::run (withSettings (c.args));
        EXPECT_EQ (run.exitCode, 2) << c.mentions;
        EXPECT_EQ (countLines (run.standardError), 1) << run.standardError;
        EXPECT_NE (run.standardError.find (c.mentions), std::string::npos) << run.standardError;
        EXPECT_EQ (listing(), before) << run.standardError;
    }
    // The listing compares names only, so the contents need a check of their own.
    EXPECT_EQ (readAudio (scratch.file ("b.wav")).getNumSamples(), 20000) << "the input is untouched";
}

TEST_F (RendererBatch, ADamagedFileIsReportedAndSkippedAndTheOthersAreRendered)
{
    scratch.file ("damaged.wav").replaceWithText ("RIFF....WAVEfmt this is no longer audio");
    const auto run = RendererRun::run (withSettings ({ "--output-dir", scratch.path ("out"), scratch.path ("a.wav"),
                                                       scratch.path ("damaged.wav"), scratch.path ("missing.wav"),
                                                       scratch.path ("c.wav") }));
    EXPECT_EQ (run.exitCode, 2);

    juce::StringArray lines;
    lines.addLines (juce::String (run.standardError));
    lines.removeEmptyStrings();
    // One line per input in the order given, then the batch summary: a.wav, damaged.wav,
    // missing.wav, c.wav and the total.
    ASSERT_EQ (lines.size(), 5) << run.standardError;
    EXPECT_TRUE (lines[1].contains ("damaged.wav") && lines[1].startsWith ("veltranefx-render: ")) << lines[1];
    EXPECT_TRUE (lines[2].contains ("missing.wav") && lines[2].contains ("no such file")) << lines[2];
    EXPECT_TRUE (lines[4].contains ("2 failed")) << lines[4];

    // c.wav comes after both failures, so equal bytes show that they left nothing behind in the
    // processing of later files.
    ASSERT_EQ (RendererRun::run (withSettings ({ scratch.path ("c.wav"), scratch.path ("single-c.wav") })).exitCode, 0);
    EXPECT_TRUE (sameBytes (scratch.file ("out/c.wav"), scratch.file ("single-c.wav")));
    EXPECT_EQ (readAudio (scratch.file ("out/a.wav")).getNumSamples(), 30000);
    EXPECT_FALSE (scratch.file ("out/damaged.wav").exists());
    EXPECT_EQ (scratch.file ("out").findChildFiles (juce::File::findFiles, false, "*partial*").size(), 0);
}

} // namespace
} // namespace vel::test
