#pragma once

#include <random>
#include <vector>

namespace vel::test
{

/** Uniform white noise between -amplitude and amplitude, the same for a given
    seed on every machine. Without framework types, so the engine tests use it too. */
inline std::vector<float> noiseSamples (size_t length, unsigned seed, float amplitude = 0.5f)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-amplitude, amplitude);
    std::vector<float> samples (length);
    for (auto& sample : samples)
        sample = dist (rng);
    return samples;
}

} // namespace vel::test
