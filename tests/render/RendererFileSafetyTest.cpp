/*
 * Checks that the renderer doesn't destroy files it was not meant to replace. One group of tests
 * points outputs at inputs, at the state or at each other, directly or through symbolic and hard
 * links, and expects a refusal with nothing written. The others cover replacement that is allowed,
 * renders that fail and renders ended by a signal. The fixture fills a folder with inputs, old
 * outputs and links, renderWritingAll builds a command that writes all the outputs in the table at
 * once, and contentsOf records the folder before and after so that the two records can be
 * compared.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <functional>
#include <map>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "support/NoiseBuffer.h"
#include "support/RendererRun.h"

namespace vel::test
{
namespace
{
constexpr int exitBadInput = 2;
constexpr double sampleRate = 48000.0;

int countLines (const std::string& text) { return static_cast<int> (std::count (text.begin(), text.end(), '\n')); }

/** Every name under a folder with what it holds: a file's size and a hash of
    its bytes, a link's target, or a mark for a folder or a pipe. */
std::map<std::string, std::string> contentsOf (const juce::File& folder)
{
    std::map<std::string, std::string> contents;
    // Links are not followed: folder-link points back at the scratch folder, and going through it
    // would list the same files again and again.
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories, juce::File::FollowSymlinks::no))
    {
        const auto& file = entry.getFile();
        const auto name = file.getRelativePathFrom (folder).toStdString();
        struct stat status {};
        // lstat looks at the entry itself, not at what a link points to. Links are tested before
        // folders for a similar reason: isDirectory follows a link, so folder-link would otherwise
        // be recorded as a folder and a changed target would go unnoticed.
        if (::lstat (file.getFullPathName().toRawUTF8(), &status) == 0 && S_ISFIFO (status.st_mode))
            contents[name] = "named pipe"; // reading it would wait for a writer
        else if (file.isSymbolicLink())
            contents[name] = "link to " + file.getLinkedTarget().getFullPathName().toStdString();
        else if (file.isDirectory())
            contents[name] = "folder";
        else
        {
            juce::MemoryBlock bytes;
            file.loadFileAsData (bytes);
            const std::string raw (static_cast<const char*> (bytes.getData()), bytes.getSize());
            contents[name] = std::to_string (raw.size()) + " bytes, hash " + std::to_string (std::hash<std::string>() (raw));
        }
    }
    return contents;
}

std::vector<std::string> temporariesIn (const juce::File& folder)
{
    std::vector<std::string> names;
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, true, "*partial*"))
        names.push_back (file.getFullPathName().toStdString());
    return names;
}

/** A file each of the renderer's options writes, and what it already holds. */
struct Writer
{
    const char* option; // nullptr: the positional OUTPUT
    const char* name;
};

// Entries are told apart by address, so loops have to take them by reference; a copy would match
// none. The tests that pass writers[0] send it to out.wav, its usual file, which leaves the
// command unchanged. Another entry in first place would make two outputs meet in out.wav.
const Writer writers[] = {
    { nullptr, "out.wav" },
    { "--meter", "meter.csv" },
    { "--save-state", "saved.state" },
    { "--screenshot", "shot.png" },
    { "--removal-map", "map.png" },
};

/** A folder with an input, a state file and an old version of every output,
    plus symbolic and hard links to them. */
class RendererFileSafety : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // 12000 stereo frames come out as 12000 * 2 * 4 = 96000 bytes of float samples, enough to
        // exceed the size limit used in the failure test.
        writeWav (scratch.file ("in.wav"), noise (2, 12000, 21, 0.3f), sampleRate, 16);
        // The renderer makes its own state file here, from a preset and without any audio.
        ASSERT_EQ (RendererRun::run ({ "--preset", "Drum Tight", "--save-state", scratch.path ("in.state") }).exitCode, 0);
        for (const auto& writer : writers)
            ASSERT_TRUE (scratch.file (writer.name).replaceWithText (juce::String ("old ") + writer.name));

        for (const char* name : { "in.wav", "in.state", "out.wav", "meter.csv", "saved.state", "shot.png", "map.png" })
        {
            // The target is a bare name, which resolves within the folder that holds the link. A
            // hard link has no target at all: both names lead to the same file, so comparing paths
            // can't reveal it.
            ASSERT_EQ (::symlink (name, scratch.path (juce::String ("soft-") + name).c_str()), 0);
            ASSERT_EQ (::link (scratch.path (name).c_str(), scratch.path (juce::String ("hard-") + name).c_str()), 0);
        }
        ASSERT_EQ (::symlink (scratch.path ("").c_str(), scratch.path ("folder-link").c_str()), 0);
        // Nothing called not-yet.out exists, so a clash through this link can't be found by
        // comparing inodes; the link has to be followed by name.
        ASSERT_EQ (::symlink ("not-yet.out", scratch.path ("dangling").c_str()), 0);
    }

    /** A single-file render writing every output to its usual file, except one moved elsewhere. */
    std::vector<std::string> renderWritingAll (const Writer& moved, const std::string& movedTo,
                                               const Writer* alsoMoved = nullptr, const std::string& alsoMovedTo = {}) const
    {
        std::vector<std::string> arguments { scratch.path ("in.wav") };
        // Moving the meter to in.wav, for example, gives in.wav out.wav --meter in.wav
        // --save-state saved.state and so on, all as full paths. One run thus checks the moved
        // output among all the others, not alone.
        for (const auto& writer : writers)
        {
            auto target = scratch.path (writer.name);
            if (&writer == &moved)
                target = movedTo;
            else if (&writer == alsoMoved)
                target = alsoMovedTo;
            if (writer.option != nullptr)
                arguments.push_back (writer.option);
            arguments.push_back (target);
        }
        arguments.insert (arguments.end(), { "--state", scratch.path ("in.state"), "--quiet", "--preroll", "0" });
        return arguments;
    }

    void expectRefusedAndNothingChanged (const std::vector<std::string>& arguments, const std::string& mentions)
    {
        const auto before = contentsOf (scratch.file (""));
        const auto run = RendererRun::run (arguments);
        SCOPED_TRACE (::testing::PrintToString (arguments));
        EXPECT_EQ (run.exitCode, exitBadInput);
        EXPECT_EQ (countLines (run.standardError), 1) << run.standardError;
        // rfind with position 0 can match only at the start, so this checks a prefix.
        EXPECT_EQ (run.standardError.rfind ("veltranefx-render: refusing to render: ", 0), 0u) << run.standardError;
        EXPECT_NE (run.standardError.find (mentions), std::string::npos) << run.standardError;
        EXPECT_NE (run.standardError.find ("nothing was written"), std::string::npos) << run.standardError;
        EXPECT_TRUE (run.standardOutput.empty()) << run.standardOutput;
        EXPECT_EQ (contentsOf (scratch.file ("")), before) << "every file byte-unchanged and nothing new";
    }

    ScratchFolder scratch;
};

TEST_F (RendererFileSafety, EveryOutputPointedAtTheInputOrTheStateIsRefused)
{
    for (const auto& writer : writers)
    {
        // Every output meets the input under its own name, a symbolic link, a hard link and,
        // below, a path through a linked folder.
        for (const char* input : { "in.wav", "soft-in.wav", "hard-in.wav" })
            expectRefusedAndNothingChanged (renderWritingAll (writer, scratch.path (input)), "would overwrite the input");
        expectRefusedAndNothingChanged (renderWritingAll (writer, scratch.path ("folder-link/in.wav")),
                                        "would overwrite the input");

        // Only saving the state may replace the state it read.
        if (std::string (writer.name) != "saved.state")
            for (const char* state : { "in.state", "soft-in.state", "hard-in.state" })
                expectRefusedAndNothingChanged (renderWritingAll (writer, scratch.path (state)), "would overwrite the state");
    }
}

TEST_F (RendererFileSafety, EveryOutputPointedAtAnotherOutputIsRefused)
{
    // Five outputs give 20 ordered pairs, each tried with four spellings, so 80 runs. Taking both
    // orders shows that it doesn't matter which of the two is moved.
    for (const auto& writer : writers)
        for (const auto& other : writers)
        {
            if (&writer == &other)
                continue;
            const std::string name = other.name;
            for (const auto& sameFile : { name, "soft-" + name, "hard-" + name })
                expectRefusedAndNothingChanged (renderWritingAll (writer, scratch.path (sameFile)), "would both write the same file");

            // Neither exists yet: one is named through a link that points to the other's name.
            expectRefusedAndNothingChanged (renderWritingAll (writer, scratch.path ("dangling"), &other, scratch.path ("not-yet.out")),
                                            "would both write the same file");
        }
}

TEST_F (RendererFileSafety, DemoAndPrintOnlyRunsAreCheckedToo)
{
    const auto demo = [&] (const char* option, const char* target) {
        return std::vector<std::string> { "--demo", scratch.path ("out.wav"), option, scratch.path (target), "--quiet" };
    };
    // out.wav already exists from the set-up, so its hard and soft links name a real file that the
    // demo would replace.
    expectRefusedAndNothingChanged (demo ("--meter", "hard-out.wav"), "would both write the same file");
    expectRefusedAndNothingChanged (demo ("--removal-map", "soft-out.wav"), "would both write the same file");
    expectRefusedAndNothingChanged ({ "--state", scratch.path ("in.state"), "--screenshot", scratch.path ("soft-in.state") },
                                    "would overwrite the state");
    expectRefusedAndNothingChanged ({ "--save-state", scratch.path ("shot.png"), "--screenshot", scratch.path ("hard-shot.png") },
                                    "would both write the same file");
}

TEST_F (RendererFileSafety, BatchOutputsAndMapsAreCheckedAgainstEveryInputAndEachOther)
{
    ASSERT_TRUE (scratch.file ("dir").createDirectory());
    ASSERT_TRUE (scratch.file ("dir/in.png").replaceWithText ("an input that only has the map's name"));
    ASSERT_TRUE (scratch.file ("linked").createDirectory());
    ASSERT_EQ (::link (scratch.path ("in.wav").c_str(), scratch.path ("linked/in.wav").c_str()), 0);
    ASSERT_TRUE (scratch.file ("elsewhere").createDirectory());
    writeWav (scratch.file ("elsewhere/in.wav"), noise (1, 4000, 22), sampleRate);

    // Options may follow the inputs in the list, which the --save-state case below relies on.
    const auto batch = [&] (std::vector<std::string> inputs, const char* folder = "dir") {
        inputs.insert (inputs.begin(), { "--output-dir", scratch.path (folder) });
        inputs.insert (inputs.end(), { "--removal-maps", "--quiet" });
        return inputs;
    };
    expectRefusedAndNothingChanged (batch ({ scratch.path ("in.wav") }, "linked"), "would overwrite the input");
    expectRefusedAndNothingChanged (batch ({ scratch.path ("in.wav") }, "folder-link"), "would overwrite the input");
    // Here the clash is with a map: in.wav yields dir/in.png, which is also the third input. That
    // input holds plain text, yet the message is about overwriting, because the refusal comes
    // first.
    expectRefusedAndNothingChanged (batch ({ scratch.path ("in.wav"), scratch.path ("soft-in.wav"), scratch.path ("dir/in.png") }),
                                    "would overwrite the input");
    // Two inputs of the same name from different folders both lead to dir/in.wav.
    expectRefusedAndNothingChanged (batch ({ scratch.path ("in.wav"), scratch.path ("elsewhere/in.wav") }),
                                    "would both write the same file");
    expectRefusedAndNothingChanged (batch ({ scratch.path ("in.wav"), "--save-state", scratch.path ("dir/in.wav") }),
                                    "would both write the same file");
    EXPECT_FALSE (scratch.file ("dir/in.wav").exists());
}

TEST_F (RendererFileSafety, SavingTheStateOverTheStateItReadIsAllowed)
{
    for (const char* sameState : { "in.state", "soft-in.state" })
    {
        SCOPED_TRACE (sameState);
        const auto run = RendererRun::run ({ "--state", scratch.path ("in.state"), "--set", "thr=-7", "--save-state",
                                             scratch.path (sameState) });
        ASSERT_EQ (run.exitCode, 0) << run.standardError;
        // Read back through in.state both times, so the second pass looks at the file behind the
        // link.
        const auto reloaded = RendererRun::run ({ "--state", scratch.path ("in.state"), "--print-params" });
        EXPECT_NE (reloaded.standardOutput.find ("thr=-7\n"), std::string::npos) << reloaded.standardOutput;
        EXPECT_NE (reloaded.standardOutput.find ("rel=80\n"), std::string::npos) << "the rest of the state was kept";
    }
    EXPECT_TRUE (scratch.file ("soft-in.state").isSymbolicLink()) << "the link is followed, not replaced";
}

TEST_F (RendererFileSafety, ReplacingFollowsLinksKeepsPermissionsAndLeavesOtherHardLinksAlone)
{
    ASSERT_EQ (::chmod (scratch.path ("out.wav").c_str(), 0640), 0);
    // The renderer inherits this mask, under which a new file gets 0666 & ~0077 = 0600. The
    // replaced file's 0640 can then only come from the old file. The mask belongs to the whole
    // process, so it is restored before an ASSERT can return early.
    const auto previousMask = ::umask (077);
    const auto run = RendererRun::run ({ scratch.path ("in.wav"), scratch.path ("soft-out.wav"), "--meter",
                                         scratch.path ("new.csv"), "--quiet" });
    ::umask (previousMask);
    ASSERT_EQ (run.exitCode, 0) << run.standardError;

    EXPECT_TRUE (scratch.file ("soft-out.wav").isSymbolicLink());
    EXPECT_EQ (readAudio (scratch.file ("out.wav")).getNumSamples(), 12000);
    EXPECT_EQ (scratch.file ("hard-out.wav").loadFileAsString(), "old out.wav") << "a rename replaces one name only";

    struct stat status {};
    ASSERT_EQ (::stat (scratch.path ("out.wav").c_str(), &status), 0);
    EXPECT_EQ (status.st_mode & 07777, 0640u) << "a replaced file keeps its permissions";
    ASSERT_EQ (::stat (scratch.path ("new.csv").c_str(), &status), 0);
    EXPECT_EQ (status.st_mode & 07777, 0600u) << "a new file follows the umask";
    EXPECT_TRUE (temporariesIn (scratch.file ("")).empty());
}

TEST_F (RendererFileSafety, AFailingRenderLeavesEveryOldFileAndNoTemporary)
{
    scratch.file ("damaged.wav").replaceWithText ("RIFF....WAVEfmt no longer audio");
    struct Case
    {
        const char* what;
        std::vector<std::string> arguments;
        off_t fileSizeLimitBytes;
        const char* mentions;
    };
    // The extras come last, so a second --meter or --removal-map has to win over the first for its
    // case to be reached.
    const auto all = [&] (std::vector<std::string> extra) {
        auto arguments = renderWritingAll (writers[0], scratch.path ("out.wav"));
        arguments.insert (arguments.end(), extra.begin(), extra.end());
        return arguments;
    };
    ASSERT_EQ (::mkfifo (scratch.path ("pipe").c_str(), 0644), 0);
    // The cases fail at different times. A missing screenshot folder shows only after the audio is
    // rendered, and even then out.wav and the others have to keep their old contents.
    std::vector<Case> cases = {
        // The output's 96 kB pass the limit in the middle of the render.
        { "the disk refuses more bytes", all ({}), 20000, "cannot write output" },
        { "the meter's folder is missing", all ({ "--meter", scratch.path ("missing/meter.csv") }), 0, "folder does not exist" },
        { "the screenshot's folder is missing, after the render", all ({ "--screenshot", scratch.path ("missing/shot.png") }), 0,
          "folder does not exist" },
        { "an output is a folder", all ({ "--removal-map", scratch.path ("folder-link") }), 0, "is a directory" },
        { "the input is damaged", { scratch.path ("damaged.wav"), scratch.path ("out.wav"), "--meter", scratch.path ("meter.csv") }, 0,
          "damaged.wav" },
        // Renaming over a device or a pipe would replace it with a file.
        { "an output is a named pipe", all ({ "--meter", scratch.path ("pipe") }), 0, "not a regular file" },
    };
    // Root may write any file, so only others can see a read-only file refused.
    if (::geteuid() != 0)
    {
        ASSERT_TRUE (scratch.file ("locked.csv").replaceWithText ("old locked.csv"));
        // Renaming over a file needs write permission for its folder only, so the refusal has to
        // come from a check of the file itself.
        ASSERT_EQ (::chmod (scratch.path ("locked.csv").c_str(), 0444), 0);
        cases.push_back ({ "an output is read-only", all ({ "--meter", scratch.path ("locked.csv") }), 0, "Permission denied" });
        ASSERT_TRUE (scratch.file ("locked").createDirectory());
        ASSERT_TRUE (scratch.file ("locked/map.png").replaceWithText ("old locked/map.png"));
        // The old map is put in first, since nothing can be created in the folder once it is
        // read-only.
        ASSERT_EQ (::chmod (scratch.path ("locked").c_str(), 0555), 0);
        cases.push_back ({ "a folder is read-only", all ({ "--removal-map", scratch.path ("locked/map.png") }), 0,
                           "Permission denied" });
    }

    // The loop uses EXPECT throughout: an ASSERT would return early and skip the chmod after it,
    // and the locked folder could not be emptied.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto before = contentsOf (scratch.file (""));
        const auto run = RendererProcess (c.arguments, c.fileSizeLimitBytes).wait();
        EXPECT_EQ (run.exitCode, exitBadInput);
        EXPECT_EQ (countLines (run.standardError), 1) << run.standardError;
        EXPECT_NE (run.standardError.find (c.mentions), std::string::npos) << run.standardError;
        EXPECT_EQ (contentsOf (scratch.file ("")), before);
        EXPECT_TRUE (temporariesIn (scratch.file ("")).empty());
    }
    ::chmod (scratch.path ("locked").c_str(), 0755); // so that the scratch folder can be removed
}

TEST_F (RendererFileSafety, AnInterruptedRenderLeavesEveryOldFileAndNoTemporary)
{
    using namespace std::chrono_literals;
    // A minute of pre-roll in blocks of one sample keeps the render busy for seconds.
    auto arguments = renderWritingAll (writers[0], scratch.path ("out.wav"));
    // The later --preroll has to win over the 0 already in the command. At 48000 Hz, 60 seconds
    // are 2880000 blocks of one sample.
    arguments.insert (arguments.end(), { "--block", "1", "--preroll", "60" });

    for (const int signal : { SIGINT, SIGTERM, SIGHUP })
    {
        SCOPED_TRACE (signal);
        const auto before = contentsOf (scratch.file (""));
        RendererProcess renderer (arguments);

        const auto giveUp = std::chrono::steady_clock::now() + 60s;
        // A signal sent before a temporary exists would leave nothing to clean up, so the loop
        // waits for the first one, for at most 60 seconds.
        while (temporariesIn (scratch.file ("")).empty() && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for (5ms);
        ASSERT_FALSE (temporariesIn (scratch.file ("")).empty()) << "the render began writing";

        renderer.sendSignal (signal);
        const auto run = renderer.wait();
        // A renderer that cleaned up and then exited normally would fail here, as endingSignal has
        // to name the signal itself.
        EXPECT_EQ (run.endingSignal, signal) << "ended by the signal, as a program should be: " << run.standardError;
        EXPECT_TRUE (temporariesIn (scratch.file ("")).empty());
        EXPECT_EQ (contentsOf (scratch.file ("")), before);
    }
}

} // namespace
} // namespace vel::test
