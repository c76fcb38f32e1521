#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

#include "effect/EffectProcessor.h"
#include "support/Noise.h"

namespace vel::test
{

constexpr double effectSampleRate = 48000.0;

/** One vector of samples per channel. */
using Channels = std::vector<std::vector<float>>;

/** noiseSamples, one channel after the other. */
inline Channels noise (int numChannels, int length, unsigned seed, float amplitude = 0.5f)
{
    const auto samples = noiseSamples (static_cast<size_t> (numChannels) * static_cast<size_t> (length), seed, amplitude);
    Channels channels;
    for (int ch = 0; ch < numChannels; ++ch)
        channels.emplace_back (samples.begin() + ch * length, samples.begin() + (ch + 1) * length);
    return channels;
}

/** Values under which every bin gain settles at exactly 1: nothing is
    attenuated and the gains open within a few frames. */
inline ParameterValues transparentValues()
{
    ParameterValues values;
    values[ParameterTable::amount] = 0.0f;
    values[ParameterTable::deHarsh] = 0.0f;
    values[ParameterTable::brightTrim] = 0.0f;
    values[ParameterTable::release] = 10.0f;
    return values;
}

/** Runs a copy of the first numInputs channels of input through the effect in
    blocks of blockSize, into numOutputs channels (outputs beyond the inputs
    start as fill). */
inline Channels render (EffectProcessor& effect, const ParameterValues& values, const Channels& input, int blockSize,
                        bool hostBypassed = false, int numOutputs = 0, float fill = 0.0f)
{
    const int numInputs = static_cast<int> (input.size());
    numOutputs = std::max (numOutputs, numInputs);
    const auto length = input.front().size();
    Channels output (static_cast<size_t> (numOutputs), std::vector<float> (length, fill));
    std::copy (input.begin(), input.end(), output.begin());

    std::vector<float*> pointers (output.size());
    for (size_t start = 0; start < length; start += static_cast<size_t> (blockSize))
    {
        const int n = static_cast<int> (std::min (static_cast<size_t> (blockSize), length - start));
        for (size_t ch = 0; ch < output.size(); ++ch)
            pointers[ch] = output[ch].data() + start;
        effect.process (values, pointers.data(), numInputs, numOutputs, n, hostBypassed);
    }
    return output;
}

/** Largest |output[i] - expected(input[i - delay])| over samples from `from` on. */
template <typename Expected>
float worstError (const std::vector<float>& input, const std::vector<float>& output, int delay, int from, Expected expected)
{
    float worst = 0.0f;
    for (int i = from; i < static_cast<int> (output.size()); ++i)
    {
        const float dry = i >= delay ? input[static_cast<size_t> (i - delay)] : 0.0f;
        worst = std::max (worst, std::abs (output[static_cast<size_t> (i)] - expected (dry)));
    }
    return worst;
}

inline const auto identity = [] (float dry) { return dry; };

} // namespace vel::test
