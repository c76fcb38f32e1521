/*
 * A run goes through fork and exec: the child sends its output to two files in the object's
 * scratch folder and becomes the renderer, while the parent keeps the pid. wait() reaps the child
 * and only then reads those files into a RendererRun. A positive pid means a child not yet reaped,
 * and the signalling, waiting and destroying code all rely on that. The remaining functions make
 * unique scratch folders and write and read audio files for the tests.
 */
#include "support/RendererRun.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vel::test
{
namespace
{
// Also the shell's status for a command it cannot find. A test sees it as exitCode when the
// redirection or the exec failed.
constexpr int execFailed = 127;
constexpr mode_t captureMode = 0644;

/** In the child between fork and exec: only calls that are safe there. */
[[noreturn]] void becomeRenderer (const char* outPath, const char* errPath, char* const* argv, off_t fileSizeLimitBytes)
{
    const int in = ::open ("/dev/null", O_RDONLY);
    const int out = ::open (outPath, O_WRONLY | O_CREAT | O_TRUNC, captureMode);
    const int err = ::open (errPath, O_WRONLY | O_CREAT | O_TRUNC, captureMode);
    if (in < 0 || out < 0 || err < 0 || ::dup2 (in, STDIN_FILENO) < 0 || ::dup2 (out, STDOUT_FILENO) < 0
        || ::dup2 (err, STDERR_FILENO) < 0)
        ::_exit (execFailed);

    if (fileSizeLimitBytes > 0)
    {
        // The limit survives exec and holds for the captured output files too. Writing past it
        // raises SIGXFSZ, which ends the process by default.
        const rlimit limit { static_cast<rlim_t> (fileSizeLimitBytes), static_cast<rlim_t> (fileSizeLimitBytes) };
        ::setrlimit (RLIMIT_FSIZE, &limit);
    }

    // The test's own runner may have been started with these ignored or blocked.
    for (const int signal : { SIGHUP, SIGINT, SIGTERM, SIGXFSZ })
        std::signal (signal, SIG_DFL);
    // The signal mask and ignored signals are inherited through exec, so without this a signal
    // from sendSignal() might never take effect.
    sigset_t none;
    sigemptyset (&none);
    ::sigprocmask (SIG_SETMASK, &none, nullptr);

    ::execv (argv[0], argv);
    ::_exit (execFailed);
}
} // namespace

RendererRun RendererRun::run (const std::vector<std::string>& arguments)
{
    // The temporary lives until the full expression ends, so its capture folder still exists while
    // wait() reads from it.
    return RendererProcess (arguments).wait();
}

RendererProcess::RendererProcess (const std::vector<std::string>& arguments, off_t fileSizeLimitBytes)
{
    // Everything the child needs is made before fork, where allocating is safe.
    std::vector<std::string> command { VELTRANE_RENDER_EXE };
    command.insert (command.end(), arguments.begin(), arguments.end());
    // Points into the strings of command, which must not change from here on; execv needs the
    // closing null.
    std::vector<char*> argv;
    for (auto& word : command)
        argv.push_back (word.data());
    argv.push_back (nullptr);
    const auto outPath = capture.path ("out");
    const auto errPath = capture.path ("err");

    // If fork fails, pid stays negative and wait() reports exitCode -1 with endingSignal 0. The
    // child never returns from becomeRenderer, so it runs no destructor that would delete the
    // parent's folder.
    pid = ::fork();
    if (pid == 0)
        becomeRenderer (outPath.c_str(), errPath.c_str(), argv.data(), fileSizeLimitBytes);
}

// Does nothing after wait(). Otherwise the child is killed and reaped before the capture member
// removes the folder it writes to.
RendererProcess::~RendererProcess()
{
    if (pid <= 0)
        return;
    ::kill (pid, SIGKILL);
    ::waitpid (pid, nullptr, 0);
}

void RendererProcess::sendSignal (int signal) const
{
    // kill() with pid -1 would signal every process it may reach, hence the check.
    if (pid > 0)
        ::kill (pid, signal);
}

RendererRun RendererProcess::wait()
{
    RendererRun result;
    int status = 0;
    pid_t reaped = -1;
    if (pid > 0)
        do
            reaped = ::waitpid (pid, &status, 0);
        while (reaped < 0 && errno == EINTR);

    if (reaped > 0)
    {
        // An exit with status 3 gives 3 and 0; an end by SIGKILL gives -1 and 9.
        result.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
        result.endingSignal = WIFSIGNALED (status) ? WTERMSIG (status) : 0;
    }
    // The system may reuse a reaped pid, so it is forgotten at once.
    pid = -1;
    result.standardOutput = capture.file ("out").loadFileAsString().toStdString();
    result.standardError = capture.file ("err").loadFileAsString().toStdString();
    return result;
}

ScratchFolder::ScratchFolder()
{
    // Test processes run in parallel: a name unique to this process and object
    // keeps two of them from sharing (and deleting) one folder.
    const auto name = "veltrane-test-" + juce::String (static_cast<int> (getpid())) + "-"
                      + juce::String::toHexString (juce::Random().nextInt64());
    folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile (name, "");
    folder.createDirectory();
}

ScratchFolder::~ScratchFolder()
{
    folder.deleteRecursively();
}

void writeWav (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate, int bits)
{
    // FileOutputStream appends to an existing file, so an old one has to go first.
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), sampleRate, static_cast<unsigned int> (buffer.getNumChannels()), bits, {}, 0));
    if (writer == nullptr)
        return;
    // The writer owns the stream once it has been created; before that, on the early return, the
    // unique_ptr still deletes it.
    stream.release();
    writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}

// When the file cannot be read, sampleRate and bitsPerSample keep the values the caller gave them.
juce::AudioBuffer<float> readAudio (const juce::File& file, double* sampleRate, int* bitsPerSample)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
        return {};

    juce::AudioBuffer<float> buffer (static_cast<int> (reader->numChannels), static_cast<int> (reader->lengthInSamples));
    reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
    if (sampleRate != nullptr)
        *sampleRate = reader->sampleRate;
    if (bitsPerSample != nullptr)
        *bitsPerSample = static_cast<int> (reader->bitsPerSample);
    return buffer;
}

} // namespace vel::test
