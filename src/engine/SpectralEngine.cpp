#include "engine/SpectralEngine.h"

#include <algorithm>

#include "engine/FftPlanBank.h"
#include "engine/cpu/CpuKernels.h"

namespace vel
{

SpectralEngine::SpectralEngine()
    : laneProcs { LaneGainProc (settings, laneStates[0], &display), LaneGainProc (settings, laneStates[1], nullptr) }
{
    // Planning is slow and must never happen on the audio thread; the
    // kernels are chosen here for the same reason.
    FftPlanBank::prepareStandardSizes();
    CpuKernels::active();
}

void SpectralEngine::prepare (const EngineSettings& newSettings)
{
    settings = newSettings;

    // Every buffer only ever grows, so one restart at the largest size leaves
    // room for all: later restarts stay within it and allocate nothing.
    const int roomFor = std::max (newSettings.fftSize, EngineSettings::largestOfferedFftSize);
    if (reservedFftSize < roomFor)
    {
        restart (roomFor);
        reservedFftSize = roomFor;
    }

    restart (newSettings.fftSize);
}

void SpectralEngine::restart (int newFftSize)
{
    fftSize = newFftSize;
    for (size_t i = 0; i < numLanes; ++i)
    {
        laneStates[i].prepare (fftSize, sampleRate, settings.attackMs, settings.releaseMs);
        lanes[i].prepare (fftSize, sampleRate, &laneProcs[i]);
    }
    display.prepare (fftSize, sampleRate);
}

SpectralEngine::CompletedFrame SpectralEngine::latestFrame (int lane) const noexcept
{
    // A lane completes a frame at every hop of input since prepare.
    const auto index = static_cast<size_t> (lane);
    const auto& state = laneStates[index];
    return { state.smoother.smoothedGain.data(), state.getNumBins(), state.framesCompleted,
             state.framesCompleted * lanes[index].getHopSize() };
}

void SpectralEngine::setTimes (float attackMs, float releaseMs) noexcept
{
    for (auto& state : laneStates)
        state.smoother.setTimes (attackMs, releaseMs);
}

} // namespace vel
