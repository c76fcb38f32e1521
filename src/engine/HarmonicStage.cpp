#include "engine/HarmonicStage.h"
#include "engine/CloneForAvx2.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <cmath>

#include "engine/EngineSettings.h"
#include "engine/FloatVector.h"
#include "engine/LaneGainState.h"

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
constexpr int candidateChunk = 32; // bins tested per vectorised pass
constexpr int markGroup = 8;       // marks read at once as one word

/** marks[i] = 1 when bin start + i is a candidate peak: at least as high as the
    two bins on either side, above the envelope by more than 3 dB and above
    -60 dB. Bitwise & rather than && keeps it free of branches so it
    vectorises; cloned for AVX2. */
VELTRANE_CLONE_FOR_AVX2 void markCandidates (const float* level, const float* excess, int start,
                                                                       int count, uint8_t* marks) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        const int b = start + i;
        const float l = level[b];
        const bool isLocalMaximum = (l >= level[b - 1]) & (l >= level[b + 1]) & (l >= level[b - 2]) & (l >= level[b + 2]);
        marks[i] = static_cast<uint8_t> (isLocalMaximum & (excess[b] > minPeakExcessDb) & (l > minPeakLevelDb));
    }
}

/** Up to eight marks (fewer at the end of a chunk) as the bytes of one word. */
uint64_t markedBytes (const uint8_t* marks, int available) noexcept
{
    uint64_t group = 0;
    static_assert (sizeof (group) == markGroup);
    std::memcpy (&group, marks, sizeof (group));
    if (available < markGroup)
        group &= (uint64_t { 1 } << (8 * available)) - 1;
    return group;
}

/** The bright trim of one bin: reduction, deepened to the excess beyond the
    knee (capped at brightTrimDb) where there is such an excess. */
template <typename Value>
[[gnu::always_inline]] inline Value trimmed (Value excess, Value reduction, Value brightTrimDb) noexcept
{
    using FloatVector::min;
    const Value v = min (brightTrimDb, (excess - brightTrimKneeDb) * brightTrimSlope);
    return (excess >= brightTrimKneeDb) & (v > 0.0f) ? min (reduction, -v) : reduction;
}

/** trimmed() over bins [begin, end), eight at a time: which bins stand out is
    unpredictable, so this is done without branches. Cloned for AVX2. */
VELTRANE_CLONE_FOR_AVX2 void trimBins (const float* excess, float* reduction, int begin, int end,
                                                                 float brightTrimDb) noexcept
{
    using namespace FloatVector;
    const Float8 cap = broadcast (brightTrimDb);
    int b = begin;
    for (; b + width <= end; b += width)
        store (reduction + b, trimmed (load (excess + b), load (reduction + b), cap));
    for (; b < end; ++b)
        reduction[b] = trimmed (excess[b], reduction[b], brightTrimDb);
}

/** The highest of count levels, or emptySearchLevelDb when none is higher.
    Vectorised, the last vector overlapping the one before it: a running
    maximum bin by bin would wait on each comparison in turn. Cloned for AVX2. */
VELTRANE_CLONE_FOR_AVX2 float highestLevel (const float* level, int count) noexcept
{
    using namespace FloatVector;
    auto higher = [] (auto a, auto b) { return a < b ? b : a; };
    float highest = emptySearchLevelDb;
    if (count < width)
    {
        for (int i = 0; i < count; ++i)
            highest = higher (highest, level[i]);
        return highest;
    }

    Float8 highest8 = broadcast (emptySearchLevelDb);
    for (int i = 0; i + width < count; i += width)
        highest8 = higher (highest8, load (level + i));
    highest8 = higher (highest8, load (level + count - width));
    for (int lane = 0; lane < width; ++lane)
        highest = higher (highest, highest8[lane]);
    return highest;
}

/** smoothed[i] = the mean of r[i - 2 .. i + 2], summed in increasing order,
    for i in [begin, end); r must exist two bins either side. Cloned for AVX2. */
VELTRANE_CLONE_FOR_AVX2 void fiveBinMeans (const float* r, float* smoothed, int begin, int end) noexcept
{
    static_assert (smoothingHalfWidth == 2, "the sums below spell out five bins");
    auto mean = [] (auto a, auto b, auto c, auto d, auto e) { return ((((a + b) + c) + d) + e) / 5.0f; };
    using namespace FloatVector;
    int i = begin;
    for (; i + width <= end; i += width)
        store (smoothed + i, mean (load (r + i - 2), load (r + i - 1), load (r + i), load (r + i + 1), load (r + i + 2)));
    for (; i < end; ++i)
        smoothed[i] = mean (r[i - 2], r[i - 1], r[i], r[i + 1], r[i + 2]);
}

constexpr float ruledOutDb = -std::numeric_limits<float>::infinity(); // below every candidate's level (> -60 dB)

/** Index of the first of the highest levels, or -1 when all are ruled out.
    A vectorised maximum, then a search for it; cloned for AVX2. */
VELTRANE_CLONE_FOR_AVX2 int loudestCandidate (const float* levelsDb, int count) noexcept
{
    using namespace FloatVector;
    Float8 highest8 = broadcast (ruledOutDb);
    int i = 0;
    for (; i + width <= count; i += width)
    {
        const Float8 v = load (levelsDb + i);
        highest8 = highest8 < v ? v : highest8;
    }

    float highest = ruledOutDb;
    for (int lane = 0; lane < width; ++lane)
        highest = std::max (highest, highest8[lane]);
    for (; i < count; ++i)
        highest = std::max (highest, levelsDb[i]);

    if (highest == ruledOutDb)
        return -1;
    return static_cast<int> (std::find (levelsDb, levelsDb + count, highest) - levelsDb);
}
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
    selectPeaks (state);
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
    const float* excess = state.excessDb.data();
    auto& candidates = state.candidates;
    candidates.clear();

    // The bins are tested in chunks by a vectorised pass; then only the marked
    // ones are visited.
    std::array<uint8_t, candidateChunk> marks {};
    const int last = n - 4;
    for (int start = 3; start <= last; start += candidateChunk)
    {
        const int count = std::min (candidateChunk, last - start + 1);
        markCandidates (level, excess, start, count, marks.data());
        for (int group = 0; group < count; group += markGroup)
        {
            // Each marked byte holds 1, so the lowest set bit names the next marked
            // bin (bytes are little-endian in the word, as on every x86).
            for (uint64_t marked = markedBytes (marks.data() + group, count - group); marked != 0; marked &= marked - 1)
            {
                const int b = start + group + __builtin_ctzll (marked) / 8;
                candidates.push_back ({ b, level[b], excess[b] });
            }
        }
    }
}

void HarmonicStage::selectPeaks (LaneGainState& state) noexcept
{
    // Walking the candidates loudest first (equal levels in increasing bin
    // order) and skipping any within minPeakSpacingBins of a peak already
    // taken selects, at each step, the loudest candidate not too close to a
    // taken peak; a skipped one stays too close for good. So each step here
    // takes that candidate directly, by a vectorised scan of their levels, and
    // then rules out its close neighbours, which sit next to it in the list
    // since it is in bin order.
    auto& candidates = state.candidates;
    const int count = static_cast<int> (candidates.size());
    float* levels = state.candidateLevelsDb.data();
    for (int i = 0; i < count; ++i)
        levels[i] = candidates[static_cast<size_t> (i)].peakDb;

    while (static_cast<int> (state.peaks.size()) < maxPeaks)
    {
        const int loudest = loudestCandidate (levels, count);
        if (loudest < 0)
            break;

        const PeakCandidate peak = candidates[static_cast<size_t> (loudest)];
        state.peaks.push_back (peak);
        for (int i = loudest; i >= 0 && peak.bin - candidates[static_cast<size_t> (i)].bin < minPeakSpacingBins; --i)
            levels[i] = ruledOutDb;
        for (int i = loudest + 1; i < count && candidates[static_cast<size_t> (i)].bin - peak.bin < minPeakSpacingBins; ++i)
            levels[i] = ruledOutDb;
    }

    candidates.clear();
}

HarmonicStage::BinRange HarmonicStage::cutHarmonics (const float* level, LaneGainState& state,
                                                     const EngineSettings& settings, int n) noexcept
{
    const float* envelope = state.envelopeDb.data();
    float* reduction = state.harmonicCutDb.data();
    BinRange cut { n, 0 };
    const float odd = oddWeight (settings.oddBias);
    const float even = evenWeight (settings.oddBias);

    for (const auto& peak : state.peaks)
    {
        const int f = peak.bin;
        const int w = std::max (minHarmonicWindow, static_cast<int> (std::lround (static_cast<float> (f) * harmonicWindowFraction)));

        for (int h = LaneGainState::lowestHarmonic; h <= LaneGainState::highestHarmonic; ++h)
        {
            const int hb = h * f;
            if (hb >= n - harmonicSearchMargin)
                break;

            const int lo = std::max (2, hb - w);
            const int hi = std::min (n - 1, hb + w);
            const float best = highestLevel (level + lo, hi - lo + 1);
            if (best <= emptySearchLevelDb)
                continue; // an empty search is more than 50 dB under every peak (> -60 dB)
            const int m = static_cast<int> (std::find (level + lo, level + hi + 1, best) - level);

            const float e = best - envelope[m];
            if (e < minHarmonicExcessDb || best < peak.peakDb - maxHarmonicDropDb)
                continue;

            const float weight = (h % 2 != 0) ? odd : even;
            const float d = std::min ((e - minHarmonicExcessDb) * settings.deHarsh * weight, maxHarmonicCutDb);
            if (d <= 0.0f)
                continue;

            reduction[m] = std::min (reduction[m], -d);
            const float neighbourCut = -neighbourCutFraction * d;
            if (m - 1 >= 0)
                reduction[m - 1] = std::min (reduction[m - 1], neighbourCut);
            if (m + 1 < n)
                reduction[m + 1] = std::min (reduction[m + 1], neighbourCut);

            cut = { std::min (cut.begin, m - 1), std::max (cut.end, std::min (n, m + 2)) }; // m >= 2
            state.harmonicHits.push_back ({ m, e, best });
        }
    }
    return cut;
}

HarmonicStage::BinRange HarmonicStage::trimBrightBand (LaneGainState& state, float brightTrimDb, int n) noexcept
{
    const int start = std::max (0, brightTrimStartBin (state.sampleRate, state.fftSize));
    if (start >= n)
        return { n, 0 };
    trimBins (state.excessDb.data(), state.harmonicCutDb.data(), start, n, brightTrimDb);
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
        fiveBinMeans (r, smoothed, i, interiorEnd);
        i = interiorEnd;
    }
    for (; i < end; ++i)
        smoothed[i] = meanAround (i);
}

} // namespace vel
