#pragma once

namespace vel
{

struct EngineSettings;
struct LaneGainState;

/** The de-harsh and bright-trim stage of a frame: follows the harmonic series
    of the strongest peaks and cuts harmonics that stand out above the
    envelope (odd and even weighted apart), trims excess above 8 kHz, and
    smooths both across five bins into harmonicReductionDb. */
class HarmonicStage
{
public:
    static constexpr int minPeakSpacingBins = 4;
    static constexpr float maxHarmonicCutDb = 6.0f;
    static constexpr float brightTrimStartHz = 8000.0f;

    static void process (const float* magnitudesDb, LaneGainState& state, const EngineSettings& settings, int numBins) noexcept;

    static float oddWeight (float oddBias) noexcept { return oddBias * 0.65f + 0.35f; }
    static float evenWeight (float oddBias) noexcept { return 0.65f - oddBias * 0.3f; }
    static int brightTrimStartBin (float sampleRate, int fftSize) noexcept;

private:
    struct BinRange
    {
        int begin, end; // [begin, end); empty when begin >= end
    };

    static void findCandidates (const float* level, LaneGainState& state, int numBins) noexcept;
    static void selectPeaks (const float* level, LaneGainState& state) noexcept;
    static BinRange cutHarmonics (const float* level, LaneGainState& state, const EngineSettings& settings, int numBins) noexcept;
    static BinRange trimBrightBand (LaneGainState& state, float brightTrimDb, int numBins) noexcept;
    static void smoothAcrossBins (LaneGainState& state, BinRange cut, int numBins) noexcept;
};

} // namespace vel
