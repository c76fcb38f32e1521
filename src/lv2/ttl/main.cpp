// veltrane-lv2-ttl: writes the LV2 bundle's Turtle files from the parameter
// and preset tables. Runs on the build machine.
//
//   veltrane-lv2-ttl --uri URI --name NAME --version MAJOR.MINOR.MICRO
//                    --binary DSP.so [--ui-binary UI.so] OUTPUT_DIR

#include <fstream>
#include <iostream>
#include <map>
#include <stdexcept>
#include <string>

#include "lv2/NumberText.h"
#include "lv2/ttl/Lv2TurtleGenerator.h"

namespace
{
constexpr const char* usage = "usage: veltrane-lv2-ttl --uri URI --name NAME --version MAJOR.MINOR.MICRO "
                              "--binary DSP.so [--ui-binary UI.so] OUTPUT_DIR\n";

void writeFile (const std::string& path, const std::string& text)
{
    // Binary mode keeps the line ends as they are given, and truncation replaces the text of an
    // earlier run.
    std::ofstream out (path, std::ios::binary | std::ios::trunc);
    out << text;
    // Buffered text may reach the disk only here, so the stream is closed before it is tested. The
    // one test below then covers a failed open, write or flush.
    out.close();
    if (! out)
        throw std::runtime_error ("cannot write " + path);
}

/** LV2 versions a plug-in by its minor and micro numbers. */
void setVersion (vel::Lv2TurtleGenerator::Bundle& bundle, const std::string& version)
{
    const auto firstDot = version.find ('.');
    // A missing first dot is carried over as npos, so the single test below catches both "3" and
    // "3.1". Searching from npos + 1 would wrap round to position 0.
    const auto secondDot = firstDot == std::string::npos ? firstDot : version.find ('.', firstDot + 1);
    if (secondDot == std::string::npos)
        throw std::runtime_error ("the version must be MAJOR.MINOR.MICRO, not " + version);
    // For "1.4.2" the dots are at 1 and 3, so leadingInt gets "4.2" for the minor number and "2"
    // for the micro number. The major number is not kept.
    bundle.minorVersion = vel::NumberText::leadingInt (version.substr (firstDot + 1));
    bundle.microVersion = vel::NumberText::leadingInt (version.substr (secondDot + 1));
}

vel::Lv2TurtleGenerator::Bundle parse (int argc, char** argv, std::string& outputDir)
{
    std::map<std::string, std::string> options;
    for (int i = 1; i < argc; ++i)
    {
        const std::string argument = argv[i];
        // An option takes the argument after it as its value, and the ++i keeps that value from
        // being read as the output directory. An option given twice keeps its last value.
        if (argument.rfind ("--", 0) == 0 && i + 1 < argc)
            options[argument] = argv[++i];
        else if (outputDir.empty())
            outputDir = argument;
        else
            throw std::runtime_error ("unexpected argument " + argument);
    }
    for (const auto* required : { "--uri", "--name", "--version", "--binary" })
        if (options.count (required) == 0)
            throw std::runtime_error (std::string ("missing ") + required);
    if (outputDir.empty())
        throw std::runtime_error ("missing OUTPUT_DIR");

    vel::Lv2TurtleGenerator::Bundle bundle;
    bundle.uri = options["--uri"];
    bundle.name = options["--name"];
    bundle.dspBinary = options["--binary"];
    // Without --ui-binary the lookup yields an empty string, which is how hasUi() knows that the
    // bundle has no window.
    bundle.uiBinary = options["--ui-binary"];
    setVersion (bundle, options["--version"]);
    return bundle;
}
} // namespace

int main (int argc, char** argv)
{
    try
    {
        std::string outputDir;
        // parse() fills outputDir while the generator is being built, so the paths below can use
        // it. Bad arguments throw here, before the first file is written.
        const vel::Lv2TurtleGenerator generator (parse (argc, argv, outputDir));
        writeFile (outputDir + "/manifest.ttl", generator.manifest());
        writeFile (outputDir + "/dsp.ttl", generator.dsp());
        writeFile (outputDir + "/presets.ttl", generator.presets());
        if (generator.hasUi())
            writeFile (outputDir + "/ui.ttl", generator.ui());
        return 0;
    }
    catch (const std::exception& e)
    {
        // Bad arguments and failed writes both end here with status 2, which a build step sees as
        // a failure. Files written before the error stay in place.
        std::cerr << "veltrane-lv2-ttl: " << e.what() << '\n' << usage;
        return 2;
    }
}
