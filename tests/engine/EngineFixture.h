#pragma once

#include <cmath>
#include <vector>

#include "engine/SpectralEngine.h"

namespace vel::test
{

constexpr float testSampleRate = 48000.0f;

/** A prepared engine whose gain stages are driven directly with synthetic
    bin levels, bypassing the lanes' transforms. */
struct EngineFixture
{
    SpectralEngine engine;
    std::vector<float> gains;

    explicit EngineFixture (int fftSize, EngineSettings settings = quietSettings())
    {
        settings.fftSize = fftSize;
        engine.sampleRate = testSampleRate;
        engine.prepare (settings);
        engine.display.ready = true;
        gains.assign (static_cast<size_t> (numBins()), -1.0f);
    }

    /** Resonance stage only: the harmonic and bright-trim stage is off. */
    static EngineSettings quietSettings()
    {
        EngineSettings s;
        s.deHarsh = 0.0f;
        s.brightTrimDb = 0.0f;
        return s;
    }

    int numBins() const { return engine.fftSize / 2 + 1; }
    LaneGainState& state (int lane = 0) { return engine.getLaneState (lane); }

    void runFrame (const std::vector<float>& levelsDb, int lane = 0)
    {
        engine.laneProcs[static_cast<size_t> (lane)].computeGains (levelsDb.data(), gains.data(), numBins());
    }

    std::vector<float> flat (float levelDb) const { return std::vector<float> (static_cast<size_t> (numBins()), levelDb); }
};

inline float dbToGain (float db) { return std::pow (10.0f, db * 0.05f); }

} // namespace vel::test
