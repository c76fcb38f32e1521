#include "engine/SpectralEngine.h"

#include <algorithm>
#include <cmath>

#include "engine/FftPlanBank.h"
#include "engine/VectorMath.h"

namespace vel
{
namespace
{
constexpr float resonanceMarkerBelowDb = -0.5f;

float binFrequencyHz (float sampleRate, int bin, int fftSize) noexcept
{
    return static_cast<float> (static_cast<double> (sampleRate) * bin / fftSize);
}
} // namespace

SpectralEngine::SpectralEngine()
{
    // Planning is slow and must never happen on the audio thread; the
    // instruction-set check is made here for the same reason.
    FftPlanBank::prepareStandardSizes();
    VectorMath::usesAvx2();
}

void SpectralEngine::prepare (const EngineSettings& newSettings)
{
    settings = newSettings;
    fftSize = newSettings.fftSize;

    laneProcs.clear();
    laneStates.clear();
    laneProcs.reserve (numLanes);
    laneStates.reserve (numLanes);

    for (int i = 0; i < numLanes; ++i)
    {
        laneStates.emplace_back();
        laneStates.back().prepare (fftSize, sampleRate, settings.attackMs, settings.releaseMs);
        laneProcs.emplace_back (this, i);
    }

    for (int i = 0; i < numLanes; ++i)
        lanes[static_cast<size_t> (i)].prepare (fftSize, sampleRate, &laneProcs[static_cast<size_t> (i)]);
}

void SpectralEngine::setTimes (float attackMs, float releaseMs) noexcept
{
    for (auto& state : laneStates)
        state.smoother.setTimes (attackMs, releaseMs);
}

void SpectralEngine::buildSnapshot (SpectrumSnapshot& snapshot) const noexcept
{
    if (laneStates.empty() || fftSize <= 0)
        return;

    const auto& lane = laneStates.front();
    const int n = fftSize;
    const int half = n / 2;
    const auto& smoothed = lane.smoother.smoothedGain;

    snapshot.numPoints = std::min (half + 1, SpectrumSnapshot::maxPoints);
    for (int i = 0; i < snapshot.numPoints; ++i)
    {
        const auto idx = static_cast<size_t> (i);
        snapshot.frequencyHz[idx] = binFrequencyHz (sampleRate, i, n);
        snapshot.inputDb[idx] = lane.inputDb[idx];
        snapshot.envelopeDb[idx] = lane.envelopeDb[idx];
    }

    // Points beyond the gain array keep their default of 0 dB.
    const int pointsWithGain = std::min (snapshot.numPoints, static_cast<int> (smoothed.size()));
    VectorMath::gainToDb (smoothed.data(), snapshot.gainDb.data(), pointsWithGain, SpectrumSnapshot::gainFloorDb);

    int count = 0;
    for (int j = 1; j <= half && count < SpectrumSnapshot::maxMarkers; ++j)
    {
        const auto idx = static_cast<size_t> (j);
        const float reduction = lane.focusReductionDb[idx];
        if (reduction < resonanceMarkerBelowDb)
            snapshot.markers[static_cast<size_t> (count++)] = { binFrequencyHz (sampleRate, j, n), reduction,
                                                                lane.inputDb[idx], MarkerKind::resonance };
    }

    for (const auto& hit : lane.harmonicHits)
    {
        if (count >= SpectrumSnapshot::maxMarkers)
            break;
        snapshot.markers[static_cast<size_t> (count++)] = { binFrequencyHz (sampleRate, hit.bin, n), -hit.excessDb,
                                                            hit.peakDb, MarkerKind::harmonic };
    }

    snapshot.numMarkers = count;
}

void SpectralEngine::publishSnapshot() noexcept
{
    SpectrumSnapshot local;
    buildSnapshot (local);

    displayLock.enter();
    displaySnapshot = local;
    displayLock.exit();
}

bool SpectralEngine::tryReadSnapshot (SpectrumSnapshot& destination) noexcept
{
    if (! displayReady.load())
        return false;

    if (! displayLock.tryEnter())
        return false;

    destination = displaySnapshot;
    displayLock.exit();
    return true;
}

} // namespace vel
