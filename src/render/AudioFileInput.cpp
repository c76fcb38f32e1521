/*
 * Opens an audio file and checks it before a caller can get at the reader. The constructor goes
 * from cheap tests to costly ones: existence, size, format, then the header and, for FLAC, the
 * stream itself. Each refusal throws RenderError with the path and the reason, so an object that
 * exists has a reader with one or two channels and at least one sample.
 */
#include "render/AudioFileInput.h"

#include "render/FlacIntegrityCheck.h"
#include "render/RenderError.h"

namespace vel
{
namespace
{
constexpr double minSampleRate = 1000.0;
constexpr double maxSampleRate = 1536000.0;
} // namespace

AudioFileInput::AudioFileInput (const juce::File& file)
{
    const auto path = file.getFullPathName().toStdString();

    if (! file.existsAsFile())
        throw RenderError ("cannot read input '" + path + "': no such file");

    if (file.getSize() == 0)
        throw RenderError ("cannot read input '" + path + "': the file is empty");

    // The manager owns the formats registered here, and they must be in place before
    // createReaderFor looks for one that accepts the stream.
    formats.registerFormat (new juce::WavAudioFormat(), true);
    formats.registerFormat (new juce::AiffAudioFormat(), false);
    formats.registerFormat (new juce::FlacAudioFormat(), false);

    auto stream = file.createInputStream();
    if (stream == nullptr)
        throw RenderError ("cannot read input '" + path + "': permission denied or unreadable");

    // The stream is moved in, so the reader owns it and the file stays open as long as the reader
    // lives.
    reader.reset (formats.createReaderFor (std::move (stream)));
    if (reader == nullptr)
        throw RenderError ("cannot read input '" + path + "': not a WAV, AIFF or FLAC file, or corrupt");

    checkHeader (file);
}

void AudioFileInput::checkHeader (const juce::File& file) const
{
    const auto path = file.getFullPathName().toStdString();

    if (reader->numChannels < 1)
        throw RenderError ("cannot read input '" + path + "': it has no audio channels");

    if (reader->numChannels > maxChannels)
        throw RenderError ("input '" + path + "' has " + std::to_string (reader->numChannels)
                           + " channels; only mono and stereo are supported");

    // Written as a negated range so that NaN, for which every comparison is false, is refused too.
    if (! (reader->sampleRate >= minSampleRate && reader->sampleRate <= maxSampleRate))
        throw RenderError ("input '" + path + "' has an unusable sample rate");

    if (reader->lengthInSamples <= 0)
        throw RenderError ("input '" + path + "' holds no audio samples");

    // The framework's FLAC reader turns damage into silence, so check the stream first.
    if (reader->getFormatName() == "FLAC file")
    {
        const auto problem = FlacIntegrityCheck::problemWith (path);
        if (! problem.empty())
            throw RenderError ("input '" + path + "' is " + problem);
        // The size test below does not suit FLAC: compressed audio may rightly decode to more
        // bytes than the file holds.
        return;
    }

    // Uncompressed data cannot be longer than the file that holds it; a header
    // that says otherwise belongs to a truncated or damaged file.
    if (reader->bitsPerSample > 0)
    {
        // Bits are rounded up to whole bytes: 24-bit stereo gives 2 * ((24 + 7) / 8) = 6 bytes per
        // frame, and 12-bit samples count as 2 bytes each.
        const auto bytesPerFrame = static_cast<juce::int64> (reader->numChannels) * ((reader->bitsPerSample + 7) / 8);
        // At 6 bytes per frame a file of 600 bytes can hold at most 100 frames, so a header that
        // claims 101 is refused. Dividing the file size avoids the overflow that multiplying a
        // damaged, huge length could cause. The file size includes the header, so the limit is
        // slightly generous.
        if (reader->lengthInSamples > file.getSize() / juce::jmax<juce::int64> (bytesPerFrame, 1))
            throw RenderError ("input '" + path + "' is truncated: its header promises more audio than the file holds");
    }
}

} // namespace vel
