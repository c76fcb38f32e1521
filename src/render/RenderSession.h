#pragma once

#include <string>

namespace vel
{

struct RenderOptions;

/** One run of the command-line renderer: applies the options to a fresh
    processor, renders, and reports. Returns the process exit code. */
class RenderSession
{
public:
    static constexpr int exitOk = 0;
    static constexpr int exitBadInput = 2;

    static int run (const RenderOptions& options);

private:
    static void execute (const RenderOptions& options);
};

} // namespace vel
