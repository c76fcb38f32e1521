#pragma once

#include <string>

namespace vel
{

class PluginProcessor;
class RenderPlan;
struct RenderOptions;

/** One run of the command-line renderer: checks the files the run will read
    and write, applies the options to a fresh processor, renders one file, the
    demo or a batch of files, and reports. Returns the process exit code. */
class RenderSession
{
public:
    static constexpr int exitOk = 0;
    static constexpr int exitBadInput = 2;

    static int run (const RenderOptions& options);

private:
    static int execute (const RenderOptions& options);
    static int renderBatch (const RenderOptions& options, const RenderPlan& plan);
    static void configure (PluginProcessor& processor, const RenderOptions& options, const RenderPlan& plan);
};

} // namespace vel
