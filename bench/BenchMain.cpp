/*
 * Runs the selected benchmarks through a reporter that stores CPU time by benchmark name as
 * results arrive, then looks those names up at the end to relate each figure to its floor. The
 * lookup strings must match the names and argument labels used at registration; a mismatch looks
 * the same as a benchmark that did not run.
 */
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include "BenchConstants.h"

namespace
{
using vel::bench::sampleRate;

/** Prints the usual table, then the frame gain computation and each
    processBlock figure as time per second of audio and as a multiple of the
    bare STFT floor at the same FFT size. */
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns (const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns (runs);
        // Aggregates and failed runs are left out, and a later run of the same name replaces the
        // earlier figure.
        for (const auto& run : runs)
            if (run.run_type == Run::RT_Iteration && run.error_occurred == false)
                cpuMs[run.benchmark_name()] = run.GetAdjustedCPUTime() * multiplierToMs (run.time_unit);
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf ("\nper second of stereo audio at 48 kHz (CPU time), in 512-sample blocks but for the last two columns:\n");
        std::printf ("%-6s %12s %18s %18s %18s %18s %18s\n", "fft", "floor ms", "frame gains (x)", "default ms (x)", "worst ms (x)",
                     "64: default (x)", "16: default (x)");
        for (const int fftSize : { 2048, 4096, 8192 })
        {
            const auto fft = std::to_string (fftSize);
            const auto floor = find ("stftFloor/fft:" + fft);
            // One lane's frame at the default Focus, for both lanes' frames in a second.
            const double framesPerSecond = 2.0 * sampleRate / (fftSize / 4);
            // At 2048 the hop is 512, giving 2 * 48000 / 512 = 187.5 frames; a frame costing 0.02
            // ms then counts as 3.75 ms.
            const auto gains = find ("frameGains/fft:" + fft + "/focus:50/lane:1") * framesPerSecond;
            const auto normal = find ("processBlock/fft:" + fft + "/worst:0");
            const auto worst = find ("processBlock/fft:" + fft + "/worst:1");
            const auto blocksOf64 = find ("shortBlocks/fft:" + fft + "/block:64");
            const auto blocksOf16 = find ("shortBlocks/fft:" + fft + "/block:16");
            // With no floor there is nothing to divide by, so filtering out stftFloor drops the
            // whole row.
            if (floor <= 0.0)
                continue;
            std::printf ("%-6s %12.3f %s %s %s %s %s\n", fft.c_str(), floor, cell (gains, floor).c_str(), cell (normal, floor).c_str(),
                         cell (worst, floor).c_str(), cell (blocksOf64, floor).c_str(), cell (blocksOf16, floor).c_str());
        }
    }

private:
    // Adjusted times come in each run's own unit; 250 in microseconds becomes 0.25 here.
    static double multiplierToMs (benchmark::TimeUnit unit)
    {
        switch (unit)
        {
            case benchmark::kNanosecond: return 1e-6;
            case benchmark::kMicrosecond: return 1e-3;
            case benchmark::kMillisecond: return 1.0;
            default: return 1e3;
        }
    }

    /** "ms (multiple)", or a dash for a benchmark that was filtered out. */
    static std::string cell (double ms, double floor)
    {
        // Either form fills 18 characters at ordinary sizes, to line up with the headings: 11 for
        // the time, then a space and "(2.00)".
        char text[32];
        if (ms > 0.0)
            std::snprintf (text, sizeof (text), "%11.3f (%4.2f)", ms, ms / floor);
        else
            std::snprintf (text, sizeof (text), "%18s", "-");
        return text;
    }

    // Returns 0.0 for an unknown name, which the floor check and cell() both take as absent.
    double find (const std::string& name) const
    {
        const auto it = cpuMs.find (name);
        return it == cpuMs.end() ? 0.0 : it->second;
    }

    std::map<std::string, double> cpuMs;
};
} // namespace

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();
    return 0;
}
