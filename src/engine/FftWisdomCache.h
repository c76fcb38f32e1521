#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/WisdomFile.h"

namespace vel
{

/** This user's store of FFTW wisdom, so that a new process makes its plans
    from what an earlier one measured instead of measuring again.

    The file lives in $XDG_CACHE_HOME/veltrane (~/.cache/veltrane when that
    is not set) and is named after the FFTW build and the processor, so
    machines sharing a home folder, or an FFTW update, each get their own.
    A file of the same name in the machine's cache folder, which the Debian
    package measures once when it is installed, is read too, for what the
    user's file lacks, and never written here: a user's first instance then
    has full plans at once.
    FFTW's wisdom is global to the process and its import and export are not
    covered by FFTW's planner lock: call load() and saveIfLearned() only
    while planning is serialised (FftPlanBank does), never on the audio thread. */
class FftWisdomCache
{
public:
    /** The machine's cache folder, filled when the package is installed. */
    static constexpr const char* machineFolder = "/var/cache/veltrane";

    /** Where this user's cache is kept, with the machine's read after it;
        without a usable home or cache folder there is no file to write, and
        planning simply measures what the machine's file lacks. */
    static FftWisdomCache forThisUser();

    /** As forThisUser, with the machine's file read from this folder, or
        none (the tests, which must not depend on what is installed). */
    static FftWisdomCache forThisUser (const std::optional<std::string>& machineFolderToRead);

    /** The cache's folder for these environment values (either may be
        null), or nothing. A relative XDG_CACHE_HOME is ignored, as the XDG
        base directory rules ask. */
    static std::optional<std::string> folderFor (const char* xdgCacheHome, const char* home);

    /** The cache kept in this folder: one file, named after the FFTW build
        and processor in use; with a machine folder, the file of that name
        there is read after it. */
    static FftWisdomCache in (const std::string& folder, const std::optional<std::string>& machineFolderToRead = std::nullopt);

    /** The FFTW build and processor the file belongs to, as used in its name. */
    static std::string keyForThisMachine();

    /** Whether two wisdom texts hold the same entries. FFTW writes them in the
        order of its hash table, which depends on the order they were learnt
        in, so the same wisdom can come out shuffled. */
    static bool sameWisdom (std::string_view a, std::string_view b);

    FftWisdomCache() = default; ///< no file: load() takes the system's wisdom only
    explicit FftWisdomCache (std::optional<WisdomFile> file, std::optional<WisdomFile> machineFile = std::nullopt);

    /** Gives FFTW the system's wisdom, then this cache's and then the
        machine's file's, each when the file is whole and FFTW accepts it;
        for a transform planned in more than one, FFTW keeps the first. */
    void load();

    /** Writes FFTW's wisdom to the file when FFTW now knows something the
        file did not hold, or the file was missing or unusable. Makes the
        folder if needed. True when the file was written. */
    bool saveIfLearned();

    const std::optional<WisdomFile>& file() const noexcept { return cacheFile; }

private:
    static std::string fileNameIn (const std::string& folder, const std::string& key);

    std::optional<WisdomFile> cacheFile;
    std::optional<WisdomFile> machineCacheFile; // read only
    std::optional<std::string> loadedWisdom; // what the file held, when FFTW accepted it
};

} // namespace vel
