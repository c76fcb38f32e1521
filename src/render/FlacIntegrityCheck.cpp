/*
 * Runs libFLAC over a file and reports the first kind of problem found as text. The decoder calls
 * back into countFrame, readStreamInfo and noteDamage, which fill one DecodeTally passed as client
 * data. problemWith() judges that tally once decoding has ended.
 */
#include "render/FlacIntegrityCheck.h"

#include <FLAC/stream_decoder.h>
#include <cstdint>
#include <memory>

namespace vel
{
namespace
{
struct DecodeTally
{
    uint64_t promisedSamples = 0;
    uint64_t decodedSamples = 0;
    bool damaged = false;
};

FLAC__StreamDecoderWriteStatus countFrame (const FLAC__StreamDecoder*, const FLAC__Frame* frame, const FLAC__int32* const[],
                                           void* clientData)
{
    // blocksize counts samples per channel, as total_samples does, so the two compare directly for
    // stereo as well.
    static_cast<DecodeTally*> (clientData)->decodedSamples += frame->header.blocksize;
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void readStreamInfo (const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* clientData)
{
    if (metadata->type == FLAC__METADATA_TYPE_STREAMINFO)
        static_cast<DecodeTally*> (clientData)->promisedSamples = metadata->data.stream_info.total_samples;
}

void noteDamage (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* clientData)
{
    static_cast<DecodeTally*> (clientData)->damaged = true;
}

struct DecoderDeleter
{
    void operator() (FLAC__StreamDecoder* decoder) const noexcept
    {
        FLAC__stream_decoder_finish (decoder);
        FLAC__stream_decoder_delete (decoder);
    }
};
} // namespace

std::string FlacIntegrityCheck::problemWith (const std::string& path)
{
    std::unique_ptr<FLAC__StreamDecoder, DecoderDeleter> decoder (FLAC__stream_decoder_new());
    if (decoder == nullptr)
        return "cannot start the FLAC decoder";

    // Takes effect only when set before the decoder is initialised.
    FLAC__stream_decoder_set_md5_checking (decoder.get(), true);

    DecodeTally tally;
    if (FLAC__stream_decoder_init_file (decoder.get(), path.c_str(), countFrame, readStreamInfo, noteDamage, &tally)
        != FLAC__STREAM_DECODER_INIT_STATUS_OK)
        return "not a readable FLAC stream";

    const bool decoded = FLAC__stream_decoder_process_until_end_of_stream (decoder.get());
    // Finishing here rather than in the deleter yields the MD5 verdict; the deleter's second
    // finish then has nothing to do.
    const bool checksumOk = FLAC__stream_decoder_finish (decoder.get());

    if (! decoded || tally.damaged || ! checksumOk)
        return "corrupt FLAC data";

    // Zero in the header means the length is unknown, so there is nothing to compare.
    if (tally.promisedSamples != 0 && tally.decodedSamples < tally.promisedSamples)
        return "truncated: the stream ends before the length its header gives";

    return {};
}

} // namespace vel
