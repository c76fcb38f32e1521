#include <gtest/gtest.h>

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
    EXPECT_EQ (key.find_first_not_of ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._-"),
               std::string::npos);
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
    auto* data = fftwf_alloc_complex (static_cast<size_t> (size));
    fftwf_destroy_plan (fftwf_plan_dft_1d (size, data, data, FFTW_FORWARD, FFTW_ESTIMATE));
    fftwf_free (data);
}

TEST (FftWisdomCache, WritesOnlyWhenFftwLearntSomethingTheFileLacks)
{
    const test::TemporaryFolder scratch ("veltrane-wisdom-cache");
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

    learnSomething (120);
    EXPECT_TRUE (second.saveIfLearned());

    auto third = FftWisdomCache::in (folder);
    third.load();
    EXPECT_FALSE (third.saveIfLearned());

    EXPECT_FALSE (FftWisdomCache().saveIfLearned()) << "without a file there is nothing to write";
}

} // namespace
} // namespace vel
