#pragma once

#include <array>
#include <cstdint>

namespace vel
{

/** What the processor hands the engine once per block. Percentages arrive as
    fractions 0..1; the field values at construction are the converted
    parameter defaults. */
struct EngineSettings
{
    /** The frame lengths the effect offers, in the order of its choice parameter. */
    static constexpr std::array<int32_t, 3> offeredFftSizes { 2048, 4096, 8192 };
    static constexpr int32_t largestOfferedFftSize = offeredFftSizes.back(); // the sizes increase
    static_assert (offeredFftSizes[0] < offeredFftSizes[1] && offeredFftSizes[1] < offeredFftSizes[2]);

    /** Frames advance by a quarter of their length. */
    static constexpr int32_t hopsPerFrame = 4;
    static constexpr int32_t hopSizeFor (int32_t fftSize) noexcept { return fftSize / hopsPerFrame; }

    int32_t fftSize = 4096;
    float thresholdDb = -18.0f;
    float amount = 0.6f;
    float maxReductionDb = 12.0f;
    float focus = 0.5f;
    float attackMs = 8.0f;
    float releaseMs = 350.0f;
    float deHarsh = 0.4f;
    float oddBias = 0.6f;
    float brightTrimDb = 0.0f;
};

} // namespace vel
