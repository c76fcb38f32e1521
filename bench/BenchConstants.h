/*
 * Keeps the sample rate and block length common to the benchmarks.
 */
#pragma once

#include <cstddef>

namespace vel::bench
{

inline constexpr double sampleRate = 48000.0;
inline constexpr size_t samplesPerSecond = 48000;
inline constexpr size_t blockSize = 512;

} // namespace vel::bench
