#pragma once

#include <array>
#include <atomic>
#include <vector>

#include "engine/DisplaySpinLock.h"
#include "engine/SpectrumSnapshot.h"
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

    /** Rebuilds both lanes and gain stages for settings.fftSize at sampleRate.
        Everything remembered is dropped: each lane first outputs fftSize
        samples of silence and the gain smoothing restarts from 0. */
    void prepare (const EngineSettings& newSettings);

    /** Refreshes every lane state's attack and release coefficients. */
    void setTimes (float attackMs, float releaseMs) noexcept;

    StftLane& getLane (int index) noexcept { return lanes[static_cast<size_t> (index)]; }
    int getNumLaneStates() const noexcept { return static_cast<int> (laneStates.size()); }
    LaneGainState& getLaneState (int index) noexcept { return laneStates[static_cast<size_t> (index)]; }
    const LaneGainState& getLaneState (int index) const noexcept { return laneStates[static_cast<size_t> (index)]; }

    /** Builds lane 0's record in the engine's own work record and copies it in
        under the lock, waiting for a reader that holds it. Audio thread only. */
    void publishSnapshot() noexcept;

    /** One attempt on the lock; false when it is busy or nothing was ever
        prepared. Any thread. */
    bool tryReadSnapshot (SpectrumSnapshot& destination) noexcept;

    /** As tryReadSnapshot, but hands the published record to visit under the
        lock instead of copying it out; visit must be brief and must not block. */
    template <typename Visitor>
    bool tryVisitSnapshot (Visitor&& visit) noexcept
    {
        if (! displayReady.load() || ! displayLock.tryEnter())
            return false;
        visit (static_cast<const SpectrumSnapshot&> (displaySnapshot));
        displayLock.exit();
        return true;
    }

    /** Fills a record from lane 0's state as the last frame left it. Every
        field is written, with the defaults where nothing is shown, so a record
        can be reused without clearing it first. */
    void buildSnapshot (SpectrumSnapshot& snapshot) const noexcept;

    std::vector<LaneGainProc> laneProcs;
    std::vector<LaneGainState> laneStates;
    std::array<StftLane, numLanes> lanes;
    EngineSettings settings;
    int fftSize = 0;
    float sampleRate = 48000.0f;

    std::atomic<bool> displayReady { false };
    DisplaySpinLock displayLock;
    SpectrumSnapshot displaySnapshot;

private:
    // Kept here rather than on the stack so that no frame pays for clearing
    // ten kilobytes that buildSnapshot overwrites anyway.
    SpectrumSnapshot snapshotWork;
    std::vector<float> binFrequenciesHz; // the record's frequency of every bin, made at prepare
};

} // namespace vel
