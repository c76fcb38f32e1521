#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace vel::test
{

/** A fresh folder under the system's temporary folder, removed with everything in it. */
class TemporaryFolder
{
public:
    explicit TemporaryFolder (const std::string& prefix)
    {
        auto pattern = (std::filesystem::temp_directory_path() / (prefix + ".XXXXXX")).string();
        if (::mkdtemp (pattern.data()) != nullptr)
            folder = pattern;
    }

    ~TemporaryFolder()
    {
        std::error_code ignored;
        if (! folder.empty())
            std::filesystem::remove_all (folder, ignored);
    }

    TemporaryFolder (const TemporaryFolder&) = delete;
    TemporaryFolder& operator= (const TemporaryFolder&) = delete;

    /** Empty when the folder could not be made. */
    const std::filesystem::path& path() const noexcept { return folder; }

private:
    std::filesystem::path folder;
};

inline std::string readBytes (const std::filesystem::path& file)
{
    std::error_code error;
    const auto size = std::filesystem::file_size (file, error);
    std::string bytes (error ? 0 : size, '\0');
    std::ifstream (file, std::ios::binary).read (bytes.data(), static_cast<std::streamsize> (bytes.size()));
    return bytes;
}

/** Into a new file: truncating one in place makes some file systems flush it to the disk on close. */
inline void writeBytes (const std::filesystem::path& file, const std::string& bytes)
{
    std::error_code ignored;
    std::filesystem::remove (file, ignored);
    std::ofstream (file, std::ios::binary) << bytes;
}

} // namespace vel::test
