/*
 * Turns command-line arguments into a RenderOptions value or an error text for the user. parse
 * walks the arguments once, stores what the options say and sets the plain words aside.
 * takePositional then gives those words their meaning, and combinationProblem judges the complete
 * set last. A failure returns nullopt with error filled in; a success leaves error empty. Paths,
 * preset names and parameter values are kept as plain text, without a check that they exist or
 * make sense.
 */
#include "render/RenderOptions.h"

#include <cerrno>
#include <cstdlib>

namespace vel
{
namespace
{
bool parseBlockSize (const std::string& text, int& result)
{
    // strtol would turn empty text into 0 without reporting an error.
    if (text.empty())
        return false;

    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an older value would look
    // like a failure.
    errno = 0;
    const long value = std::strtol (text.c_str(), &end, 10);
    // The test of *end refuses trailing characters, as in 512x. On every refusal result keeps its
    // old value.
    if (errno != 0 || end == nullptr || *end != '\0' || value < 1 || value > RenderOptions::maxBlockSize)
        return false;

    result = static_cast<int> (value);
    return true;
}

bool parsePrerollSeconds (const std::string& text, double& result)
{
    // Needed here: strtod reads empty text as 0 and stops at its end, and 0 is a valid pre-roll,
    // so the later checks would accept it.
    if (text.empty())
        return false;

    char* end = nullptr;
    errno = 0;
    // Fractions and exponents are accepted, so 1.5 and 1e0 both work. Infinity fails the upper
    // bound.
    const double value = std::strtod (text.c_str(), &end);
    // The comparisons are false for NaN, which is refused with the rest.
    if (errno != 0 || end == nullptr || *end != '\0' || ! (value >= 0.0 && value <= RenderOptions::maxPrerollSeconds))
        return false;

    result = value;
    return true;
}
} // namespace

std::string RenderOptions::usage()
{
    // Cuts the limits down to whole seconds for display, so a fractional constant would be shown
    // without its fraction.
    const auto seconds = [] (double value) { return std::to_string (static_cast<int> (value)); };
    // The block size range and its default are typed out here, and the range again in parse's
    // error text. A change of maxBlockSize has to be carried into both, while the pre-roll limits
    // follow their constants.
    return "usage: veltranefx-render INPUT OUTPUT [options]\n"
           "       veltranefx-render --output-dir DIR INPUT... [options]\n"
           "       veltranefx-render --demo OUTPUT [options]\n"
           "Renders WAV, AIFF or FLAC to 32-bit float WAV. With --output-dir, each INPUT\n"
           "becomes DIR/<name>.wav (DIR is made if missing); a file that fails is reported\n"
           "and skipped, and the exit code is then 2.\n"
           "Nothing is written when a file to be written (OUTPUT, --meter, --save-state,\n"
           "--screenshot, a map) is an input, the --state file or another output, by any\n"
           "name or link (--save-state may name the --state file). Every file is written\n"
           "beside its target and renamed over it when complete: a run that fails or is\n"
           "interrupted leaves the old file as it was.\n"
           "options:\n"
           "  --set ID=VALUE     set a parameter in its own units (repeatable)\n"
           "  --preset NAME|N    select a program before --set applies\n"
           "  --list-presets     print INDEX<TAB>NAME for every program\n"
           "  --state FILE       load a saved state first\n"
           "  --save-state FILE  write the state after everything else\n"
           "  --print-params     print id=value for the fifteen parameters\n"
           "  --block N          block size, 1 to 65536 (default 512)\n"
           "  --preroll SECONDS  run the processor on this much silence before the file,\n"
           "                     as a DAW does before an export (0 to "
           + seconds (maxPrerollSeconds) + ", default " + seconds (defaultPrerollSeconds) + ";\n"
           "                     0: the output of a freshly prepared processor)\n"
           "  --keep-latency     keep the plug-in's latency in the output\n"
           "  --meter FILE.csv   write blockStartSample,gainReductionDb per block\n"
           "  --screenshot FILE.png  paint the window after rendering\n"
           "  --removal-map FILE.png  picture of what was removed over the whole file:\n"
           "                     gain reduction of the left (or mid) lane over time and\n"
           "                     frequency, with the meter and the input level beneath\n"
           "  --removal-maps     with --output-dir: a map DIR/<name>.png for every input\n"
           "  --quiet            no progress bar\n"
           "  --version          print the program's name and version\n";
}

std::optional<RenderOptions> RenderOptions::parse (const std::vector<std::string>& args, std::string& error)
{
    RenderOptions options;
    std::vector<std::string> positional;

    for (size_t i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];

        // Moves i on to the value, so the loop does not see it as an argument of its own. The next
        // argument is taken whatever it looks like: --preset --quiet selects a preset named
        // --quiet.
        auto takeValue = [&] (std::string& destination) {
            if (i + 1 >= args.size())
            {
                error = "option " + arg + " needs a value";
                return false;
            }
            destination = args[++i];
            return true;
        };

        if (arg == "--set")
        {
            std::string assignment;
            if (! takeValue (assignment))
                return std::nullopt;

            // Splits at the first equals sign: a=b=c gives the id a and the value b=c. An empty id
            // is refused, but an empty value, as in a=, is passed on.
            const auto equals = assignment.find ('=');
            if (equals == std::string::npos || equals == 0)
            {
                error = "--set expects ID=VALUE, got '" + assignment + "'";
                return std::nullopt;
            }
            // Settings are kept in the order given, and repeated ids are not merged.
            options.parameterSettings.emplace_back (assignment.substr (0, equals), assignment.substr (equals + 1));
        }
        else if (arg == "--block")
        {
            std::string text;
            if (! takeValue (text))
                return std::nullopt;
            // Stored in options directly, so when --block is repeated the last one counts.
            if (! parseBlockSize (text, options.blockSize))
            {
                error = "bad block size '" + text + "': expected a whole number from 1 to 65536";
                return std::nullopt;
            }
        }
        else if (arg == "--preroll")
        {
            std::string text;
            if (! takeValue (text))
                return std::nullopt;
            if (! parsePrerollSeconds (text, options.prerollSeconds))
            {
                error = "bad pre-roll '" + text + "': expected seconds from 0 to "
                        + std::to_string (static_cast<int> (maxPrerollSeconds));
                return std::nullopt;
            }
        }
        else if (arg == "--preset") { if (! takeValue (options.preset)) return std::nullopt; }
        else if (arg == "--state") { if (! takeValue (options.statePath)) return std::nullopt; }
        else if (arg == "--save-state") { if (! takeValue (options.saveStatePath)) return std::nullopt; }
        else if (arg == "--meter") { if (! takeValue (options.meterPath)) return std::nullopt; }
        else if (arg == "--screenshot") { if (! takeValue (options.screenshotPath)) return std::nullopt; }
        else if (arg == "--demo") { if (! takeValue (options.demoOutputPath)) return std::nullopt; }
        else if (arg == "--output-dir") { if (! takeValue (options.outputDir)) return std::nullopt; }
        else if (arg == "--removal-map") { if (! takeValue (options.removalMapPath)) return std::nullopt; }
        else if (arg == "--removal-maps") options.removalMaps = true;
        else if (arg == "--keep-latency") options.keepLatency = true;
        else if (arg == "--quiet") options.quiet = true;
        else if (arg == "--list-presets") options.listPresets = true;
        else if (arg == "--print-params") options.printParams = true;
        else if (arg == "--help" || arg == "-h") options.showHelp = true;
        else if (arg == "--version") options.showVersion = true;
        else if (arg.size() > 1 && arg[0] == '-')
        {
            // A single dash is too short for this branch and counts as a plain word, as does an
            // empty argument.
            error = "unknown option '" + arg + "'";
            return std::nullopt;
        }
        else
            positional.push_back (arg);
    }

    // Has to wait until the loop is done, because --output-dir may follow the inputs and changes
    // what the plain words mean.
    if (! options.takePositional (positional, error))
        return std::nullopt;

    // Overwrites error in either case, so an empty text is the sign of success.
    error = options.combinationProblem();
    if (! error.empty())
        return std::nullopt;

    return options;
}

bool RenderOptions::takePositional (std::vector<std::string>& positional, std::string& error)
{
    if (rendersBatch())
    {
        // Takes over the list, which parse does not use again. An empty list is accepted here and
        // refused by combinationProblem.
        batchInputs = std::move (positional);
        return true;
    }

    // Names the first word too many: of a b c, the message quotes c.
    if (positional.size() > 2)
    {
        error = "unexpected argument '" + positional[2] + "'";
        return false;
    }

    if (positional.size() == 1)
    {
        error = "missing OUTPUT after INPUT '" + positional[0] + "' (or give --output-dir DIR)";
        return false;
    }

    // With no words at all both paths stay empty and the call still succeeds, since --demo or a
    // print option needs none. Whether there is anything to do is decided in combinationProblem.
    if (positional.size() == 2)
    {
        inputPath = positional[0];
        outputPath = positional[1];
    }
    return true;
}

std::string RenderOptions::combinationProblem() const
{
    // A batch run is judged completely in this block and returns from it, so the checks further
    // down deal with single-file, demo and print runs.
    if (rendersBatch())
    {
        if (batchInputs.empty())
            return "--output-dir needs at least one INPUT";
        if (rendersDemo())
            return "give either --output-dir DIR INPUT... or --demo OUTPUT, not both";
        // Each of these names a single file, which several inputs would have to share.
        if (! meterPath.empty() || ! screenshotPath.empty() || ! removalMapPath.empty())
            return "--meter, --screenshot and --removal-map name one file: with --output-dir use --removal-maps";
        return {};
    }

    if (removalMaps)
        return "--removal-maps needs --output-dir (for one file give --removal-map FILE.png)";

    // Tested before the general check below, so that a map without a render gets the more specific
    // message.
    if (! removalMapPath.empty() && ! rendersFile() && ! rendersDemo())
        return "--removal-map needs INPUT OUTPUT or --demo OUTPUT";

    // Requests that are enough on their own, without audio to render. --meter is not among them,
    // so --meter FILE.csv alone ends in the message below.
    const bool printsOnly = printParams || listPresets || ! saveStatePath.empty() || ! screenshotPath.empty();
    if (! showHelp && ! showVersion && ! rendersFile() && ! rendersDemo() && ! printsOnly)
        return "nothing to do: give INPUT OUTPUT, --output-dir DIR INPUT..., or --demo OUTPUT (see --help)";

    // The check above passes when either kind of run is given, so having both has to be refused
    // separately.
    if (rendersFile() && rendersDemo())
        return "give either INPUT OUTPUT or --demo OUTPUT, not both";

    return {};
}

} // namespace vel
