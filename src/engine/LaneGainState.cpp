#include "engine/LaneGainState.h"

#include <algorithm>
#include <cmath>

#include "engine/EngineSettings.h"

namespace vel
{
namespace
{
constexpr double sixthOctave = 1.12246;
constexpr int firstCentreBin = 4;
constexpr float neighbourhoodFraction = 0.06f; // half-width of a median neighbourhood, relative to its centre
constexpr int minNeighbourhood = 2;
constexpr float initialMedianDb = -90.0f;
constexpr float initialLevelDb = -80.0f;
} // namespace

void LaneGainState::prepare (int newFftSize, float newSampleRate, float attackMs, float releaseMs)
{
    CpuKernels::active(); // chosen on first use, which allocates: here rather than in a frame
    fftSize = newFftSize;
    halfSize = newFftSize / 2;
    sampleRate = newSampleRate;
    const auto numBins = static_cast<size_t> (halfSize + 1);

    buildCentreBins();
    buildNeighbourhoods();
    buildCentrePositions();
    centreMedians.assign (static_cast<size_t> (maxCentres), initialMedianDb);
    // No neighbourhood holds more than the bins there are (458 at FFT 8192);
    // the selection needs room for two copies of one.
    medianWork.assign (std::max (2 * numBins, static_cast<size_t> (medianWorkCapacity)), 0.0f);

    reducedBins.reserve (numBins);
    reducedValuesDb.reserve (numBins);
    reducedBins.clear();
    reducedValuesDb.clear();
    numReducedBins = 0;
    spreadRadius = 8;
    spreadKernel.assign (spreadKernelCapacity, 0.0f);
    paddedRawDb.assign (numBins + 2 * static_cast<size_t> (spreadPadding), 0.0f);

    // Every bin of a plateau can be a candidate, so size for all of them;
    // the listing stores whole vectors.
    const auto candidateRoom = numBins + static_cast<size_t> (CpuKernels::maxVectorFloats);
    candidateBins.assign (candidateRoom, 0);
    numCandidates = 0;
    candidateLevelsDb.assign (candidateRoom, 0.0f);
    peaks.reserve (maxPeaks);
    peaks.clear();
    harmonicHits.clear();
    harmonicCutDb.assign (numBins, 0.0f);

    smoother.smoothedGain.assign (numBins, 0.0f);
    smoother.sampleRate = sampleRate;
    smoother.hopSize = EngineSettings::hopSizeFor (fftSize);
    smoother.setTimes (attackMs, releaseMs);
    framesCompleted = 0;

    envelopeDb.assign (numBins, initialLevelDb);
    excessDb.assign (numBins, 0.0f);
    focusReductionDb.assign (numBins, 0.0f);
    harmonicReductionDb.assign (numBins, 0.0f);
    totalReductionDb.assign (numBins, 0.0f);
    targetGain.assign (numBins, 1.0f);
    inputDb.assign (numBins, initialLevelDb);
}

void LaneGainState::buildCentreBins()
{
    centreBins.clear();
    centreBins.reserve (static_cast<size_t> (maxCentres));

    int c = firstCentreBin;
    while (c < halfSize && static_cast<int> (centreBins.size()) < maxCentres)
    {
        centreBins.push_back (c);
        const auto next = static_cast<int> (std::llround (static_cast<double> (c) * sixthOctave));
        c = std::max (c + 1, next);
    }
}

void LaneGainState::buildNeighbourhoods()
{
    centreNeighbourhoods.clear();
    for (const int c : centreBins)
    {
        const int h = std::max (minNeighbourhood, static_cast<int> (std::lround (static_cast<float> (c) * neighbourhoodFraction)));
        centreNeighbourhoods.push_back ({ std::max (1, c - h), c + h }); // DC never enters a neighbourhood
    }
}

void LaneGainState::buildCentrePositions()
{
    centrePositions.assign (static_cast<size_t> (halfSize + 1), 0.0f);
    for (size_t r = 0; r + 1 < centreBins.size(); ++r)
    {
        const int c0 = centreBins[r];
        const int c1 = centreBins[r + 1];
        const float span = static_cast<float> (c1 - c0);
        for (int j = c0 + 1; j <= c1; ++j)
            centrePositions[static_cast<size_t> (j)] = static_cast<float> (j - c0) / span;
    }
}

} // namespace vel
