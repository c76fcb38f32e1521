#pragma once

#include <array>
#include <cstdint>
#include <utility>

#include "engine/DisplayFeed.h"
#include "engine/EngineSettings.h"
#include "engine/LaneGainProc.h"
#include "engine/LaneGainState.h"
#include "engine/StftLane.h"

namespace vel
{

/** Two STFT lanes with their gain stages and working state, the settings they
    read every frame, and the display feed that lane 0 publishes into. */
class SpectralEngine
{
public:
    static constexpr int numLanes = 2;

    SpectralEngine();

    SpectralEngine (const SpectralEngine&) = delete;
    SpectralEngine& operator= (const SpectralEngine&) = delete;

    /** Restarts both lanes and gain stages for settings.fftSize at sampleRate:
        each lane first outputs fftSize samples of silence and the gain
        smoothing restarts from 0. The first call makes room for the largest
        offered size, so later calls for any offered size allocate nothing and
        may run on the audio thread. */
    void prepare (const EngineSettings& newSettings);

    /** Refreshes every lane state's attack and release coefficients. */
    void setTimes (float attackMs, float releaseMs) noexcept;

    StftLane& getLane (int index) noexcept { return lanes[static_cast<size_t> (index)]; }
    int getNumLaneStates() const noexcept { return numLanes; }
    LaneGainState& getLaneState (int index) noexcept { return laneStates[static_cast<size_t> (index)]; }
    const LaneGainState& getLaneState (int index) const noexcept { return laneStates[static_cast<size_t> (index)]; }

    /** What a lane's latest frame applied, and when the lane completed it. */
    struct CompletedFrame
    {
        const float* gains = nullptr; // numBins linear gains, bin k at k × sampleRate / fftSize
        int numBins = 0;
        std::int64_t count = 0;     // frames the lane has completed since prepare (0: none yet, gains are 0)
        std::int64_t endSample = 0; // samples the lane had been given since prepare when the frame completed
    };

    /** The lane's latest frame; a new count tells that another frame completed.
        Read it between blocks, on the audio thread's side. */
    CompletedFrame latestFrame (int lane) const noexcept;

    /** Lane 0's record as the display feed publishes it. */
    void buildSnapshot (SpectrumSnapshot& snapshot) const noexcept { display.build (laneStates[0], snapshot); }

    /** One attempt on the display lock; false when it is busy or nothing was
        ever prepared. Any thread. */
    bool tryReadSnapshot (SpectrumSnapshot& destination) noexcept { return display.tryRead (destination); }

    /** One attempt on the display lock, visiting the record only when it was
        published since the one numbered seen (see DisplayFeed::tryVisitNewer). */
    template <typename Visitor>
    bool tryVisitNewSnapshot (std::uint32_t& seen, Visitor&& visit) noexcept
    {
        return display.tryVisitNewer (seen, std::forward<Visitor> (visit));
    }

    EngineSettings settings;
    int fftSize = 0;
    float sampleRate = 48000.0f;
    DisplayFeed display;
    std::array<LaneGainState, numLanes> laneStates;
    std::array<LaneGainProc, numLanes> laneProcs; // lane i's gain stage works on laneStates[i]; lane 0's publishes
    std::array<StftLane, numLanes> lanes;

private:
    void restart (int newFftSize);

    int reservedFftSize = 0; // every buffer has room for frames this long
};

} // namespace vel
