#include "engine/SpectralEngine.h"

#include <algorithm>
#include <cmath>

#include "engine/FftPlanBank.h"
#include "engine/VectorMath.h"
#include "engine/cpu/CpuKernels.h"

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
    // kernels are chosen here for the same reason.
    FftPlanBank::prepareStandardSizes();
    CpuKernels::active();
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

    binFrequenciesHz.resize (static_cast<size_t> (std::max (fftSize / 2 + 1, 0)));
    for (size_t bin = 0; bin < binFrequenciesHz.size(); ++bin)
        binFrequenciesHz[bin] = binFrequencyHz (sampleRate, static_cast<int> (bin), fftSize);
}

void SpectralEngine::setTimes (float attackMs, float releaseMs) noexcept
{
    for (auto& state : laneStates)
        state.smoother.setTimes (attackMs, releaseMs);
}

void SpectralEngine::buildSnapshot (SpectrumSnapshot& snapshot) const noexcept
{
    if (laneStates.empty() || fftSize <= 0 || static_cast<int> (binFrequenciesHz.size()) != fftSize / 2 + 1)
    {
        snapshot = SpectrumSnapshot {};
        return;
    }

    const auto& lane = laneStates.front();
    const int n = fftSize;
    const int half = n / 2;
    const auto& smoothed = lane.smoother.smoothedGain;

    snapshot.numPoints = std::min (half + 1, SpectrumSnapshot::maxPoints);
    for (int i = 0; i < snapshot.numPoints; ++i)
    {
        const auto idx = static_cast<size_t> (i);
        snapshot.frequencyHz[idx] = binFrequenciesHz[idx];
        snapshot.inputDb[idx] = lane.inputDb[idx];
        snapshot.envelopeDb[idx] = lane.envelopeDb[idx];
    }

    const auto unusedPoints = static_cast<size_t> (SpectrumSnapshot::maxPoints - snapshot.numPoints);
    std::fill_n (snapshot.frequencyHz.end() - unusedPoints, unusedPoints, 0.0f);
    std::fill_n (snapshot.inputDb.end() - unusedPoints, unusedPoints, 0.0f);
    std::fill_n (snapshot.envelopeDb.end() - unusedPoints, unusedPoints, 0.0f);

    // Points beyond the gain array get 0 dB, as everything else a default record holds.
    const int pointsWithGain = std::min (snapshot.numPoints, static_cast<int> (smoothed.size()));
    VectorMath::gainToDb (smoothed.data(), snapshot.gainDb.data(), pointsWithGain, SpectrumSnapshot::gainFloorDb);
    std::fill (snapshot.gainDb.begin() + pointsWithGain, snapshot.gainDb.end(), 0.0f);

    int count = 0;
    for (int j = 1; j <= half && count < SpectrumSnapshot::maxMarkers; ++j)
    {
        const auto idx = static_cast<size_t> (j);
        const float reduction = lane.focusReductionDb[idx];
        if (reduction < resonanceMarkerBelowDb)
            snapshot.markers[static_cast<size_t> (count++)] = { binFrequenciesHz[idx], reduction,
                                                                lane.inputDb[idx], MarkerKind::resonance };
    }

    for (const auto& hit : lane.harmonicHits)
    {
        if (count >= SpectrumSnapshot::maxMarkers)
            break;
        snapshot.markers[static_cast<size_t> (count++)] = { binFrequenciesHz[static_cast<size_t> (hit.bin)], -hit.excessDb,
                                                            hit.peakDb, MarkerKind::harmonic };
    }

    snapshot.numMarkers = count;
    std::fill (snapshot.markers.begin() + count, snapshot.markers.end(), SpectrumMarker {});
}

void SpectralEngine::publishSnapshot() noexcept
{
    buildSnapshot (snapshotWork);

    displayLock.enter();
    displaySnapshot = snapshotWork;
    displayLock.exit();
}

bool SpectralEngine::tryReadSnapshot (SpectrumSnapshot& destination) noexcept
{
    return tryVisitSnapshot ([&destination] (const SpectrumSnapshot& published) { destination = published; });
}

} // namespace vel
