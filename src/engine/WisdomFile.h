#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace vel
{

/** One file of FFTW wisdom kept between processes.

    The wisdom text is preceded by a line naming the key it was written for
    (the FFTW build and processor), its length and a checksum, so a damaged,
    truncated or foreign file is recognised before FFTW reads any of it. A
    write goes to a new file beside the target, is flushed to the disk and
    renamed over the target in one step: whoever reads, even while other
    processes write, finds the old file or a new one, never a mixture. */
class WisdomFile
{
public:
    /** Far more than the few kilobytes our plans need; a larger file is not ours. */
    static constexpr size_t maxBytes = size_t { 1 } << 20;

    WisdomFile (std::string path, std::string key);

    const std::string& path() const noexcept { return filePath; }
    const std::string& key() const noexcept { return fileKey; }

    /** The wisdom text, or nothing when the file is missing, too large,
        damaged, truncated or written for another key. */
    std::optional<std::string> read() const;

    /** Replaces the file with this wisdom; its folder must exist. False, with
        the old file untouched and nothing left behind, on any failure. */
    bool write (const std::string& wisdom) const;

private:
    std::string header (const std::string& wisdom) const;

    std::string filePath;
    std::string fileKey;
};

} // namespace vel
