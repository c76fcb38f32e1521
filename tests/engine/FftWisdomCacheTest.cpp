/*
 * Checks where the on-disk store of FFTW's planning wisdom lives, what its file is called and when
 * it is written. FFTW keeps wisdom per process, not per cache object, so what one test plans stays
 * known to the next until fftwf_forget_wisdom() drops it; the tests therefore plan sizes of their
 * own: 96, 120, 77 and 78. Those that touch the disk follow one order: load() merges the files
 * into FFTW, a new plan may add to it, and saveIfLearned() reports whether a write was needed.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>

#include <fftw3.h>
#include <sys/utsname.h>

#include "engine/FftWisdomCache.h"
#include "support/TemporaryFolder.h"

namespace vel
{
namespace
{
TEST (FftWisdomCache, LivesUnderXdgCacheHomeOrTheHomeFoldersCache)
{
    struct Case
    {
        // Null stands for an unset variable; nullopt is expected where neither variable gives an
        // absolute path.
        const char* xdgCacheHome;
        const char* home;
        std::optional<std::string> folder;
    };
    const Case cases[] = {
        { "/x/cache", "/home/u", "/x/cache/veltrane" },
        { nullptr, "/home/u", "/home/u/.cache/veltrane" },
        { "", "/home/u", "/home/u/.cache/veltrane" },
        { "relative/cache", "/home/u", "/home/u/.cache/veltrane" }, // the XDG rules: ignore a relative path
        { "/x/cache", nullptr, "/x/cache/veltrane" },
        { nullptr, nullptr, std::nullopt },
        { "relative/cache", nullptr, std::nullopt },
        { nullptr, "relative/home", std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ (FftWisdomCache::folderFor (c.xdgCacheHome, c.home), c.folder)
            << (c.xdgCacheHome ? c.xdgCacheHome : "(unset)") << ", " << (c.home ? c.home : "(unset)");
}

TEST (FftWisdomCache, TheFileIsNamedAfterTheFftwBuildAndTheProcessor)
{
    const auto key = FftWisdomCache::keyForThisMachine();
    EXPECT_EQ (key, FftWisdomCache::keyForThisMachine());
    // No slash or space is allowed, so the key stays a single path component when the folder is
    // put before it.
    EXPECT_EQ (key.find_first_not_of ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._-"),
               std::string::npos);
    // rfind from position 0 can match only at the start, so this means "begins with the version".
    EXPECT_EQ (key.rfind (fftwf_version, 0), 0u) << key;
    EXPECT_NE (key.find ("-float-"), std::string::npos) << key;
    utsname names {};
    ASSERT_EQ (::uname (&names), 0);
    EXPECT_NE (key.find (std::string ("-") + names.machine + "-"), std::string::npos) << key;

    const auto cache = FftWisdomCache::in ("/some/folder");
    ASSERT_TRUE (cache.file().has_value());
    EXPECT_EQ (cache.file()->path(), "/some/folder/" + key + ".wisdom");
    EXPECT_FALSE (FftWisdomCache().file().has_value());
}

/** Plans a size this process has not planned yet, so FFTW learns something. */
void learnSomething (int size)
{
    // Planning with FFTW_ESTIMATE leaves the array untouched, so it needs no initial values.
    // Destroying the plan does not remove its wisdom.
    auto* data = fftwf_alloc_complex (static_cast<size_t> (size));
    fftwf_destroy_plan (fftwf_plan_dft_1d (size, data, data, FFTW_FORWARD, FFTW_ESTIMATE));
    fftwf_free (data);
}

TEST (FftWisdomCache, WritesOnlyWhenFftwLearntSomethingTheFileLacks)
{
    const test::TemporaryFolder scratch ("veltrane-wisdom-cache");
    // With an empty path the folders below would be relative to the working directory.
    ASSERT_FALSE (scratch.path().empty());
    const auto folder = (scratch.path() / "made" / "on demand").string();

    learnSomething (96);
    auto first = FftWisdomCache::in (folder);
    first.load(); // nothing there yet
    EXPECT_TRUE (first.saveIfLearned()) << "a missing file is written, its folders made";
    ASSERT_TRUE (first.file()->read().has_value());

    auto second = FftWisdomCache::in (folder);
    second.load();
    EXPECT_FALSE (second.saveIfLearned()) << "FFTW knows no more than the file";

    // The same object loaded before this plan existed, so it must notice what was learnt since its
    // load.
    learnSomething (120);
    EXPECT_TRUE (second.saveIfLearned());

    auto third = FftWisdomCache::in (folder);
    third.load();
    EXPECT_FALSE (third.saveIfLearned());

    EXPECT_FALSE (FftWisdomCache().saveIfLearned()) << "without a file there is nothing to write";
}

/** Whether FFTW's wisdom holds the plan learnSomething made for this size. */
bool wisdomHas (int size)
{
    auto* data = fftwf_alloc_complex (static_cast<size_t> (size));
    // Size, in-place layout, direction and rigour must match learnSomething, as wisdom applies
    // only to the same problem. FFTW_WISDOM_ONLY yields a null plan instead of planning afresh.
    auto* plan = fftwf_plan_dft_1d (size, data, data, FFTW_FORWARD, FFTW_ESTIMATE | FFTW_WISDOM_ONLY);
    fftwf_destroy_plan (plan);
    fftwf_free (data);
    return plan != nullptr;
}

TEST (FftWisdomCache, TheMachinesFileIsReadAndNeverWritten)
{
    const test::TemporaryFolder scratch ("veltrane-wisdom-machine");
    ASSERT_FALSE (scratch.path().empty());
    const auto machineFolder = (scratch.path() / "machine").string();
    const auto userFolder = (scratch.path() / "user").string();

    // What the package's helper leaves: the machine's file, written as any cache is.
    learnSomething (77);
    ASSERT_TRUE (FftWisdomCache::in (machineFolder).saveIfLearned());
    const auto machineWisdom = FftWisdomCache::in (machineFolder).file()->read();
    ASSERT_TRUE (machineWisdom.has_value());

    // Imitates a new process: without this, 77 would still be known from memory and the load would
    // prove nothing.
    fftwf_forget_wisdom();
    ASSERT_FALSE (wisdomHas (77));
    auto first = FftWisdomCache::in (userFolder, machineFolder);
    first.load();
    EXPECT_TRUE (wisdomHas (77)) << "the machine's file was read";
    learnSomething (78);
    EXPECT_TRUE (first.saveIfLearned()) << "what was new goes to the user's file";
    EXPECT_EQ (FftWisdomCache::in (machineFolder).file()->read(), machineWisdom) << "the machine's file is left as it was";

    fftwf_forget_wisdom();
    auto second = FftWisdomCache::in (userFolder, machineFolder);
    second.load();
    EXPECT_TRUE (wisdomHas (77) && wisdomHas (78));
    EXPECT_FALSE (second.saveIfLearned()) << "FFTW knows no more than the two files";

    // A damaged machine's file is ignored; the user's still counts.
    std::ofstream (FftWisdomCache::in (machineFolder).file()->path(), std::ios::trunc) << "(fftw-3 garbage";
    // The temporary stream closed at the end of its statement, so the garbage is on disk before
    // the load.
    fftwf_forget_wisdom();
    auto third = FftWisdomCache::in (userFolder, machineFolder);
    third.load();
    // 78 was planned after the machine's file was written, so only the user's file can supply it.
    EXPECT_TRUE (wisdomHas (78));
    EXPECT_FALSE (third.saveIfLearned());
}

} // namespace
} // namespace vel
