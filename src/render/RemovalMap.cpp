/*
 * Folds a stream of per-frame bin gains and input samples into a fixed grid, so that reductions
 * and levels can be read back per column. addFrame reduces the gains to one value per row and
 * merges them into the columns its hop touches; addInput gathers squares and peaks on its own, so
 * the two may come in either order. Both find their column through columnOfSample, which keeps
 * them on one time axis. The queries index the vectors directly: column and row must lie inside
 * the grid.
 */
#include "render/RemovalMap.h"

#include <algorithm>
#include <cmath>

namespace vel
{
namespace
{
constexpr float smallestGain = 1.0e-9f; // as the display feed floors a gain

float reductionOfGainDb (float gain) noexcept
{
    // A gain of 0.5 gives about 6.02 dB, a gain above 1 counts as no reduction, and a gain of 0
    // ends at 180 dB instead of infinity.
    return std::max (0.0f, -20.0f * std::log10 (std::max (gain, smallestGain)));
}

float levelDb (double power) noexcept
{
    return power > 0.0 ? std::max (RemovalMap::silenceDb, static_cast<float> (10.0 * std::log10 (power)))
                       : RemovalMap::silenceDb;
}
} // namespace

// The vectors are sized from the clamped members, which works because columns and rows are
// declared before them. A length of at least 1 keeps columnOfSample from dividing by zero.
RemovalMap::RemovalMap (int numColumns, int numRows, juce::int64 length, double rate)
    : columns (std::max (numColumns, 1)),
      rows (std::max (numRows, 1)),
      lengthInSamples (std::max<juce::int64> (length, 1)),
      sampleRate (rate),
      cellsDb (static_cast<size_t> (columns) * static_cast<size_t> (rows), 0.0f),
      frameReductionDb (static_cast<size_t> (rows), 0.0f),
      levels (static_cast<size_t> (columns)),
      rowBins (static_cast<size_t> (rows))
{
}

float RemovalMap::rowEdgeHz (float row, int numRows) noexcept
{
    const float fraction = row / static_cast<float> (std::max (numRows, 1));
    return minFrequencyHz * std::pow (maxFrequencyHz / minFrequencyHz, fraction);
}

int RemovalMap::columnOfSample (juce::int64 sample) const noexcept
{
    // Multiplied in 64 bits before dividing: with 1000 samples and 10 columns, sample 999 gives
    // 9990 / 1000 = column 9. Samples outside the material land in the first or last column.
    const auto column = std::clamp<juce::int64> (sample, 0, lengthInSamples - 1) * columns / lengthInSamples;
    return static_cast<int> (column);
}

void RemovalMap::mapRowsToBins (int fftSize, int numBins)
{
    const double binsPerHz = fftSize / sampleRate;
    for (int row = 0; row < rows; ++row)
    {
        const double low = static_cast<double> (rowEdgeHz (static_cast<float> (row), rows)) * binsPerHz;
        const double high = static_cast<double> (rowEdgeHz (static_cast<float> (row + 1), rows)) * binsPerHz;
        auto& bins = rowBins[static_cast<size_t> (row)];
        // A bin on an edge belongs to the row above it: edges at 3.2 and 5.0 give bin 4 alone,
        // while 3.2 and 3.7 give 4 to 3, an empty range.
        bins.firstBin = static_cast<int> (std::ceil (low));
        bins.lastBin = std::min (static_cast<int> (std::ceil (high)) - 1, numBins - 1);
        bins.centreBin = static_cast<float> (std::sqrt (low * high));
    }
    mappedFftSize = fftSize;
}

float RemovalMap::rowGain (const float* gains, int numBins, const RowBins& bins) const noexcept
{
    // The smallest gain is the largest reduction, so a narrow cut survives in a row that spans
    // many bins.
    if (bins.lastBin >= bins.firstBin)
        return *std::min_element (gains + bins.firstBin, gains + bins.lastBin + 1);

    // A row narrower than a bin: the gain between the two bins around its centre.
    const int below = static_cast<int> (bins.centreBin);
    if (below + 1 >= numBins)
        return 1.0f; // above the highest bin: nothing was analysed there
    // For a centre at 3.4 between gains 1.0 and 0.5 this gives 0.8.
    const float fraction = bins.centreBin - static_cast<float> (below);
    return gains[below] + (gains[below + 1] - gains[below]) * fraction;
}

void RemovalMap::addFrame (const float* gains, int numBins, int fftSize, juce::int64 centreSample, int hopSamples,
                           float meterDb)
{
    // The hops around the frames' centres tile the time axis: each sample of the
    // material belongs to exactly one frame.
    const juce::int64 spanStart = centreSample - hopSamples / 2;
    const juce::int64 spanEnd = spanStart + hopSamples;
    if (spanEnd <= 0 || spanStart >= lengthInSamples || numBins < 2 || fftSize <= 0)
        return;

    // The FFT size alone decides whether the table is rebuilt, so numBins must stay the same for a
    // given size.
    if (fftSize != mappedFftSize)
        mapRowsToBins (fftSize, numBins);

    for (size_t row = 0; row < static_cast<size_t> (rows); ++row)
        frameReductionDb[row] = reductionOfGainDb (rowGain (gains, numBins, rowBins[row]));

    // spanEnd is exclusive, hence the - 1. A hop longer than a column fills several; one that
    // crosses a border counts in both.
    const int firstColumn = columnOfSample (spanStart);
    const int lastColumn = columnOfSample (spanEnd - 1);
    for (int column = firstColumn; column <= lastColumn; ++column)
    {
        auto* cells = cellsDb.data() + static_cast<size_t> (column) * static_cast<size_t> (rows);
        std::transform (cells, cells + rows, frameReductionDb.begin(), cells,
                        [] (float held, float now) { return std::max (held, now); });

        auto& level = levels[static_cast<size_t> (column)];
        ++level.frames;
        level.meterSumDb += meterDb;
        level.meterMaxDb = std::max (level.meterMaxDb, meterDb);
    }
}

void RemovalMap::addInput (const juce::AudioBuffer<float>& buffer, int numSamples, juce::int64 startSample)
{
    int done = 0;
    while (done < numSamples && startSample + done < lengthInSamples)
    {
        const auto position = startSample + done;
        const int column = columnOfSample (position);
        // The first sample of the next column: the smallest s with s × columns ≥ (column + 1) × length.
        const auto nextColumnStart = ((column + 1) * lengthInSamples + columns - 1) / columns;
        // With 10 samples in 3 columns, column 0 ends before sample 4. The count is at least 1, so
        // the loop advances.
        const int count = static_cast<int> (std::min<juce::int64> (numSamples - done, nextColumnStart - position));
        addColumnRun (column, buffer, done, count);
        done += count;
    }
}

void RemovalMap::addColumnRun (int column, const juce::AudioBuffer<float>& buffer, int from, int count)
{
    auto& level = levels[static_cast<size_t> (column)];
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        const float* samples = buffer.getReadPointer (ch, from);
        for (int i = 0; i < count; ++i)
        {
            level.inputSumSquares += static_cast<double> (samples[i]) * static_cast<double> (samples[i]);
            level.inputPeak = std::max (level.inputPeak, std::abs (samples[i]));
        }
        // Counted once per channel, so the RMS is taken over the samples of all channels together.
        level.inputSamples += count;
    }
}

float RemovalMap::reductionDb (int column, int row) const noexcept
{
    return cellsDb[static_cast<size_t> (column) * static_cast<size_t> (rows) + static_cast<size_t> (row)];
}

bool RemovalMap::hasFrames (int column) const noexcept { return levels[static_cast<size_t> (column)].frames > 0; }

float RemovalMap::meanMeterDb (int column) const noexcept
{
    const auto& level = levels[static_cast<size_t> (column)];
    return level.frames > 0 ? level.meterSumDb / static_cast<float> (level.frames) : 0.0f;
}

float RemovalMap::maxMeterDb (int column) const noexcept { return levels[static_cast<size_t> (column)].meterMaxDb; }

float RemovalMap::inputRmsDb (int column) const noexcept
{
    const auto& level = levels[static_cast<size_t> (column)];
    return level.inputSamples > 0 ? levelDb (level.inputSumSquares / static_cast<double> (level.inputSamples)) : silenceDb;
}

float RemovalMap::inputPeakDb (int column) const noexcept
{
    // Squared because levelDb expects a power: a peak of 0.5 becomes 0.25, about -6.02 dB.
    const auto peak = static_cast<double> (levels[static_cast<size_t> (column)].inputPeak);
    return levelDb (peak * peak);
}

} // namespace vel
