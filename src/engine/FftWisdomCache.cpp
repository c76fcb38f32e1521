#include "engine/FftWisdomCache.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string_view>
#include <utility>
#include <vector>

#include <fftw3.h>
#include <sys/stat.h>

#include "engine/ProcessorSignature.h"

namespace vel
{
namespace
{
constexpr const char* folderName = "veltrane";
constexpr const char* fileSuffix = ".wisdom";
constexpr mode_t privateFolderMode = 0700; // as the XDG rules ask for folders they create

std::string wisdomOfFftw()
{
    std::string text;
    fftwf_export_wisdom ([] (char c, void* out) { static_cast<std::string*> (out)->push_back (c); }, &text);
    return text;
}

std::vector<std::string_view> sortedLines (std::string_view text)
{
    std::vector<std::string_view> lines;
    for (size_t start = 0; start < text.size();)
    {
        const auto end = std::min (text.find ('\n', start), text.size());
        lines.push_back (text.substr (start, end - start));
        start = end + 1;
    }
    std::sort (lines.begin(), lines.end());
    return lines;
}

bool makeFolders (const std::string& path)
{
    for (auto slash = path.find ('/', 1); slash != std::string::npos; slash = path.find ('/', slash + 1))
        ::mkdir (path.substr (0, slash).c_str(), privateFolderMode);
    ::mkdir (path.c_str(), privateFolderMode);

    struct stat info {};
    return ::stat (path.c_str(), &info) == 0 && S_ISDIR (info.st_mode);
}

std::string folderOf (const std::string& path)
{
    return path.substr (0, path.find_last_of ('/'));
}

/** Only what is safe in a file name on any system. */
std::string fileNameSafe (std::string text)
{
    for (auto& c : text)
        if (! (std::isalnum (static_cast<unsigned char> (c)) || c == '.' || c == '_' || c == '-'))
            c = '_';
    return text;
}
} // namespace

std::optional<std::string> FftWisdomCache::folderFor (const char* xdgCacheHome, const char* home)
{
    if (xdgCacheHome != nullptr && xdgCacheHome[0] == '/')
        return std::string (xdgCacheHome) + '/' + folderName;
    if (home != nullptr && home[0] == '/')
        return std::string (home) + "/.cache/" + folderName;
    return std::nullopt;
}

std::string FftWisdomCache::keyForThisMachine()
{
    // fftwf_version names the release and the instruction sets it was built
    // for ("fftw-3.3.10-sse2-avx"); this is the single-precision library.
    return fileNameSafe (std::string (fftwf_version) + "-float-" + ProcessorSignature::ofThisMachine());
}

FftWisdomCache FftWisdomCache::forThisUser()
{
    return forThisUser (std::string (machineFolder));
}

FftWisdomCache FftWisdomCache::forThisUser (const std::optional<std::string>& machineFolderToRead)
{
    const auto folder = folderFor (std::getenv ("XDG_CACHE_HOME"), std::getenv ("HOME"));
    if (folder)
        return in (*folder, machineFolderToRead);
    if (! machineFolderToRead)
        return {};

    const auto key = keyForThisMachine();
    return FftWisdomCache (std::nullopt, WisdomFile (fileNameIn (*machineFolderToRead, key), key));
}

FftWisdomCache FftWisdomCache::in (const std::string& folder, const std::optional<std::string>& machineFolderToRead)
{
    const auto key = keyForThisMachine();
    std::optional<WisdomFile> machineFile;
    if (machineFolderToRead)
        machineFile.emplace (fileNameIn (*machineFolderToRead, key), key);
    return FftWisdomCache (WisdomFile (fileNameIn (folder, key), key), std::move (machineFile));
}

bool FftWisdomCache::sameWisdom (std::string_view a, std::string_view b)
{
    return sortedLines (a) == sortedLines (b);
}

std::string FftWisdomCache::fileNameIn (const std::string& folder, const std::string& key)
{
    return folder + '/' + key + fileSuffix;
}

FftWisdomCache::FftWisdomCache (std::optional<WisdomFile> file, std::optional<WisdomFile> machineFile)
    : cacheFile (std::move (file)), machineCacheFile (std::move (machineFile))
{
}

void FftWisdomCache::load()
{
    // FFTW checks that the wisdom comes from the same FFTW build and leaves
    // its own wisdom as it was when it refuses a text. Where two texts hold a
    // plan for the same transform, FFTW keeps the first: the user's own
    // plans, which this user's processes used so far, come before the
    // machine's, which fill in what they lack.
    const auto import = [] (const std::optional<WisdomFile>& file) -> std::optional<std::string> {
        auto wisdom = file ? file->read() : std::nullopt;
        if (wisdom && fftwf_import_wisdom_from_string (wisdom->c_str()) != 0)
            return wisdom;
        return std::nullopt;
    };

    fftwf_import_system_wisdom();
    loadedWisdom = import (cacheFile);
    import (machineCacheFile);
}

bool FftWisdomCache::saveIfLearned()
{
    if (! cacheFile)
        return false;

    const auto wisdom = wisdomOfFftw();
    if (loadedWisdom && sameWisdom (*loadedWisdom, wisdom))
        return false;

    return makeFolders (folderOf (cacheFile->path())) && cacheFile->write (wisdom);
}

} // namespace vel
