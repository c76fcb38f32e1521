#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vel
{

/** The renderer's command line, parsed but not yet acted on. */
struct RenderOptions
{
    static constexpr int defaultBlockSize = 512;
    static constexpr int maxBlockSize = 65536;
    static constexpr double defaultPrerollSeconds = 2.0; // as a DAW runs a plug-in before an export
    static constexpr double maxPrerollSeconds = 60.0;

    std::string inputPath;
    std::string outputPath;
    std::string outputDir;                 // batch: every input into this folder
    std::vector<std::string> batchInputs;
    std::string removalMapPath;            // one file or the demo
    bool removalMaps = false;              // batch: <name>.png beside each output
    std::string demoOutputPath;
    std::vector<std::pair<std::string, std::string>> parameterSettings; // --set ID=VALUE, in order
    std::string preset;
    std::string statePath;
    std::string saveStatePath;
    std::string meterPath;
    std::string screenshotPath;
    int blockSize = defaultBlockSize;
    double prerollSeconds = defaultPrerollSeconds;
    bool keepLatency = false;
    bool quiet = false;
    bool listPresets = false;
    bool printParams = false;
    bool showHelp = false;
    bool showVersion = false;

    bool rendersFile() const { return ! inputPath.empty(); }
    bool rendersDemo() const { return ! demoOutputPath.empty(); }
    bool rendersBatch() const { return ! outputDir.empty(); }

    /** Parses argv; on failure returns no options and sets error to one line. */
    static std::optional<RenderOptions> parse (const std::vector<std::string>& args, std::string& error);

    static std::string usage();

private:
    bool takePositional (std::vector<std::string>& positional, std::string& error);
    std::string combinationProblem() const;
};

} // namespace vel
