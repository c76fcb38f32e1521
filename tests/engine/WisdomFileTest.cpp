/*
 * Exercises a keyed cache file on disk: what is written must be read back whole, and anything
 * damaged, foreign or unreadable must give no value instead of wrong data. The fixture gives each
 * test its own temporary folder and builds a new WisdomFile for each access, so results can only
 * come from the disk. Tests spoil the file through raw byte access, list the folder to spot
 * leftovers, and run several writers against one reader to check that replacement is atomic.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/WisdomFile.h"
#include "support/TemporaryFolder.h"

namespace vel
{
namespace
{
namespace fs = std::filesystem;

const std::string key = "fftw-3.3.10-sse2-avx-float-x86_64-0123456789abcdef";
const std::string wisdom = "(fftw-3.3.10 fftwf_wisdom #x1 #x2 #x3 #x4\n"
                           "  (fftwf_codelet_r2cf_32 2 #x11bdd #x11bdd #x0 #x1 #x2 #x3 #x4)\n)\n";

using test::readBytes;
using test::writeBytes;

class WisdomFileTest : public ::testing::Test
{
protected:
    // A fatal failure here keeps the test body from running, so no test works on an empty path.
    void SetUp() override { ASSERT_FALSE (folder.empty()); }

    // Directory order is unspecified, which does not matter here as the tests expect exactly one
    // name.
    std::vector<std::string> namesInFolder() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator (folder))
            names.push_back (entry.path().filename().string());
        return names;
    }

    // Must be declared before folder, which refers to the path inside it; members are initialised
    // in this order.
    test::TemporaryFolder scratch { "veltrane-wisdom-file" };
    const fs::path& folder = scratch.path();
    std::string path() const { return (folder / "cache.wisdom").string(); }
    WisdomFile file() const { return WisdomFile (path(), key); }
};

TEST_F (WisdomFileTest, GivesBackWhatWasWrittenAndLeavesOnlyThePrivateFile)
{
    // The empty text must come back as an empty string, which is distinct from no value, the sign
    // of a refused file.
    for (const std::string& text : { std::string(), std::string ("x"), wisdom, std::string (70000, 'w') })
    {
        ASSERT_TRUE (file().write (text));
        EXPECT_EQ (file().read(), text);
    }

    struct stat info {};
    ASSERT_EQ (::stat (path().c_str(), &info), 0);
    // The mask leaves only the permission bits: read and write for the owner, nothing for group or
    // others.
    EXPECT_EQ (info.st_mode & 0777, 0600u);
    EXPECT_EQ (namesInFolder(), std::vector<std::string> { "cache.wisdom" });
}

TEST_F (WisdomFileTest, RefusesEveryTruncationAndEverySingleByteChange)
{
    ASSERT_TRUE (file().write (wisdom));
    const auto whole = readBytes (path());

    // Starts at an empty file and stops one byte short of the whole, so each length tried is a
    // real truncation.
    for (size_t length = 0; length < whole.size(); ++length)
    {
        writeBytes (path(), whole.substr (0, length));
        EXPECT_FALSE (file().read().has_value()) << "cut to " << length << " bytes";
    }
    for (size_t at = 0; at < whole.size(); ++at)
    {
        auto changed = whole;
        // Flipping one bit guarantees a different byte whatever it was, for example 'f' becomes
        // 'F'. Since each position is tried, header and content must both be covered by the check.
        changed[at] = static_cast<char> (changed[at] ^ 0x20);
        writeBytes (path(), changed);
        EXPECT_FALSE (file().read().has_value()) << "byte " << at << " changed";
    }
}

TEST_F (WisdomFileTest, RefusesWhatIsNotAWholeFileOfItsOwnKey)
{
    // Each entry prepares the path in its own way after the loop has cleared it. The other key is
    // this one with a character added, so comparing only a prefix would accept it. The pipe case
    // needs a read that does not block: a plain blocking open would wait for a writer and hang the
    // test.
    const std::vector<std::pair<const char*, std::function<void()>>> cases {
        { "missing", [] {} },
        { "a byte appended", [&] { ASSERT_TRUE (file().write (wisdom)); writeBytes (path(), readBytes (path()) + ")"); } },
        { "another key", [&] { ASSERT_TRUE (WisdomFile (path(), key + "0").write (wisdom)); } },
        { "FFTW's wisdom alone", [&] { writeBytes (path(), wisdom); } },
        { "empty", [&] { writeBytes (path(), ""); } },
        { "over the size limit", [&] { writeBytes (path(), std::string (WisdomFile::maxBytes + 1, 'w')); } },
        { "a folder", [&] { fs::create_directory (path()); } },
        { "a pipe nobody writes to", [&] { ASSERT_EQ (::mkfifo (path().c_str(), 0600), 0); } },
    };
    for (const auto& [name, make] : cases)
    {
        // remove_all, since an earlier case may have left a folder there; it also accepts a path
        // that does not exist.
        fs::remove_all (path());
        make();
        EXPECT_FALSE (file().read().has_value()) << name;
    }
}

TEST_F (WisdomFileTest, AWriteThatCannotSucceedLeavesTheOldFileAndNothingElse)
{
    ASSERT_TRUE (file().write (wisdom));
    const auto before = readBytes (path());

    // The header makes this one byte over the limit: it could never be read back.
    EXPECT_FALSE (file().write (std::string (WisdomFile::maxBytes, 'w')));
    EXPECT_EQ (readBytes (path()), before);
    EXPECT_EQ (namesInFolder(), std::vector<std::string> { "cache.wisdom" });

    // A write does not create missing parent folders; it fails and leaves the disk as it was.
    EXPECT_FALSE (WisdomFile ((folder / "missing" / "cache.wisdom").string(), key).write (wisdom));
    EXPECT_FALSE (fs::exists (folder / "missing"));
}

TEST_F (WisdomFileTest, WritersAtOnceNeverShowAReaderAMixture)
{
    constexpr int writers = 4, writesEach = 40;
    std::atomic<int> running { writers };
    std::vector<std::thread> threads;
    for (int w = 0; w < writers; ++w)
        threads.emplace_back ([&, w] {
            // Each writer repeats one letter at its own length: 1000 'a', 1997 'b', 2994 'c' and
            // 3991 'd'. A blend of two writes would contain two different letters.
            const std::string mine (static_cast<size_t> (1000 + 997 * w), static_cast<char> ('a' + w));
            for (int i = 0; i < writesEach; ++i)
                EXPECT_TRUE (file().write (mine));
            // Counted down only after the last write, so the reader loop keeps going as long as
            // writes may happen.
            --running;
        });

    // Each read goes through a descriptor of its own, so it sees one version
    // of the file whatever is renamed over it meanwhile.
    int reads = 0;
    while (running > 0)
    {
        const int fd = ::open (path().c_str(), O_RDONLY | O_CLOEXEC);
        // Before the first write has finished there is no file yet, so this is not a failure and
        // the loop tries again.
        if (fd < 0)
            continue;
        // Opening this path reaches the file behind the descriptor, even if its name has meanwhile
        // been given to a newer one. This relies on Linux's proc file system.
        const auto seen = WisdomFile ("/proc/self/fd/" + std::to_string (fd), key).read();
        ::close (fd);
        ++reads;
        ASSERT_TRUE (seen.has_value()) << "read " << reads;
        EXPECT_TRUE (seen->find_first_not_of (seen->front()) == std::string::npos) << "a mixture of writers";
    }
    for (auto& thread : threads)
        thread.join();

    EXPECT_TRUE (file().read().has_value());
    EXPECT_EQ (namesInFolder(), std::vector<std::string> { "cache.wisdom" });
}

} // namespace
} // namespace vel
