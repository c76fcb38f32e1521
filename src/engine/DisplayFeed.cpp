#include "engine/DisplayFeed.h"

#include <algorithm>

#include "engine/LaneGainState.h"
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

void DisplayFeed::prepare (int fftSize, float sampleRate)
{
    binFrequenciesHz.resize (static_cast<size_t> (std::max (fftSize / 2 + 1, 0)));
    for (size_t bin = 0; bin < binFrequenciesHz.size(); ++bin)
        binFrequenciesHz[bin] = binFrequencyHz (sampleRate, static_cast<int> (bin), fftSize);
}

void DisplayFeed::build (const LaneGainState& lane, SpectrumSnapshot& record) const noexcept
{
    const int n = lane.fftSize;
    if (n <= 0 || static_cast<int> (binFrequenciesHz.size()) != n / 2 + 1)
    {
        record = SpectrumSnapshot {};
        return;
    }

    const int half = n / 2;
    const auto& smoothed = lane.smoother.smoothedGain;

    record.numPoints = std::min (half + 1, SpectrumSnapshot::maxPoints);
    for (int i = 0; i < record.numPoints; ++i)
    {
        const auto idx = static_cast<size_t> (i);
        record.frequencyHz[idx] = binFrequenciesHz[idx];
        record.inputDb[idx] = lane.inputDb[idx];
        record.envelopeDb[idx] = lane.envelopeDb[idx];
    }

    const auto unusedPoints = static_cast<size_t> (SpectrumSnapshot::maxPoints - record.numPoints);
    std::fill_n (record.frequencyHz.end() - unusedPoints, unusedPoints, 0.0f);
    std::fill_n (record.inputDb.end() - unusedPoints, unusedPoints, 0.0f);
    std::fill_n (record.envelopeDb.end() - unusedPoints, unusedPoints, 0.0f);

    // Points beyond the gain array get 0 dB, as everything else a default record holds.
    const int pointsWithGain = std::min (record.numPoints, static_cast<int> (smoothed.size()));
    VectorMath::gainToDb (smoothed.data(), record.gainDb.data(), pointsWithGain, SpectrumSnapshot::gainFloorDb);
    std::fill (record.gainDb.begin() + pointsWithGain, record.gainDb.end(), 0.0f);

    int count = 0;
    for (int j = 1; j <= half && count < SpectrumSnapshot::maxMarkers; ++j)
    {
        const auto idx = static_cast<size_t> (j);
        const float reduction = lane.focusReductionDb[idx];
        if (reduction < resonanceMarkerBelowDb)
            record.markers[static_cast<size_t> (count++)] = { binFrequenciesHz[idx], reduction, lane.inputDb[idx],
                                                              MarkerKind::resonance };
    }

    for (const auto& hit : lane.harmonicHits)
    {
        if (count >= SpectrumSnapshot::maxMarkers)
            break;
        record.markers[static_cast<size_t> (count++)] = { binFrequenciesHz[static_cast<size_t> (hit.bin)], -hit.excessDb,
                                                          hit.peakDb, MarkerKind::harmonic };
    }

    record.numMarkers = count;
    std::fill (record.markers.begin() + count, record.markers.end(), SpectrumMarker {});
}

void DisplayFeed::publish (const LaneGainState& lane) noexcept
{
    build (lane, work);
    publishRecord (work);
}

void DisplayFeed::publishRecord (const SpectrumSnapshot& record) noexcept
{
    lock.enter();
    snapshot = record;
    publications.store (publications.load (std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    lock.exit();
}

bool DisplayFeed::tryRead (SpectrumSnapshot& destination) noexcept
{
    return tryVisit ([&destination] (const SpectrumSnapshot& published) { destination = published; });
}

} // namespace vel
