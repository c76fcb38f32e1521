#pragma once

#include <string>

namespace vel
{

/** Decodes a whole FLAC file once, without keeping the audio, to find damage
    the framework's reader would silently turn into zeros: lost sync, bad
    frames, checksum mismatches, or fewer samples than the stream header
    promises. */
class FlacIntegrityCheck
{
public:
    /** An empty string when the file decodes cleanly, else what is wrong. */
    static std::string problemWith (const std::string& path);
};

} // namespace vel
