// veltrane-host-audio: makes test material and compares a host's output with
// the renderer's, for the plug-in host tests.
//
//   veltrane-host-audio generate OUT.wav [--seconds S] [--lead SAMPLES] [--rate HZ]
//   veltrane-host-audio extract IN.wav OUT.wav --channels FIRST [--lead SAMPLES]
//   veltrane-host-audio compare REFERENCE CANDIDATE [--lag N] [--from N] [--to N]
//                       [--max-error X] [--max-error-db DB] [--lag-multiple M] [--gain-db DB]
//   veltrane-host-audio raw IN.wav OUT.raw
//   veltrane-host-audio wav IN.raw OUT.wav --channels N [--rate HZ]
//
// Without --lag the lag is found by alignment. --from and --to bound the
// reference samples compared. --max-error bounds the largest sample difference
// (1e-5 unless only --max-error-db is given), --max-error-db the error energy
// relative to the reference's. --lag-multiple requires the
// found lag to be a multiple of M (the analysis hop), which is when a
// real-time run and an offline run place their frames identically.
// --gain-db compares the candidate with the reference scaled by that gain.
// raw and wav convert between WAV files and raw interleaved 32-bit float
// samples (little-endian), as sound servers read and write them in pipes.

#include <iostream>
#include <limits>
#include <map>
#include <stdexcept>

#include "AudioComparison.h"
#include "AudioFiles.h"
#include "TestSignal.h"

namespace
{
using namespace vel::hosts;

constexpr int exitPass = 0, exitMismatch = 1, exitUsage = 2;

struct Arguments
{
    juce::StringArray positional;
    std::map<juce::String, juce::String> options;

    juce::String get (const juce::String& name, const juce::String& fallback) const
    {
        const auto it = options.find (name);
        return it == options.end() ? fallback : it->second;
    }
    bool has (const juce::String& name) const { return options.count (name) > 0; }
};

Arguments parse (int argc, char** argv)
{
    Arguments a;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        if (arg.startsWith ("--") && i + 1 < argc)
            a.options[arg] = argv[++i];
        else
            a.positional.add (arg);
    }
    return a;
}

juce::File fileArgument (const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

int generate (const Arguments& a)
{
    const double rate = a.get ("--rate", "48000").getDoubleValue();
    const auto buffer = TestSignal::make (rate, a.get ("--seconds", "3").getDoubleValue(), a.get ("--lead", "0").getIntValue());
    AudioFiles::writeFloatWav (fileArgument (a.positional[1]), buffer, rate);
    return exitPass;
}

// Two channels of a multichannel recording, after `--lead` samples of silence.
int extract (const Arguments& a)
{
    constexpr int numChannels = 2;
    const auto in = AudioFiles::read (fileArgument (a.positional[1]));
    const int first = a.get ("--channels", "0").getIntValue();
    const int lead = a.get ("--lead", "0").getIntValue();
    if (first < 0 || first + numChannels > in.buffer.getNumChannels() || lead < 0)
        throw std::runtime_error ("no such channels or a negative lead");

    juce::AudioBuffer<float> out (numChannels, lead + in.buffer.getNumSamples());
    out.clear();
    for (int c = 0; c < numChannels; ++c)
        out.copyFrom (c, lead, in.buffer, first + c, 0, in.buffer.getNumSamples());
    AudioFiles::writeFloatWav (fileArgument (a.positional[2]), out, in.sampleRate);
    return exitPass;
}

int compare (const Arguments& a)
{
    auto reference = AudioFiles::read (fileArgument (a.positional[1]));
    if (a.has ("--gain-db"))
        reference.buffer.applyGain (juce::Decibels::decibelsToGain (a.get ("--gain-db", "0").getFloatValue(), -1000.0f));
    const auto candidate = AudioFiles::read (fileArgument (a.positional[2]));
    const auto lag = a.has ("--lag") ? std::optional<int> (a.get ("--lag", "0").getIntValue())
                                     : AudioComparison::findLag (reference.buffer, candidate.buffer);
    if (! lag)
    {
        std::cout << "FAIL: no sound in one of the files, nothing to align\n";
        return exitMismatch;
    }

    const int from = a.get ("--from", "0").getIntValue();
    const int to = a.has ("--to") ? a.get ("--to", "").getIntValue() : std::numeric_limits<int>::max();
    const auto r = AudioComparison::compare (reference.buffer, candidate.buffer, *lag, from, to);
    const bool relativeOnly = a.has ("--max-error-db") && ! a.has ("--max-error");
    const float maxError = relativeOnly ? std::numeric_limits<float>::infinity() : a.get ("--max-error", "1e-5").getFloatValue();
    const double maxErrorDb = a.has ("--max-error-db") ? a.get ("--max-error-db", "0").getDoubleValue()
                                                       : std::numeric_limits<double>::infinity();
    const int lagMultiple = a.get ("--lag-multiple", "1").getIntValue();

    std::cout << "lag " << r.lag << " samples, compared " << r.comparedSamples << " samples per channel, reference "
              << r.referenceRmsDb << " dB RMS, max error " << r.maxAbsError << ", error energy " << r.errorDb << " dB\n";

    const bool enoughAudio = r.comparedSamples > 0 && r.referenceRmsDb > -60.0;
    const bool onGrid = lagMultiple > 0 && r.lag % lagMultiple == 0;
    if (! enoughAudio)
        std::cout << "FAIL: too little audio compared\n";
    else if (! onGrid)
        std::cout << "FAIL: lag is not a multiple of " << lagMultiple << '\n';
    else if (r.maxAbsError > maxError)
        std::cout << "FAIL: max error above " << maxError << '\n';
    else if (r.errorDb > maxErrorDb)
        std::cout << "FAIL: error energy above " << maxErrorDb << " dB\n";
    else
        std::cout << "PASS\n";
    return enoughAudio && onGrid && r.maxAbsError <= maxError && r.errorDb <= maxErrorDb ? exitPass : exitMismatch;
}
int toRaw (const Arguments& a)
{
    const auto in = AudioFiles::read (fileArgument (a.positional[1]));
    juce::FileOutputStream out (fileArgument (a.positional[2]));
    if (! out.openedOk() || ! out.setPosition (0) || out.truncate().failed())
        throw std::runtime_error ("cannot write " + a.positional[2].toStdString());
    for (int i = 0; i < in.buffer.getNumSamples(); ++i)
        for (int c = 0; c < in.buffer.getNumChannels(); ++c)
            out.writeFloat (in.buffer.getSample (c, i));
    return exitPass;
}

int fromRaw (const Arguments& a)
{
    const int numChannels = a.get ("--channels", "0").getIntValue();
    if (numChannels < 1)
        throw std::runtime_error ("--channels must be positive");
    juce::MemoryBlock data;
    if (! fileArgument (a.positional[1]).loadFileAsData (data))
        throw std::runtime_error ("cannot read " + a.positional[1].toStdString());
    const int frames = static_cast<int> (data.getSize() / sizeof (float)) / numChannels;
    juce::AudioBuffer<float> buffer (numChannels, frames);
    juce::MemoryInputStream in (data, false);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < numChannels; ++c)
            buffer.setSample (c, i, in.readFloat());
    AudioFiles::writeFloatWav (fileArgument (a.positional[2]), buffer, a.get ("--rate", "48000").getDoubleValue());
    return exitPass;
}
} // namespace

int main (int argc, char** argv)
{
    const auto a = parse (argc, argv);
    try
    {
        if (a.positional.size() == 2 && a.positional[0] == "generate")
            return generate (a);
        if (a.positional.size() == 3 && a.positional[0] == "extract")
            return extract (a);
        if (a.positional.size() == 3 && a.positional[0] == "compare")
            return compare (a);
        if (a.positional.size() == 3 && a.positional[0] == "raw")
            return toRaw (a);
        if (a.positional.size() == 3 && a.positional[0] == "wav")
            return fromRaw (a);
    }
    catch (const std::exception& e)
    {
        std::cerr << "veltrane-host-audio: " << e.what() << '\n';
        return exitUsage;
    }
    std::cerr << "usage: veltrane-host-audio generate OUT.wav [--seconds S] [--lead SAMPLES] [--rate HZ]\n"
                 "       veltrane-host-audio extract IN.wav OUT.wav --channels FIRST [--lead SAMPLES]\n"
                 "       veltrane-host-audio compare REFERENCE CANDIDATE [--lag N] [--from N] [--to N]\n"
                 "                           [--max-error X] [--max-error-db DB] [--lag-multiple M] [--gain-db DB]\n"
                 "       veltrane-host-audio raw IN.wav OUT.raw\n"
                 "       veltrane-host-audio wav IN.raw OUT.wav --channels N [--rate HZ]\n";
    return exitUsage;
}
