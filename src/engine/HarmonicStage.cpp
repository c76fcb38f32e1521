#include "engine/HarmonicStage.h"

#include <algorithm>
#include <cmath>

#include "engine/EngineSettings.h"
#include "engine/LaneGainState.h"
#include "engine/cpu/CpuKernels.h"

namespace vel
{
namespace
{
constexpr float deHarshActiveAbove = 0.001f;
constexpr float brightTrimActiveAboveDb = 0.01f;
constexpr float minPeakExcessDb = 3.0f;
constexpr float minPeakLevelDb = -60.0f;
constexpr float minHarmonicExcessDb = 3.0f;
constexpr float maxHarmonicDropDb = 50.0f;  // harmonics further below their fundamental are left alone
constexpr float harmonicWindowFraction = 0.02f;
constexpr int minHarmonicWindow = 2;
constexpr int harmonicSearchMargin = 9;     // harmonics at or above numBins - 9 end a series
constexpr float neighbourCutFraction = 0.6f;
constexpr float emptySearchLevelDb = -200.0f;
constexpr float brightTrimKneeDb = 2.0f;
constexpr float brightTrimSlope = 1.2f;
constexpr int smoothingHalfWidth = 2;

} // namespace

int HarmonicStage::brightTrimStartBin (float sampleRate, int fftSize) noexcept
{
    return static_cast<int> (std::lround ((brightTrimStartHz / sampleRate) * static_cast<float> (fftSize)));
}

void HarmonicStage::process (const float* magnitudesDb, LaneGainState& state, const EngineSettings& settings, int n) noexcept
{
    std::fill (state.harmonicReductionDb.begin(), state.harmonicReductionDb.begin() + n, 0.0f);
    state.peaks.clear();
    state.harmonicHits.clear();

    const bool deHarshOn = settings.deHarsh > deHarshActiveAbove;
    const bool brightTrimOn = settings.brightTrimDb > brightTrimActiveAboveDb;
    if (! deHarshOn && ! brightTrimOn)
        return;

    std::fill (state.harmonicCutDb.begin(), state.harmonicCutDb.begin() + n, 0.0f);
    findCandidates (magnitudesDb, state, n);
    selectPeaks (magnitudesDb, state);
    BinRange cut = cutHarmonics (magnitudesDb, state, settings, n);

    if (brightTrimOn)
    {
        const BinRange trimmedBins = trimBrightBand (state, settings.brightTrimDb, n);
        cut = { std::min (cut.begin, trimmedBins.begin), std::max (cut.end, trimmedBins.end) };
    }

    smoothAcrossBins (state, cut, n);
}

void HarmonicStage::findCandidates (const float* level, LaneGainState& state, int n) noexcept
{
    // Bins 3 .. n - 4 have two neighbours either side.
    state.numCandidates = CpuKernels::active().listPeakCandidates (level, state.excessDb.data(), 3, n - 4, minPeakExcessDb,
                                                                   minPeakLevelDb, state.candidateBins.data(),
                                                                   state.candidateLevelsDb.data());
}

void HarmonicStage::selectPeaks (const float* level, LaneGainState& state) noexcept
{
    // Walking the candidates loudest first (equal levels in increasing bin
    // order) and skipping any within minPeakSpacingBins of a peak already
    // taken selects, at each step, the loudest candidate not too close to a
    // taken peak; a skipped one stays too close for good. So the kernel takes
    // that candidate directly each time and then rules out its close
    // neighbours, which sit next to it in the list since it is in bin order.
    const int* bins = state.candidateBins.data();
    float* levels = state.candidateLevelsDb.data();
    int chosen[LaneGainState::maxPeaks];
    const int numPeaks = CpuKernels::active().selectPeaks (bins, levels, state.numCandidates, minPeakSpacingBins,
                                                           LaneGainState::maxPeaks, chosen);
    for (int i = 0; i < numPeaks; ++i)
    {
        // The candidate's level is ruled out in the list by now; the frame still has it.
        const int bin = bins[chosen[i]];
        state.peaks.push_back ({ bin, level[bin], state.excessDb[static_cast<size_t> (bin)] });
    }

    state.numCandidates = 0;
}

HarmonicStage::BinRange HarmonicStage::cutHarmonics (const float* level, LaneGainState& state,
                                                                             const EngineSettings& settings, int n) noexcept
{
    const float* envelope = state.envelopeDb.data();
    float* reduction = state.harmonicCutDb.data();
    const float odd = oddWeight (settings.oddBias);
    const float even = evenWeight (settings.oddBias);

    // Every window of every series first, searched in one call, then the cuts
    // of all the harmonics found: independent of each other, so vectorised.
    constexpr int maxWindows = LaneGainState::maxHarmonicHits;
    int windowLo[maxWindows], windowHi[maxWindows];
    float weights[maxWindows], floorsDb[maxWindows];
    int numWindows = 0;
    for (const auto& peak : state.peaks)
    {
        const int f = peak.bin;
        const int w = std::max (minHarmonicWindow, static_cast<int> (std::lround (static_cast<float> (f) * harmonicWindowFraction)));
        for (int h = LaneGainState::lowestHarmonic; h <= LaneGainState::highestHarmonic && h * f < n - harmonicSearchMargin; ++h)
        {
            windowLo[numWindows] = std::max (2, h * f - w);
            windowHi[numWindows] = std::min (n - 1, h * f + w);
            weights[numWindows] = (h % 2 != 0) ? odd : even;
            floorsDb[numWindows] = peak.peakDb - maxHarmonicDropDb;
            ++numWindows;
        }
    }

    const CpuKernels& kernels = CpuKernels::active();
    int found[maxWindows];
    float foundDb[maxWindows], excessDb[maxWindows], applied[maxWindows];
    kernels.loudestInWindows (level, windowLo, windowHi, numWindows, emptySearchLevelDb, found, foundDb);
    kernels.harmonicCuts (found, foundDb, envelope, weights, floorsDb, numWindows, minHarmonicExcessDb, settings.deHarsh,
                          maxHarmonicCutDb, excessDb, applied);

    for (int i = 0; i < numWindows; ++i)
    {
        // A harmonic that is left alone takes a cut of 0, and min with -0
        // leaves every attenuation (<= 0) as it is: no branch on which stand out.
        const int m = found[i];
        reduction[m] = std::min (reduction[m], -applied[i]);
        const float neighbourCut = -neighbourCutFraction * applied[i];
        reduction[m - 1] = std::min (reduction[m - 1], neighbourCut); // m >= lo >= 2
        if (m + 1 < n)
            reduction[m + 1] = std::min (reduction[m + 1], neighbourCut);

        state.harmonicHits.appendIf ({ m, excessDb[i], foundDb[i] }, applied[i] > 0.0f);
    }

    BinRange cut { n, 0 };
    for (const auto& hit : state.harmonicHits)
        cut = { std::min (cut.begin, hit.bin - 1), std::max (cut.end, std::min (n, hit.bin + 2)) };
    return cut;
}

HarmonicStage::BinRange HarmonicStage::trimBrightBand (LaneGainState& state, float brightTrimDb, int n) noexcept
{
    const int start = std::max (0, brightTrimStartBin (state.sampleRate, state.fftSize));
    if (start >= n)
        return { n, 0 };
    CpuKernels::active().brightTrim (state.excessDb.data(), state.harmonicCutDb.data(), start, n, brightTrimDb,
                                     brightTrimKneeDb, brightTrimSlope);
    return { start, n };
}

void HarmonicStage::smoothAcrossBins (LaneGainState& state, BinRange cut, int n) noexcept
{
    // Outside the cut bins and their smoothing reach every mean is of zeros,
    // which harmonicReductionDb already holds.
    const float* r = state.harmonicCutDb.data();
    float* smoothed = state.harmonicReductionDb.data();
    const int begin = std::max (0, cut.begin - smoothingHalfWidth);
    const int end = std::min (n, cut.end + smoothingHalfWidth);

    // Means over the bins i - 2 .. i + 2 that exist, summed in increasing order.
    auto meanAround = [&] (int i) {
        const int lo = std::max (0, i - smoothingHalfWidth);
        const int hi = std::min (n - 1, i + smoothingHalfWidth);
        float sum = 0.0f;
        for (int j = lo; j <= hi; ++j)
            sum += r[j];
        return sum / static_cast<float> (hi - lo + 1);
    };

    int i = begin;
    for (; i < std::min (end, smoothingHalfWidth); ++i)
        smoothed[i] = meanAround (i);
    const int interiorEnd = std::min (end, n - smoothingHalfWidth);
    if (i < interiorEnd)
    {
        static_assert (smoothingHalfWidth == 2, "the kernel's means are of five bins");
        CpuKernels::active().fiveBinMeans (r, smoothed, i, interiorEnd);
        i = interiorEnd;
    }
    for (; i < end; ++i)
        smoothed[i] = meanAround (i);
}

} // namespace vel
