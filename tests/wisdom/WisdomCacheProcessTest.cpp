// The FFTW wisdom cache across processes: each case starts the plan probe
// (what the first instance in a new process does) against a cache folder in
// a given state and checks what it left there.

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fftw3.h>

#include "engine/FftWisdomCache.h"
#include "engine/WisdomFile.h"
#include "support/TemporaryFolder.h"

extern char** environ;

namespace vel
{
namespace
{
namespace fs = std::filesystem;

enum class Mode
{
    host,                   // FFTW measures without a time limit, as in a plug-in host
    ownProcess,             // the renderer's and the test programs' bounded planning
    hostWithAnotherCopy,    // a host whose FFTW already planned the transforms (another copy of the engine)
};

struct ProbeResult
{
    int exitCode = -1;
    double planningMs = -1.0;
};

/** The probe, started at construction with this process's environment minus
    HOME and XDG_CACHE_HOME, plus the given variables. */
class Probe
{
public:
    Probe (const std::vector<std::string>& variables, Mode mode, std::vector<std::string> arguments = {})
    {
        std::vector<std::string> environment;
        for (char** entry = environ; *entry != nullptr; ++entry)
        {
            const std::string variable (*entry);
            if (variable.rfind ("HOME=", 0) != 0 && variable.rfind ("XDG_CACHE_HOME=", 0) != 0)
                environment.push_back (variable);
        }
        environment.insert (environment.end(), variables.begin(), variables.end());

        std::vector<char*> envp;
        for (auto& variable : environment)
            envp.push_back (variable.data());
        envp.push_back (nullptr);

        std::string program = VELTRANE_PLAN_PROBE_EXE, ownProcess = "--own-process",
                    plannedElsewhere = "--planned-elsewhere-first";
        std::vector<char*> argv { program.data() };
        if (mode == Mode::ownProcess)
            argv.push_back (ownProcess.data());
        if (mode == Mode::hostWithAnotherCopy)
            argv.push_back (plannedElsewhere.data());
        for (auto& argument : arguments)
            argv.push_back (argument.data());
        argv.push_back (nullptr);

        int fds[2];
        if (::pipe2 (fds, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_adddup2 (&actions, fds[1], STDOUT_FILENO);
        if (::posix_spawn (&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy (&actions);
        ::close (fds[1]);
        output = fds[0];
    }

    ProbeResult wait()
    {
        ProbeResult result;
        std::string text;
        char chunk[256];
        for (ssize_t got; (got = ::read (output, chunk, sizeof (chunk))) > 0;)
            text.append (chunk, static_cast<size_t> (got));
        ::close (output);

        int status = 0;
        if (pid > 0 && ::waitpid (pid, &status, 0) == pid && WIFEXITED (status))
            result.exitCode = WEXITSTATUS (status);
        std::sscanf (text.c_str(), "planning_ms=%lf", &result.planningMs);
        return result;
    }

private:
    pid_t pid = -1;
    int output = -1;
};

ProbeResult runProbe (const std::vector<std::string>& variables, Mode mode, const std::vector<std::string>& arguments = {})
{
    return Probe (variables, mode, arguments).wait();
}

using test::readBytes;
using test::writeBytes;

ino_t inodeOf (const fs::path& path)
{
    struct stat info {};
    return ::stat (path.c_str(), &info) == 0 ? info.st_ino : 0;
}

/** True when FFTW in this process takes the text as single-precision wisdom. */
bool fftwAccepts (const std::string& wisdom)
{
    return fftwf_import_wisdom_from_string (wisdom.c_str()) != 0;
}

class WisdomCacheAcrossProcesses : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_FALSE (scratch.empty()); }

    std::string cacheHome() const { return (scratch / "cache").string(); }
    fs::path cacheFolder() const { return scratch / "cache" / "veltrane"; }
    WisdomFile cacheFile() const { return *FftWisdomCache::in (cacheFolder().string()).file(); }

    ProbeResult run (Mode mode) const { return runProbe ({ "XDG_CACHE_HOME=" + cacheHome() }, mode); }

    /** The only thing in the cache folder is the cache file itself. */
    void expectOnlyTheCacheFile() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator (cacheFolder()))
            names.push_back (entry.path().filename().string());
        EXPECT_EQ (names, std::vector<std::string> { fs::path (cacheFile().path()).filename().string() });
    }

    test::TemporaryFolder temporary { "veltrane-wisdom" };
    const fs::path& scratch = temporary.path();
};

TEST_F (WisdomCacheAcrossProcesses, AColdCacheIsWrittenAndLaterProcessesPlanFromItWithoutMeasuring)
{
    const auto cold = run (Mode::host);
    ASSERT_EQ (cold.exitCode, 0);
    const auto wisdom = cacheFile().read();
    ASSERT_TRUE (wisdom.has_value()) << "no whole cache file at " << cacheFile().path();
    EXPECT_TRUE (fftwAccepts (*wisdom));
    expectOnlyTheCacheFile();
    const auto written = inodeOf (cacheFile().path());

    // A second host process, then the renderer's kind: both take the full
    // plans from the cache, so FFTW learns nothing and the file stays as it is.
    for (const auto mode : { Mode::host, Mode::ownProcess })
    {
        const auto warm = run (mode);
        ASSERT_EQ (warm.exitCode, 0);
        EXPECT_EQ (inodeOf (cacheFile().path()), written) << "the cache was written again: something was measured";
        EXPECT_LT (warm.planningMs * 4.0, cold.planningMs) << "cold " << cold.planningMs << " ms";
    }
    EXPECT_EQ (cacheFile().read(), wisdom);
}

TEST_F (WisdomCacheAcrossProcesses, WithTheMachinesCacheAFirstProcessMeasuresNothing)
{
    // What the package's postinst does: the helper measures into the machine's folder.
    const auto machine = scratch / "machine";
    const auto helper = std::string (VELTRANE_FFTW_WISDOM_EXE) + " '" + machine.string() + "' >/dev/null";
    ASSERT_EQ (std::system (helper.c_str()), 0);
    const auto machineFile = *FftWisdomCache::in (machine.string()).file();
    const auto machineWisdom = machineFile.read();
    ASSERT_TRUE (machineWisdom.has_value());
    const auto cold = run (Mode::host);
    ASSERT_EQ (cold.exitCode, 0);
    fs::remove_all (cacheFolder());

    // A host's first instance and the renderer's kind, each with an empty
    // cache of its own: everything comes from the machine's file, which
    // their caches then repeat.
    for (const auto mode : { Mode::host, Mode::ownProcess })
    {
        const auto first = runProbe ({ "XDG_CACHE_HOME=" + cacheHome() }, mode, { "--machine-folder", machine.string() });
        ASSERT_EQ (first.exitCode, 0);
        EXPECT_LT (first.planningMs * 4.0, cold.planningMs) << "cold " << cold.planningMs << " ms";
        const auto userWisdom = cacheFile().read();
        ASSERT_TRUE (userWisdom.has_value());
        EXPECT_TRUE (FftWisdomCache::sameWisdom (*userWisdom, *machineWisdom)) << "something was measured";
        fs::remove_all (cacheFolder());
    }
    EXPECT_EQ (machineFile.read(), machineWisdom) << "the machine's file is only read";

    // Run again, the helper finds its file whole and leaves it alone.
    const auto written = inodeOf (machineFile.path());
    ASSERT_EQ (std::system (helper.c_str()), 0);
    EXPECT_EQ (inodeOf (machineFile.path()), written);
}

TEST_F (WisdomCacheAcrossProcesses, BoundedPlanningIsCachedTooAndAHostStillMeasuresInFull)
{
    const auto cold = run (Mode::ownProcess);
    ASSERT_EQ (cold.exitCode, 0);
    ASSERT_TRUE (cacheFile().read().has_value());
    const auto written = inodeOf (cacheFile().path());

    const auto warm = run (Mode::ownProcess);
    ASSERT_EQ (warm.exitCode, 0);
    EXPECT_EQ (inodeOf (cacheFile().path()), written);
    EXPECT_LT (warm.planningMs * 4.0, cold.planningMs) << "cold " << cold.planningMs << " ms";

    // Plans made in a hurry do not satisfy a host, which measures and adds its own.
    ASSERT_EQ (run (Mode::host).exitCode, 0);
    EXPECT_NE (inodeOf (cacheFile().path()), written);
    EXPECT_TRUE (cacheFile().read().has_value());
}

TEST_F (WisdomCacheAcrossProcesses, WisdomIsLeftAloneWhenFftwAlreadyHasThePlans)
{
    // Another copy of the engine in the host measured them first: FFTW's
    // wisdom, which its planner lock does not cover, is neither read nor written.
    ASSERT_EQ (run (Mode::hostWithAnotherCopy).exitCode, 0);
    EXPECT_FALSE (fs::exists (cacheFolder()));
}

struct Damage
{
    const char* name;
    std::function<void (const WisdomFile& file)> apply;
};

/** Wisdom this FFTW accepts, so that only our own checks can refuse the
    damaged files made from it. */
std::string acceptableWisdom()
{
    auto* data = fftwf_alloc_complex (64);
    fftwf_destroy_plan (fftwf_plan_dft_1d (64, data, data, FFTW_FORWARD, FFTW_ESTIMATE));
    fftwf_free (data);
    std::string wisdom;
    fftwf_export_wisdom ([] (char c, void* out) { static_cast<std::string*> (out)->push_back (c); }, &wisdom);
    return wisdom;
}

const Damage damages[] = {
    { "truncated",
      [] (const WisdomFile& file) {
          ASSERT_TRUE (file.write (acceptableWisdom()));
          fs::resize_file (file.path(), fs::file_size (file.path()) / 2);
      } },
    { "one byte changed",
      [] (const WisdomFile& file) {
          ASSERT_TRUE (file.write (acceptableWisdom()));
          auto bytes = readBytes (file.path());
          bytes[bytes.size() - 5] ^= 0x01;
          writeBytes (file.path(), bytes);
      } },
    { "written for another FFTW build",
      [] (const WisdomFile& file) {
          ASSERT_TRUE (WisdomFile (file.path(), "fftw-3.3.9-float-x86_64-0").write (acceptableWisdom()));
      } },
    { "whole, but wisdom FFTW refuses (double precision)",
      [] (const WisdomFile& file) {
          ASSERT_TRUE (file.write ("(fftw-3.3.10 fftw_wisdom #x0 #x0 #x0 #x0\n)\n"));
      } },
    { "plain FFTW wisdom without our header",
      [] (const WisdomFile& file) { writeBytes (file.path(), acceptableWisdom()); } },
    { "larger than any cache",
      [] (const WisdomFile& file) { writeBytes (file.path(), std::string (WisdomFile::maxBytes + 1, '(')); } },
};

TEST_F (WisdomCacheAcrossProcesses, ADamagedTruncatedOrForeignFileIsIgnoredAndReplacedWithAWholeOne)
{
    fs::create_directories (cacheFolder());
    for (const auto& damage : damages)
    {
        SCOPED_TRACE (damage.name);
        fs::remove (cacheFile().path());
        damage.apply (cacheFile());
        const auto before = cacheFile().read();
        ASSERT_FALSE (before.has_value() && fftwAccepts (*before)) << "not damaged";

        ASSERT_EQ (run (Mode::ownProcess).exitCode, 0);
        const auto wisdom = cacheFile().read();
        ASSERT_TRUE (wisdom.has_value());
        EXPECT_TRUE (fftwAccepts (*wisdom));
        expectOnlyTheCacheFile();
    }
}

TEST_F (WisdomCacheAcrossProcesses, AFolderInTheFilesPlaceLeavesPlanningWorkingAndNothingBehind)
{
    fs::create_directories (cacheFile().path());
    ASSERT_EQ (run (Mode::ownProcess).exitCode, 0);
    EXPECT_TRUE (fs::is_directory (cacheFile().path()));
    expectOnlyTheCacheFile();
}

TEST_F (WisdomCacheAcrossProcesses, WithoutAUsableCacheFolderPlanningStillWorks)
{
    const auto regularFile = scratch / "a-file";
    writeBytes (regularFile, "not a folder");
    const std::string relativeFolder = "veltrane-relative-cache-" + std::to_string (::getpid());

    const std::vector<std::vector<std::string>> environments {
        {},                                                            // neither HOME nor XDG_CACHE_HOME
        { "XDG_CACHE_HOME=" + (regularFile / "cache").string() },      // cannot be made
        { "HOME=" + (regularFile / "home").string() },                 // nor this
        { "XDG_CACHE_HOME=" + relativeFolder },                        // relative: ignored
    };
    for (const auto& environment : environments)
    {
        const auto described = environment.empty() ? std::string ("no HOME") : environment.front();
        EXPECT_EQ (runProbe (environment, Mode::ownProcess).exitCode, 0) << described;
    }
    EXPECT_EQ (readBytes (regularFile), "not a folder");
    EXPECT_FALSE (fs::exists (relativeFolder));
}

TEST_F (WisdomCacheAcrossProcesses, ProcessesWritingAtOnceLeaveOneWholeFile)
{
    constexpr int processes = 6;
    std::vector<Probe> probes;
    probes.reserve (processes);
    for (int i = 0; i < processes; ++i)
        probes.emplace_back (std::vector<std::string> { "XDG_CACHE_HOME=" + cacheHome() }, Mode::ownProcess);
    for (auto& probe : probes)
        EXPECT_EQ (probe.wait().exitCode, 0);

    ASSERT_TRUE (cacheFile().read().has_value());
    expectOnlyTheCacheFile();

    // Whichever process wrote last, its file holds all a later one needs.
    const auto written = inodeOf (cacheFile().path());
    ASSERT_EQ (run (Mode::ownProcess).exitCode, 0);
    EXPECT_EQ (inodeOf (cacheFile().path()), written);
}

} // namespace
} // namespace vel
