/*
 * Damages a good WAV and a good FLAC file in several ways and checks that the renderer refuses
 * each with exit code 2, a single line on stderr and no output file. The fixture writes both good
 * files, the tests change copies of their bytes in memory and save them under new names, and
 * expectRejected runs the renderer on each. Unreadable state data is the exception: it is ignored
 * and the render succeeds.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "support/RendererRun.h"

namespace vel::test
{
namespace
{
juce::AudioBuffer<float> tone (int length)
{
    juce::AudioBuffer<float> buffer (2, length);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < length; ++i)
            buffer.setSample (ch, i, 0.4f * std::sin (static_cast<float> (i) * 0.05f * static_cast<float> (ch + 1)));
    return buffer;
}

void writeFlac (const juce::File& file, const juce::AudioBuffer<float>& buffer)
{
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    juce::FlacAudioFormat flac;
    // The writer takes over the stream only when it is created. Releasing after the check keeps a
    // null writer from leaking the stream, and the ASSERT is why this function returns void.
    std::unique_ptr<juce::AudioFormatWriter> writer (flac.createWriterFor (stream.get(), 48000.0, 2, 16, {}, 0));
    ASSERT_NE (writer, nullptr);
    stream.release();
    writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}

juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    return data;
}

void writeBytes (const juce::File& file, const void* data, size_t size)
{
    file.replaceWithData (data, size);
}

/** Offset of a chunk tag such as "data" in a RIFF file. */
size_t findTag (const juce::MemoryBlock& data, const char* tag)
{
    const auto* bytes = static_cast<const char*> (data.getData());
    // The first 12 bytes are the RIFF tag, the length and the WAVE tag, so no chunk starts within
    // them and 0 is free to mean not found.
    for (size_t i = 12; i + 4 <= data.getSize(); ++i)
        if (std::memcmp (bytes + i, tag, 4) == 0)
            return i;
    return 0;
}

class RendererBadFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        writeWav (scratch.file ("good.wav"), tone (48000), 48000.0, 16);
        writeFlac (scratch.file ("good.flac"), tone (48000));
    }

    void expectRejected (const juce::String& name, const char* mentions)
    {
        const auto run = RendererRun::run ({ scratch.path (name), scratch.path ("out.wav"), "--quiet" });
        EXPECT_EQ (run.exitCode, 2) << name;
        EXPECT_EQ (std::count (run.standardError.begin(), run.standardError.end(), '\n'), 1) << run.standardError;
        EXPECT_NE (run.standardError.find (mentions), std::string::npos) << name << ": " << run.standardError;
        EXPECT_FALSE (scratch.file ("out.wav").exists()) << name;
    }

    ScratchFolder scratch;
};

TEST_F (RendererBadFiles, DamagedWavFilesAreRefusedWithOneLine)
{
    const auto good = bytesOf (scratch.file ("good.wav"));
    const auto dataTag = findTag (good, "data");
    ASSERT_GT (dataTag, 0u);

    // The header still promises all 48000 frames, 192000 bytes of samples, but half the file is
    // gone.
    writeBytes (scratch.file ("truncated.wav"), good.getData(), good.getSize() / 2);

    auto huge = good;
    const uint32_t hugeLength = 0xfffffff0u;
    huge.copyFrom (&hugeLength, static_cast<int> (dataTag + 4), 4);
    writeBytes (scratch.file ("huge-header.wav"), huge.getData(), huge.getSize());

    auto zeroLength = good;
    // Keeps everything up to the data chunk's length field and no samples. The RIFF length leaves
    // out the file's first 8 bytes, so a file of dataTag + 8 bytes states dataTag: a tag at 36
    // gives 44 bytes and a length of 36.
    zeroLength.setSize (dataTag + 8);
    const uint32_t none = 0, riffLength = static_cast<uint32_t> (dataTag);
    zeroLength.copyFrom (&none, static_cast<int> (dataTag + 4), 4);
    zeroLength.copyFrom (&riffLength, 4, 4);
    writeBytes (scratch.file ("zero-length.wav"), zeroLength.getData(), zeroLength.getSize());

    auto garbled = good;
    // Spares the RIFF tag and length but overwrites the WAVE tag: byte 8 becomes 8 * 37 = 296,
    // which wraps to 40.
    for (size_t i = 8; i < 40; ++i)
        static_cast<char*> (garbled.getData())[i] = static_cast<char> (i * 37);
    writeBytes (scratch.file ("garbled.wav"), garbled.getData(), garbled.getSize());

    expectRejected ("truncated.wav", "truncated");
    expectRejected ("huge-header.wav", "truncated");
    expectRejected ("zero-length.wav", "no audio samples");
    expectRejected ("garbled.wav", "not a WAV");
}

TEST_F (RendererBadFiles, DamagedFlacIsRefusedWhereTheReaderWouldPlaySilence)
{
    ASSERT_EQ (RendererRun::run ({ scratch.path ("good.flac"), scratch.path ("ok.wav"), "--quiet" }).exitCode, 0);
    EXPECT_EQ (readAudio (scratch.file ("ok.wav")).getNumSamples(), 48000);

    const auto good = bytesOf (scratch.file ("good.flac"));
    writeBytes (scratch.file ("truncated.flac"), good.getData(), good.getSize() * 2 / 3);

    auto flipped = good;
    auto* bytes = static_cast<unsigned char*> (flipped.getData());
    // XOR with a non-zero value changes each of these 64 bytes, while the file keeps its size and
    // its header.
    for (size_t i = flipped.getSize() / 2; i < flipped.getSize() / 2 + 64; ++i)
        bytes[i] ^= 0x5a;
    writeBytes (scratch.file ("flipped.flac"), flipped.getData(), flipped.getSize());

    expectRejected ("truncated.flac", "truncated");
    expectRejected ("flipped.flac", "corrupt");
}

TEST_F (RendererBadFiles, UnreadableStateDataIsIgnoredAndTheRenderGoesOn)
{
    scratch.file ("garbage.state").replaceWithText ("definitely not a saved state");
    const auto run = RendererRun::run ({ scratch.path ("good.wav"), scratch.path ("out.wav"), "--state",
                                         scratch.path ("garbage.state"), "--print-params", "--quiet" });
    EXPECT_EQ (run.exitCode, 0) << run.standardError;
    // The newline in the search text keeps a value such as -18.5 from matching.
    EXPECT_NE (run.standardOutput.find ("thr=-18\n"), std::string::npos);
    EXPECT_EQ (readAudio (scratch.file ("out.wav")).getNumSamples(), 48000);
}

} // namespace
} // namespace vel::test
