#include "engine/HarmonicStage.h"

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

/** Whether bin b is a candidate peak: at least as high as the two bins on
    either side, above the envelope by more than 3 dB and above -60 dB, for
    one bin or for a vector of them. Bitwise & rather than && keeps it free of branches. */
template <typename Value>
[[gnu::always_inline]] inline auto isCandidate (const float* level, const float* excess, int b) noexcept
{
    using FloatVector::load;
    const Value l = load<Value> (level + b);
    const auto isLocalMaximum = (l >= load<Value> (level + b - 1)) & (l >= load<Value> (level + b + 1))
                                & (l >= load<Value> (level + b - 2)) & (l >= load<Value> (level + b + 2));
    return isLocalMaximum & (load<Value> (excess + b) > minPeakExcessDb) & (l > minPeakLevelDb);
}

/** For every set of marked lanes of a vector, their lane numbers in
    increasing order (zeros after them) and how many there are. */
struct LaneLists
{
    static constexpr unsigned numMasks = 1u << FloatVector::width;
    std::array<std::array<int32_t, FloatVector::width>, numMasks> lanes {};
    std::array<uint8_t, numMasks> counts {};

    constexpr LaneLists()
    {
        for (unsigned mask = 0; mask < numMasks; ++mask)
        {
            int count = 0;
            for (int lane = 0; lane < FloatVector::width; ++lane)
                if ((mask >> lane) & 1u)
                    lanes[mask][static_cast<size_t> (count++)] = lane;
            counts[mask] = static_cast<uint8_t> (count);
        }
    }
};
constexpr LaneLists laneLists;

/** bins[0 .. count) = the candidate peaks among bins [first, last], in
    increasing order; returns count. A vector of bins is tested at once and the
    marked ones appended through a table, so nothing branches on the spectrum.
    bins needs room for count + 8 entries (a vector at most); level must exist two bins beyond
    either end. */
int listCandidates (const float* level, const float* excess, int first, int last, int* bins) noexcept
{
    using namespace FloatVector;
    const Ints laneBits = 1 << laneIndices();
    int count = 0;
    int b = first;
    for (; b + width - 1 <= last; b += width)
    {
        // The lanes' bits summed across the vector: a mask of width bits in lane 0.
        const Ints bits = acrossLanes (isCandidate<Floats> (level, excess, b) & laneBits, [] (Ints x, Ints y) { return x + y; });
        const auto mask = static_cast<size_t> (bits[0]);

        Ints lanes;
        std::memcpy (&lanes, laneLists.lanes[mask].data(), sizeof (lanes));
        const Ints marked = lanes + b;
        std::memcpy (bins + count, &marked, sizeof (marked));
        count += laneLists.counts[mask];
    }
    for (; b <= last; ++b)
    {
        bins[count] = b;
        count += isCandidate<float> (level, excess, b) ? 1 : 0;
    }
    return count;
}

/** The bright trim of one bin: reduction, deepened to the excess beyond the
    knee (capped at brightTrimDb) where there is such an excess. */
template <typename Value>
[[gnu::always_inline]] inline Value trimmed (Value excess, Value reduction, Value brightTrimDb) noexcept
{
    using FloatVector::min;
    const Value v = min (brightTrimDb, (excess - brightTrimKneeDb) * brightTrimSlope);
    return ((excess >= brightTrimKneeDb) & (v > 0.0f)) ? min (reduction, -v) : reduction;
}

/** trimmed() over bins [begin, end), a vector at a time: which bins stand out is
    unpredictable, so this is done without branches. */
void trimBins (const float* excess, float* reduction, int begin, int end,
                                                                 float brightTrimDb) noexcept
{
    using namespace FloatVector;
    const Floats cap = broadcast (brightTrimDb);
    int b = begin;
    for (; b + width <= end; b += width)
        store (reduction + b, trimmed (load (excess + b), load (reduction + b), cap));
    for (; b < end; ++b)
        reduction[b] = trimmed (excess[b], reduction[b], brightTrimDb);
}

struct WindowPeak
{
    int bin;
    float levelDb;
};

/** std::min (a, b) for numbers, as a vector select: compilers turn the
    scalar comparison into a branch, which mispredicts where the order is
    unpredictable; the select becomes one minimum instruction. */
[[gnu::always_inline]] inline float lowerOf (float a, float b) noexcept
{
    using namespace FloatVector;
    const Float4 a4 = broadcast<Float4> (a), b4 = broadcast<Float4> (b);
    return (a4 < b4 ? a4 : b4)[0]; // the operand order of the x86 scalar minimum
}

/** The first of the highest levels in [lo, hi] with its bin, or
    (hi, emptySearchLevelDb) when none lies above emptySearchLevelDb; found
    without branches, since where the maximum lies is unpredictable. Each lane
    keeps its first maximum (only a strictly higher level replaces it), and the
    lowest bin among the lanes holding the overall maximum is the first one.
    Reads level[lo .. lo + width) even for a shorter window. */
[[gnu::always_inline]] inline WindowPeak loudestInWindow (const float* level, int lo, int hi) noexcept
{
    using namespace FloatVector;
    const Ints laneOffsets = laneIndices();
    Floats highestPerLane = broadcast (emptySearchLevelDb);
    Ints binsPerLane = Ints {} + hi;
    auto visit = [&] (Floats v, int start) {
        const auto higher = highestPerLane < v;
        binsPerLane = higher ? laneOffsets + start : binsPerLane;
        highestPerLane = higher ? v : highestPerLane;
    };

    if (hi - lo < width)
    {
        const Floats v = load (level + lo);
        visit (laneOffsets <= hi - lo ? v : highestPerLane, lo);
    }
    else
    {
        // The last vector overlaps the one before it, revisiting bins with their own indices.
        for (int b = lo; b + width <= hi; b += width)
            visit (load (level + b), b);
        visit (load (level + hi + 1 - width), hi + 1 - width);
    }

    auto higherLevel = [] (Floats a, Floats b) { return a < b ? b : a; };
    auto lowerBin = [] (Ints a, Ints b) { return b < a ? b : a; };
    const Floats highest = acrossLanes (highestPerLane, higherLevel);
    const Ints first = acrossLanes (highestPerLane == highest ? binsPerLane : Ints {} + hi, lowerBin);
    return { first[0], highest[0] };
}

/** smoothed[i] = the mean of r[i - 2 .. i + 2], summed in increasing order,
    for i in [begin, end); r must exist two bins either side. */
void fiveBinMeans (const float* r, float* smoothed, int begin, int end) noexcept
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
    A vectorised maximum, then a search for it: over the long candidate list
    that is cheaper than keeping each lane's index. */
int loudestCandidate (const float* levelsDb, int count) noexcept
{
    using namespace FloatVector;
    Floats highestPerLane = broadcast (ruledOutDb);
    int i = 0;
    for (; i + width <= count; i += width)
    {
        const Floats v = load (levelsDb + i);
        highestPerLane = highestPerLane < v ? v : highestPerLane;
    }

    float highest = ruledOutDb;
    for (int lane = 0; lane < width; ++lane)
        highest = std::max (highest, highestPerLane[lane]);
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
    const int* bins = state.candidateBins.data();
    float* levels = state.candidateLevelsDb.data();
    state.numCandidates = listCandidates (level, state.excessDb.data(), 3, n - 4, state.candidateBins.data());
    for (int i = 0; i < state.numCandidates; ++i)
        levels[i] = level[bins[i]];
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
    const int count = state.numCandidates;
    const int* bins = state.candidateBins.data();
    float* levels = state.candidateLevelsDb.data();

    while (static_cast<int> (state.peaks.size()) < LaneGainState::maxPeaks)
    {
        const int loudest = loudestCandidate (levels, count);
        if (loudest < 0)
            break;

        const int bin = bins[loudest];
        state.peaks.push_back ({ bin, levels[loudest], state.excessDb[static_cast<size_t> (bin)] });
        for (int i = loudest; i >= 0 && bin - bins[i] < minPeakSpacingBins; --i)
            levels[i] = ruledOutDb;
        for (int i = loudest + 1; i < count && bins[i] - bin < minPeakSpacingBins; ++i)
            levels[i] = ruledOutDb;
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

    constexpr int seriesLength = LaneGainState::highestHarmonic - LaneGainState::lowestHarmonic + 1;
    for (const auto& peak : state.peaks)
    {
        const int f = peak.bin;
        const int w = std::max (minHarmonicWindow, static_cast<int> (std::lround (static_cast<float> (f) * harmonicWindowFraction)));

        // All windows of the series first: their searches are independent of
        // each other and of the cuts, so the processor can overlap them.
        WindowPeak found[seriesLength];
        int numHarmonics = 0;
        for (int h = LaneGainState::lowestHarmonic; h <= LaneGainState::highestHarmonic; ++h)
        {
            const int hb = h * f;
            if (hb >= n - harmonicSearchMargin)
                break;

            // hb < n - 9 leaves room for the search's vector read (eight bins at most) from lo <= hb.
            const int lo = std::max (2, hb - w);
            const int hi = std::min (n - 1, hb + w);
            found[numHarmonics++] = loudestInWindow (level, lo, hi);
        }

        for (int i = 0; i < numHarmonics; ++i)
        {
            const int h = LaneGainState::lowestHarmonic + i;
            const int m = found[i].bin;
            const float best = found[i].levelDb;

            // Which harmonics stand out is unpredictable, so the decision is a
            // value rather than a branch: a harmonic that is left alone takes a
            // cut of 0, and min with -0 leaves every attenuation (<= 0) as it is.
            const float e = best - envelope[m];
            const float weight = (h % 2 != 0) ? odd : even;
            const float d = lowerOf ((e - minHarmonicExcessDb) * settings.deHarsh * weight, maxHarmonicCutDb);
            const bool cuts = (e >= minHarmonicExcessDb) & (best >= peak.peakDb - maxHarmonicDropDb) & (d > 0.0f);
            const float applied = d * static_cast<float> (cuts); // a product, which the compiler cannot turn into a branch

            reduction[m] = std::min (reduction[m], -applied);
            const float neighbourCut = -neighbourCutFraction * applied;
            reduction[m - 1] = std::min (reduction[m - 1], neighbourCut); // m >= lo >= 2
            if (m + 1 < n)
                reduction[m + 1] = std::min (reduction[m + 1], neighbourCut);

            state.harmonicHits.appendIf ({ m, e, best }, cuts);
        }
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
