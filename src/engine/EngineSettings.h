#pragma once

#include <cstdint>

namespace vel
{

/** What the processor hands the engine once per block. Percentages arrive as
    fractions 0..1; the field values at construction are the converted
    parameter defaults. */
struct EngineSettings
{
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
