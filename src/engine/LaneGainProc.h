#pragma once

#include "engine/FrameGainProcessor.h"

namespace vel
{

class DisplayFeed;
struct EngineSettings;
struct LaneGainState;

/** A lane's gain stage: envelope from medians around sixth-octave centres,
    thresholded resonance cuts spread by Focus, the harmonic and bright-trim
    stage, the deeper of the two, smoothing over frames. The displayed lane's
    stage then publishes its frame to the display feed. */
class LaneGainProc final : public FrameGainProcessor
{
public:
    /** Reads settings and works on state every frame; publishes each frame to
        display unless that is null. All three outlive the stage. */
    LaneGainProc (const EngineSettings& settings, LaneGainState& state, DisplayFeed* display) noexcept;
    ~LaneGainProc() override = default;

    void computeGains (const float* magnitudesDb, float* gains, int numBins) override;

    static void estimateEnvelope (const float* magnitudesDb, LaneGainState& state, int numBins) noexcept;
    static void computeRawReduction (LaneGainState& state, const EngineSettings& settings, int numBins) noexcept;
    static void spreadReduction (LaneGainState& state, float focus, int numBins) noexcept;
    static void combineReductions (LaneGainState& state, int numBins) noexcept;
    static void listReducedBins (LaneGainState& state, int numBins) noexcept;

private:
    const EngineSettings& engineSettings;
    LaneGainState& laneState;
    DisplayFeed* displayFeed;
};

} // namespace vel
