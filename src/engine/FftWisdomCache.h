#pragma once

#include <optional>
#include <string>

#include "engine/WisdomFile.h"

namespace vel
{

/** This user's store of FFTW wisdom, so that a new process makes its plans
    from what an earlier one measured instead of measuring again.

    The file lives in $XDG_CACHE_HOME/veltrane (~/.cache/veltrane when that
    is not set) and is named after the FFTW build and the processor, so
    machines sharing a home folder, or an FFTW update, each get their own.
    FFTW's wisdom is global to the process and its import and export are not
    covered by FFTW's planner lock: call load() and saveIfLearned() only
    while planning is serialised (FftPlanBank does), never on the audio thread. */
class FftWisdomCache
{
public:
    /** Where this user's cache is kept; without a usable home or cache
        folder there is none, and planning simply measures as before. */
    static FftWisdomCache forThisUser();

    /** The cache's folder for these environment values (either may be
        null), or nothing. A relative XDG_CACHE_HOME is ignored, as the XDG
        base directory rules ask. */
    static std::optional<std::string> folderFor (const char* xdgCacheHome, const char* home);

    /** The cache kept in this folder: one file, named after the FFTW build
        and processor in use. */
    static FftWisdomCache in (const std::string& folder);

    /** The FFTW build and processor the file belongs to, as used in its name. */
    static std::string keyForThisMachine();

    FftWisdomCache() = default; ///< no file: load() takes the system's wisdom only
    explicit FftWisdomCache (WisdomFile file);

    /** Gives FFTW the system's wisdom and then this cache's, when the file
        is whole and FFTW accepts it. */
    void load();

    /** Writes FFTW's wisdom to the file when FFTW now knows something the
        file did not hold, or the file was missing or unusable. Makes the
        folder if needed. True when the file was written. */
    bool saveIfLearned();

    const std::optional<WisdomFile>& file() const noexcept { return cacheFile; }

private:
    std::optional<WisdomFile> cacheFile;
    std::optional<std::string> loadedWisdom; // what the file held, when FFTW accepted it
};

} // namespace vel
