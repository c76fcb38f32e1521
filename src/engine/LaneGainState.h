#pragma once

#include <cstdint>
#include <vector>

#include "engine/FixedList.h"
#include "engine/GainSmoother.h"
#include "engine/SpectralPeaks.h"
#include "engine/cpu/CpuKernels.h"

namespace vel
{

/** Everything one lane's gain stage works on, sized once in prepare so the
    frame path never allocates. Only the smoother's gains carry over from one
    frame to the next; every other array is recomputed in full each frame. */
struct LaneGainState
{
    static constexpr int maxPeaks = 12;
    static constexpr int lowestHarmonic = 2;
    static constexpr int highestHarmonic = 14;
    static constexpr int maxHarmonicHits = maxPeaks * (highestHarmonic - lowestHarmonic + 1);
    static constexpr int medianWorkCapacity = 4096;
    static constexpr int spreadKernelCapacity = CpuKernels::maxSpreadTaps; // the widest spreading (Focus 100 %) needs 47
    static constexpr int spreadPadding = spreadKernelCapacity / 2; // zeros either side of paddedRawDb

    // Envelope
    float sampleRate = 48000.0f;
    int fftSize = 0;
    int halfSize = 0;
    int maxCentres = 256;
    using Neighbourhood = CpuKernels::BinSpan; // the bins a centre's median is taken over (hi may lie beyond a shorter frame)
    std::vector<int> centreBins;       // increasing sixth-octave centres
    std::vector<Neighbourhood> centreNeighbourhoods;
    std::vector<float> centrePositions; // (j - c0) / (c1 - c0) for bin j between centres c0 < j <= c1
    std::vector<float> centreMedians;  // maxCentres entries
    std::vector<float> medianWork;

    // Focus spreading
    float gaussDenominator = 8.0f;
    int spreadRadius = 8;
    int numReducedBins = 0;            // bins with a nonzero raw attenuation
    std::vector<int> reducedBins;      // listed only when few enough for a sparse spreading pass
    std::vector<float> reducedValuesDb;
    std::vector<float> spreadKernel;   // exp(-d² / gaussDenominator), d = -spreadRadius .. spreadRadius
    std::vector<float> paddedRawDb;    // the raw cuts between spreadPadding zeros, for the dense spreading

    // Harmonic stage
    std::vector<int> candidateBins;       // increasing; numBins + a vector: the listing writes a vector at a time
    std::vector<float> candidateLevelsDb; // their levels, for the selection's scans; as long
    int numCandidates = 0;
    std::vector<PeakCandidate> peaks;
    FixedList<HarmonicHit, maxHarmonicHits> harmonicHits;
    std::vector<float> harmonicCutDb;    // the stage's cuts before they are smoothed into harmonicReductionDb

    GainSmoother smoother;
    std::int64_t framesCompleted = 0; // since prepare; the smoother holds the latest frame's gains

    // Per bin
    std::vector<float> envelopeDb;
    std::vector<float> excessDb;
    std::vector<float> focusReductionDb;
    std::vector<float> harmonicReductionDb;
    std::vector<float> totalReductionDb;
    std::vector<float> targetGain;
    std::vector<float> inputDb;

    /** Sizes and clears everything for frames of fftSize. Allocates only for
        a frame longer than any prepared before: buffers keep their room. */
    void prepare (int fftSize, float sampleRate, float attackMs, float releaseMs);

    int getNumBins() const noexcept { return halfSize + 1; }

    /** The raw cuts per bin, written where the dense spreading reads them: inside paddedRawDb's zeros. */
    float* rawReductionDb() noexcept { return paddedRawDb.data() + spreadPadding; }
    const float* rawReductionDb() const noexcept { return paddedRawDb.data() + spreadPadding; }

private:
    void buildCentreBins();
    void buildNeighbourhoods();
    void buildCentrePositions();
};

} // namespace vel
