// veltrane-vst3-instances: many instances of the built VST3 bundle in one
// process, hosted through the framework's own VST3 hosting as a DAW would.
//
//   veltrane-vst3-instances BUNDLE [--counts 1,8,32] [--seconds S] [--description FILE]
//
// With --description, the plug-in's description is read from FILE instead of
// scanning when FILE exists (as a DAW reads its scan cache when it opens a
// project), and written there after a scan otherwise; the first instance is
// then the first thing the process asks of the plug-in.
//
// Prints the time to scan the bundle, to create the first instance and each later one, the
// resident memory each instance adds once prepared, and the CPU time per
// second of stereo audio at 48 kHz with 512-sample blocks for each count of
// instances running side by side on one thread. Exit 0 when every instance
// was created and every instance's output, fed the same input, is finite and
// identical to the first one's: instances share nothing but the plans.

#include <ctime>
#include <iostream>
#include <unistd.h>

#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int numChannels = 2;

double nowMs()
{
    return juce::Time::getMillisecondCounterHiRes();
}

double processCpuMs()
{
    timespec t {};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double> (t.tv_sec) * 1000.0 + static_cast<double> (t.tv_nsec) / 1.0e6;
}

double residentMiB()
{
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen ("/proc/self/statm", "r"))
    {
        if (std::fscanf (f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose (f);
    }
    return static_cast<double> (resident) * static_cast<double> (sysconf (_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

struct Options
{
    juce::String bundle;
    juce::Array<int> counts { 1, 8, 32 };
    double seconds = 10.0;
    juce::File description;
};

bool parse (int argc, char** argv, Options& options)
{
    if (argc < 2)
        return false;
    options.bundle = argv[1];
    for (int i = 2; i + 1 < argc; i += 2)
    {
        const juce::String flag (argv[i]), value (argv[i + 1]);
        if (flag == "--counts")
        {
            options.counts.clear();
            for (const auto& item : juce::StringArray::fromTokens (value, ",", ""))
                options.counts.add (item.getIntValue());
        }
        else if (flag == "--seconds")
            options.seconds = value.getDoubleValue();
        else if (flag == "--description")
            options.description = juce::File::getCurrentWorkingDirectory().getChildFile (value);
        else
            return false;
    }
    return (argc % 2) == 0 && ! options.counts.isEmpty() && options.counts.getLast() > 0 && options.seconds > 0.0;
}

/** Deterministic programme-like input: a sawtooth with a resonance over noise. */
void fillInput (juce::AudioBuffer<float>& block, juce::int64 firstSample, juce::Random& random)
{
    for (int i = 0; i < block.getNumSamples(); ++i)
    {
        const double t = static_cast<double> (firstSample + i) / sampleRate;
        const double saw = 2.0 * std::fmod (t * 110.0, 1.0) - 1.0;
        const double ring = std::sin (juce::MathConstants<double>::twoPi * 3000.0 * t);
        const float noise = random.nextFloat() * 0.04f - 0.02f;
        for (int c = 0; c < numChannels; ++c)
            block.setSample (c, i, static_cast<float> (0.15 * saw + 0.1 * ring) + noise);
    }
}

struct RunResult
{
    double cpuMsPerAudioSecond = 0.0;
    bool identicalAndFinite = true;
};

/** Runs the first `count` instances side by side, block by block, on the same input. */
RunResult run (juce::OwnedArray<juce::AudioPluginInstance>& instances, int count, double seconds)
{
    const auto totalBlocks = static_cast<int> (seconds * sampleRate / blockSize);
    juce::AudioBuffer<float> input (numChannels, blockSize), block (numChannels, blockSize), first (numChannels, blockSize);
    juce::MidiBuffer midi;
    juce::Random random (1);
    RunResult result;

    // From the same starting point, so their outputs can be compared (the
    // framework's host skips a prepare that changes nothing, hence the release).
    for (int k = 0; k < count; ++k)
    {
        instances[k]->releaseResources();
        instances[k]->prepareToPlay (sampleRate, blockSize);
    }

    double cpuMs = 0.0;
    for (int b = 0; b < totalBlocks; ++b)
    {
        fillInput (input, static_cast<juce::int64> (b) * blockSize, random);
        for (int k = 0; k < count; ++k)
        {
            block.makeCopyOf (input, true);
            const double before = processCpuMs();
            instances[k]->processBlock (block, midi);
            cpuMs += processCpuMs() - before;

            if (k == 0)
                first.makeCopyOf (block, true);
            for (int c = 0; c < numChannels; ++c)
                for (int i = 0; i < blockSize; ++i)
                {
                    const float y = block.getSample (c, i);
                    result.identicalAndFinite = result.identicalAndFinite && std::isfinite (y) && y == first.getSample (c, i);
                }
        }
    }
    result.cpuMsPerAudioSecond = cpuMs / (static_cast<double> (totalBlocks) * blockSize / sampleRate);
    return result;
}
} // namespace

int main (int argc, char** argv)
{
    Options options;
    if (! parse (argc, argv, options))
    {
        std::cerr << "usage: veltrane-vst3-instances BUNDLE [--counts 1,8,32] [--seconds S]\n";
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI framework;
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    const bool scanned = ! options.description.existsAsFile();
    const double scanStart = nowMs();
    if (scanned)
        format.findAllTypesForFile (types, options.bundle);
    else if (const auto xml = juce::parseXML (options.description))
        types.add (new juce::PluginDescription())->loadFromXml (*xml);
    const double scanMs = nowMs() - scanStart;
    if (types.size() != 1)
    {
        std::cerr << "expected one plug-in in " << options.bundle << ", found " << types.size() << '\n';
        return 1;
    }
    if (scanned && options.description != juce::File())
        types[0]->createXml()->writeTo (options.description);

    const int maxCount = options.counts.getLast();
    juce::OwnedArray<juce::AudioPluginInstance> instances;
    juce::Array<double> createMs, addedMiB;
    for (int k = 0; k < maxCount; ++k)
    {
        const double memoryBefore = residentMiB();
        const double start = nowMs();
        juce::String error;
        auto instance = format.createInstanceFromDescription (*types[0], sampleRate, blockSize, error);
        if (instance == nullptr)
        {
            std::cerr << "instance " << k + 1 << " could not be created: " << error << '\n';
            return 1;
        }
        instance->prepareToPlay (sampleRate, blockSize);
        createMs.add (nowMs() - start);
        addedMiB.add (residentMiB() - memoryBefore);
        instances.add (instance.release());
    }

    double laterMs = 0.0, laterMiB = 0.0;
    for (int k = 1; k < maxCount; ++k)
    {
        laterMs += createMs[k];
        laterMiB += addedMiB[k];
    }
    const int later = std::max (maxCount - 1, 1);
    if (scanned)
        std::cout << "scan (loads the module; the plug-in's FFT plans are made here): " << juce::String (scanMs, 1)
                  << " ms\n";
    else
        std::cout << "no scan: the description was read from " << options.description.getFullPathName() << '\n';
    std::cout << "first instance: created and prepared in " << juce::String (createMs[0], 1) << " ms, +"
              << juce::String (addedMiB[0], 1) << " MiB resident\n"
              << "each later one: " << juce::String (laterMs / later, 1) << " ms, +" << juce::String (laterMiB / later, 2)
              << " MiB resident (mean of " << maxCount - 1 << ")\n";

    bool ok = true;
    for (const int count : options.counts)
    {
        const auto r = run (instances, count, options.seconds);
        ok = ok && r.identicalAndFinite;
        std::cout << count << " instance(s): " << juce::String (r.cpuMsPerAudioSecond, 1)
                  << " ms CPU per second of audio (" << juce::String (r.cpuMsPerAudioSecond / count, 2)
                  << " ms each, " << juce::String (r.cpuMsPerAudioSecond / 10.0, 2) << " % of one core)"
                  << (r.identicalAndFinite ? "" : "  FAIL: outputs differ or are not finite") << '\n';
    }

    for (auto* instance : instances)
        instance->releaseResources();
    std::cout << (ok ? "PASS\n" : "FAIL\n");
    return ok ? 0 : 1;
}
