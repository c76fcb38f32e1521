#pragma once

namespace vel::ParamIds
{

// The fifteen parameter IDs, in layout (host index) order.
inline constexpr const char* fftSize = "fft";
inline constexpr const char* threshold = "thr";
inline constexpr const char* amount = "amt";
inline constexpr const char* maxReduction = "maxred";
inline constexpr const char* focus = "focus";
inline constexpr const char* attack = "atk";
inline constexpr const char* release = "rel";
inline constexpr const char* deHarsh = "harsh";
inline constexpr const char* oddBias = "odd";
inline constexpr const char* brightTrim = "bt";
inline constexpr const char* mode = "mode";
inline constexpr const char* soloRemoved = "iso";
inline constexpr const char* mix = "mix";
inline constexpr const char* outputGain = "gain";
inline constexpr const char* bypass = "byp";

} // namespace vel::ParamIds
