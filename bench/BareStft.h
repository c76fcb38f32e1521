/*
 * Runs a Hann-windowed overlap-add STFT one hop at a time, as a cost baseline. Each call slides a
 * quarter frame of input into the analysis frame and returns the oldest quarter of the overlap
 * sum. Input history and partial sums persist between calls, so an object serves one channel and
 * its hops must arrive in order.
 */
#pragma once

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/RealFft.h"

namespace vel::bench
{

/** The least any STFT with these frames must do: per hop, window the frame,
    transform forward and back with the same engine, overlap-add, no gains. */
class BareStft
{
public:
    explicit BareStft (int size) : fftSize (size), hop (size / 4), window (static_cast<size_t> (size)),
                                   frame (static_cast<size_t> (size)), accumulator (static_cast<size_t> (size))
    {
        fft.prepare (size);
        for (int i = 0; i < size; ++i)
            window[static_cast<size_t> (i)] = 0.5f - 0.5f * std::cos (6.2831855f * static_cast<float> (i) / static_cast<float> (size));
    }

    void processHop (const float* input, float* output) noexcept
    {
        // Source and destination overlap, hence memmove: at size 2048, 1536 samples move down by
        // 512.
        std::memmove (frame.data(), frame.data() + hop, sizeof (float) * static_cast<size_t> (fftSize - hop));
        std::memcpy (frame.data() + (fftSize - hop), input, sizeof (float) * static_cast<size_t> (hop));

        float* time = fft.timeData();
        for (size_t i = 0; i < frame.size(); ++i)
            time[i] = frame[i] * window[i];
        fft.forward();
        fft.inverse();
        for (size_t i = 0; i < frame.size(); ++i)
            accumulator[i] += time[i] * window[i];

        // The input was copied into the frame earlier, so output may be the same buffer as input.
        std::memcpy (output, accumulator.data(), sizeof (float) * static_cast<size_t> (hop));
        std::memmove (accumulator.data(), accumulator.data() + hop, sizeof (float) * static_cast<size_t> (fftSize - hop));
        std::fill (accumulator.end() - hop, accumulator.end(), 0.0f);
    }

    int hopSize() const noexcept { return hop; }

private:
    int fftSize, hop;
    vel::RealFft fft;
    std::vector<float> window, frame, accumulator;
};

} // namespace vel::bench
