// veltrane-engine-run SECONDS [floor]: runs SECONDS of a fixed stereo signal
// (a bright sawtooth with a resonance over noise, as the processor benchmark
// uses) through the effect at its default settings but FFT 4096, in
// 512-sample blocks, or with "floor" through the bare STFT of the benchmark's
// floor (window, forward and inverse transform, overlap-add) hop by hop, and
// prints a sum of the output. No framework and no files, so the engine-only
// arm64 build has it too: bench/qemu/insns-per-frame.sh --engine counts its
// instructions under qemu-user.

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
constexpr int blockSize = 512;
constexpr float fft4096Choice = 1.0f;
constexpr int fftSize = 4096;

/** A noise generator whose numbers are the same on every processor. */
class Noise
{
public:
    float next() noexcept
    {
        state = state * 1664525u + 1013904223u;
        return static_cast<float> (state >> 8) * (0.6f / 16777216.0f) - 0.3f;
    }

private:
    std::uint32_t state = 1;
};


/** The signal's samples from sample start on, into left and right. */
void makeSignal (long start, Noise& noise, std::vector<float>& left, std::vector<float>& right)
{
    for (size_t i = 0; i < left.size(); ++i)
    {
        const double t = static_cast<double> (start + static_cast<long> (i)) / sampleRate;
        const auto saw = static_cast<float> (2.0 * std::fmod (t * 110.0, 1.0) - 1.0);
        const auto ring = static_cast<float> (std::sin (6.283185307179586 * 3000.0 * t));
        const float hiss = 0.1f * noise.next();
        left[i] = 0.15f * saw + 0.1f * ring + hiss;
        right[i] = 0.12f * saw - 0.08f * ring + hiss;
    }
}

double sum (const std::vector<float>& left, const std::vector<float>& right)
{
    double total = 0.0;
    for (size_t i = 0; i < left.size(); ++i)
        total += static_cast<double> (left[i]) + static_cast<double> (right[i]);
    return total;
}

double runEffect (long numSamples)
{
    vel::ParameterValues values;
    values[vel::ParameterTable::fftSize] = fft4096Choice;
    vel::EffectProcessor effect;
    effect.prepare (sampleRate, blockSize, values);

    std::vector<float> left (blockSize), right (blockSize);
    float* channels[] = { left.data(), right.data() };
    Noise noise;
    double total = 0.0;
    for (long start = 0; start + blockSize <= numSamples; start += blockSize)
    {
        makeSignal (start, noise, left, right);
        effect.process (values, channels, 2, 2, blockSize, false);
        total += sum (left, right);
    }
    return total;
}

double runFloor (long numSamples)
{
    vel::FftPlanBank::prepareStandardSizes();
    vel::bench::BareStft lanes[2] { vel::bench::BareStft (fftSize), vel::bench::BareStft (fftSize) };
    const auto hop = static_cast<size_t> (lanes[0].hopSize());
    std::vector<float> left (hop), right (hop);
    Noise noise;
    double total = 0.0;
    for (long start = 0; start + static_cast<long> (hop) <= numSamples; start += static_cast<long> (hop))
    {
        makeSignal (start, noise, left, right);
        lanes[0].processHop (left.data(), left.data());
        lanes[1].processHop (right.data(), right.data());
        total += sum (left, right);
    }
    return total;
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
    const long numSamples = static_cast<long> (seconds * sampleRate);
    std::printf ("%.9g\n", floor ? runFloor (numSamples) : runEffect (numSamples));
    return 0;
}
