// veltrane-engine-run SECONDS [floor]: runs SECONDS of a fixed stereo signal
// (a bright sawtooth with a resonance over noise, as the processor benchmark
// uses) through the effect at its default settings but FFT 4096, in
// 512-sample blocks, or with "floor" through the bare STFT of the benchmark's
// floor (window, forward and inverse transform, overlap-add) hop by hop, and
// prints a sum of the output. No framework and no files, so the engine-only
// arm64 build has it too: bench/qemu/insns-per-frame.sh --engine counts its
// instructions under qemu-user.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "BareStft.h"

#include "effect/EffectProcessor.h"
#include "effect/ParameterValues.h"
#include "engine/FftPlanBank.h"

namespace
{
constexpr double sampleRate = 48000.0;
constexpr size_t samplesPerSecond = 48000;
constexpr size_t blockSize = 512;
constexpr float fft4096Choice = 1.0f;
constexpr int fftSize = 4096;

/** One second of the signal, made before any counting matters: runs of any
    length loop over it, so its making costs every run alike. */
struct OneSecond
{
    OneSecond() : left (samplesPerSecond), right (samplesPerSecond)
    {
        std::uint32_t noise = 1; // the same numbers on every processor
        for (size_t i = 0; i < samplesPerSecond; ++i)
        {
            const double t = static_cast<double> (i) / sampleRate;
            const auto saw = static_cast<float> (2.0 * std::fmod (t * 110.0, 1.0) - 1.0);
            const auto ring = static_cast<float> (std::sin (6.283185307179586 * 3000.0 * t));
            noise = noise * 1664525u + 1013904223u;
            const float hiss = 0.1f * (static_cast<float> (noise >> 8) * (0.6f / 16777216.0f) - 0.3f);
            left[i] = 0.15f * saw + 0.1f * ring + hiss;
            right[i] = 0.12f * saw - 0.08f * ring + hiss;
        }
    }

    /** count samples from position on (the second repeating) into the two buffers. */
    void copy (size_t position, float* toLeft, float* toRight, size_t count) const
    {
        const size_t from = position % samplesPerSecond;
        const size_t first = std::min (count, samplesPerSecond - from);
        std::memcpy (toLeft, left.data() + from, sizeof (float) * first);
        std::memcpy (toRight, right.data() + from, sizeof (float) * first);
        std::memcpy (toLeft + first, left.data(), sizeof (float) * (count - first));
        std::memcpy (toRight + first, right.data(), sizeof (float) * (count - first));
    }

    std::vector<float> left, right;
};

double runEffect (const OneSecond& signal, size_t numSamples)
{
    vel::ParameterValues values;
    values[vel::ParameterTable::fftSize] = fft4096Choice;
    vel::EffectProcessor effect;
    effect.prepare (sampleRate, static_cast<int> (blockSize), values);

    std::vector<float> left (blockSize), right (blockSize);
    float* channels[] = { left.data(), right.data() };
    double checksum = 0.0;
    for (size_t start = 0; start + blockSize <= numSamples; start += blockSize)
    {
        signal.copy (start, left.data(), right.data(), blockSize);
        effect.process (values, channels, 2, 2, static_cast<int> (blockSize), false);
        checksum += static_cast<double> (left[0]) + static_cast<double> (right[blockSize - 1]);
    }
    return checksum;
}

double runFloor (const OneSecond& signal, size_t numSamples)
{
    vel::FftPlanBank::prepareStandardSizes();
    vel::bench::BareStft lanes[2] { vel::bench::BareStft (fftSize), vel::bench::BareStft (fftSize) };
    const auto hop = static_cast<size_t> (lanes[0].hopSize());
    std::vector<float> left (hop), right (hop);
    double checksum = 0.0;
    for (size_t start = 0; start + hop <= numSamples; start += hop)
    {
        signal.copy (start, left.data(), right.data(), hop);
        lanes[0].processHop (left.data(), left.data());
        lanes[1].processHop (right.data(), right.data());
        checksum += static_cast<double> (left[0]) + static_cast<double> (right[hop - 1]);
    }
    return checksum;
}
} // namespace

int main (int argc, char** argv)
{
    const int seconds = argc >= 2 ? std::atoi (argv[1]) : 0;
    const bool floor = argc == 3 && std::strcmp (argv[2], "floor") == 0;
    if (seconds <= 0 || argc > 3 || (argc == 3 && ! floor))
    {
        std::fprintf (stderr, "usage: veltrane-engine-run SECONDS [floor]\n");
        return 2;
    }

    vel::FftPlanBank::boundPlanningTimeOfOwnProcess(); // as the renderer: unbounded, minutes under qemu
    const OneSecond signal;
    const auto numSamples = static_cast<size_t> (seconds) * samplesPerSecond;
    std::printf ("%.9g\n", floor ? runFloor (signal, numSamples) : runEffect (signal, numSamples));
    return 0;
}
