#include "render/FileIdentity.h"

#include <filesystem>
#include <sys/stat.h>

namespace vel
{
namespace
{
constexpr int maxLinkHops = 40; // as the kernel gives up on a loop of links
}

juce::File FileIdentity::resolved (const juce::File& file)
{
    namespace fs = std::filesystem;
    fs::path path (file.getFullPathName().toStdString());
    std::error_code error;

    for (int hop = 0; hop < maxLinkHops; ++hop)
    {
        // The folders first, so that a link met later is read where it lies.
        const auto folder = fs::weakly_canonical (path.parent_path(), error);
        if (! error)
            path = folder / path.filename();
        if (! fs::is_symlink (fs::symlink_status (path, error)))
            break;
        const auto target = fs::read_symlink (path, error);
        if (error)
            break;
        path = target.is_absolute() ? target : path.parent_path() / target;
    }

    const auto canonical = fs::weakly_canonical (path, error);
    return juce::File (juce::String ((error ? path.lexically_normal() : canonical).string()));
}

std::string FileIdentity::key (const juce::File& file)
{
    const auto path = resolved (file).getFullPathName().toStdString();
    struct stat status {};
    if (::stat (path.c_str(), &status) == 0)
        return "inode " + std::to_string (status.st_dev) + ":" + std::to_string (status.st_ino);
    return "path " + path;
}

} // namespace vel
