#pragma once

#include <vector>

#include <juce_audio_basics/juce_audio_basics.h>

namespace vel
{

/** What the removal map shows, gathered while a file renders: the gain
    reduction of the left (or mid) lane per frame, the meter and the input's
    level, folded into a grid of fixed size (the largest reduction per cell,
    the meter's mean and largest value and the input's RMS and peak per
    column). Memory depends on the grid alone, never on the file's length.
    Rows are spaced logarithmically from minFrequencyHz to maxFrequencyHz,
    row 0 at the bottom; columns split the file's length evenly. */
class RemovalMap
{
public:
    static constexpr float minFrequencyHz = 20.0f;
    static constexpr float maxFrequencyHz = 20000.0f;
    static constexpr float silenceDb = -120.0f; // the level of a column without signal

    RemovalMap (int columns, int rows, juce::int64 lengthInSamples, double sampleRate);

    /** One frame of linear bin gains (bin k at k × sampleRate / fftSize), which
        the lane applied to the material centred on centreSample; it stands for
        the hop around that centre. Frames whose hop lies outside the material
        are ignored. */
    void addFrame (const float* gains, int numBins, int fftSize, juce::int64 centreSample, int hopSamples,
                   float meterDb);

    /** Input samples from startSample of the material on, before processing. */
    void addInput (const juce::AudioBuffer<float>& buffer, int numSamples, juce::int64 startSample);

    int getColumns() const noexcept { return columns; }
    int getRows() const noexcept { return rows; }
    double getSampleRate() const noexcept { return sampleRate; }
    double getDurationSeconds() const noexcept { return static_cast<double> (lengthInSamples) / sampleRate; }

    float reductionDb (int column, int row) const noexcept;
    bool hasFrames (int column) const noexcept;
    float meanMeterDb (int column) const noexcept;
    float maxMeterDb (int column) const noexcept;
    float inputRmsDb (int column) const noexcept;
    float inputPeakDb (int column) const noexcept;

    /** The frequency at the bottom edge of a row (rows at the top edge of the last). */
    static float rowEdgeHz (float row, int rows) noexcept;
    int columnOfSample (juce::int64 sample) const noexcept;

private:
    struct RowBins
    {
        int firstBin = 0; // the bins whose frequency lies inside the row
        int lastBin = -1; // lastBin < firstBin: none; then interpolate at the row's centre
        float centreBin = 0.0f;
    };

    struct ColumnLevels
    {
        int frames = 0;
        float meterSumDb = 0.0f;
        float meterMaxDb = 0.0f;
        double inputSumSquares = 0.0;
        juce::int64 inputSamples = 0;
        float inputPeak = 0.0f;
    };

    void mapRowsToBins (int fftSize, int numBins);
    float rowGain (const float* gains, int numBins, const RowBins& bins) const noexcept;
    void addColumnRun (int column, const juce::AudioBuffer<float>& buffer, int from, int count);

    int columns;
    int rows;
    juce::int64 lengthInSamples;
    double sampleRate;

    std::vector<float> cellsDb;       // columns × rows, column-major
    std::vector<float> frameReductionDb; // one frame's reduction per row
    std::vector<ColumnLevels> levels;
    std::vector<RowBins> rowBins;
    int mappedFftSize = 0;
};

} // namespace vel
