#pragma once

#include <string>

namespace vel
{

class PluginProcessor;
struct RenderOptions;

/** One run of the command-line renderer: applies the options to a fresh
    processor, renders one file, the demo or a batch of files, and reports.
    Returns the process exit code. */
class RenderSession
{
public:
    static constexpr int exitOk = 0;
    static constexpr int exitBadInput = 2;

    static int run (const RenderOptions& options);

private:
    static int execute (const RenderOptions& options);
    static int renderBatch (const RenderOptions& options);
    static void configure (PluginProcessor& processor, const RenderOptions& options);
};

} // namespace vel
