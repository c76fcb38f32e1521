#include "effect/GainReductionMeter.h"

#include <algorithm>

#include "engine/SpectralEngine.h"

namespace vel
{

void GainReductionMeter::update (SpectralEngine& engine) noexcept
{
    // The mean needs only the gains: those are copied out under the lock (a
    // fifth of the record) and the lock is released at once. A record already
    // read would give the same mean again, so with blocks shorter than a hop
    // most blocks read nothing.
    int numPoints = 0;
    const bool newRecord = engine.tryVisitNewSnapshot (recordSeen, [this, &numPoints] (const SpectrumSnapshot& published) {
        numPoints = std::clamp (published.numPoints, 0, SpectrumSnapshot::maxPoints);
        std::copy_n (published.gainDb.begin(), numPoints, gainsDb.begin());
    });
    if (! newRecord)
        return;

    float sum = 0.0f;
    int count = 0;
    for (int i = 0; i < numPoints; ++i)
    {
        // Adding +0 for a point without attenuation leaves the sum exactly as
        // it is, and a select does not mispredict as a branch would.
        const float attenuation = -gainsDb[static_cast<size_t> (i)];
        const bool attenuated = attenuation > 0.0f;
        sum += attenuated ? attenuation : 0.0f;
        count += attenuated ? 1 : 0;
    }

    if (count > 0)
        gainReductionDb.exchange (sum / static_cast<float> (count));
}

} // namespace vel
