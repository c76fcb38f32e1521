#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "engine/SpectrumSnapshot.h"

namespace vel
{

class SpectralEngine;

/** The "GR" meter: the mean attenuation over the published record's
    attenuated points, taken once per block on the audio thread and read by
    the window from any thread. */
class GainReductionMeter
{
public:
    /** One attempt on the display lock; a busy lock, no record since the
        last one read, an empty record or one without attenuation leaves the
        value as it was. Audio thread. */
    void update (SpectralEngine& engine) noexcept;

    float valueDb() const noexcept { return gainReductionDb.load(); }

private:
    std::atomic<float> gainReductionDb { 0.0f };
    std::array<float, SpectrumSnapshot::maxPoints> gainsDb {}; // the published gains, copied out under the lock
    std::uint32_t recordSeen = 0;                             // the number of the last record read
};

} // namespace vel
