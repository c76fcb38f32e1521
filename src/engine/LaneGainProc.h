#pragma once

#include "engine/FrameGainProcessor.h"

namespace vel
{

class SpectralEngine;
struct EngineSettings;
struct LaneGainState;

/** A lane's gain stage: envelope from medians around sixth-octave centres,
    thresholded resonance cuts spread by Focus, the harmonic and bright-trim
    stage, the deeper of the two, smoothing over frames. Lane 0 then publishes
    the display snapshot. */
class LaneGainProc final : public FrameGainProcessor
{
public:
    LaneGainProc (SpectralEngine* owner, int laneIndex) noexcept;
    ~LaneGainProc() override = default;

    void computeGains (const float* magnitudesDb, float* gains, int numBins) override;

    static void estimateEnvelope (const float* magnitudesDb, LaneGainState& state, int numBins) noexcept;
    static void computeRawReduction (LaneGainState& state, const EngineSettings& settings, int numBins) noexcept;
    static void spreadReduction (LaneGainState& state, float focus, int numBins) noexcept;
    static void combineReductions (LaneGainState& state, int numBins) noexcept;
    static void listReducedBins (LaneGainState& state, int numBins) noexcept;

private:
    SpectralEngine* owner = nullptr;
    int laneIndex = 0;
};

} // namespace vel
