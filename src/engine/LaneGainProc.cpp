#include "engine/LaneGainProc.h"

#include <algorithm>
#include <cmath>

#include "engine/DisplayFeed.h"
#include "engine/EngineSettings.h"
#include "engine/HarmonicStage.h"
#include "engine/LaneGainState.h"
#include "engine/cpu/CpuKernels.h"

namespace vel
{
namespace
{
constexpr int minBinsForEnvelope = 5;
constexpr float sigmaPerFocus = 8.0f;
constexpr float spreadRadiusInSigmas = 2.5f;
constexpr size_t denseSpreadAbove = 4; // dense when at least 1 bin in 4 is cut
} // namespace

LaneGainProc::LaneGainProc (const EngineSettings& settings, LaneGainState& state, DisplayFeed* display) noexcept
    : engineSettings (settings), laneState (state), displayFeed (display)
{
}

void LaneGainProc::computeGains (const float* magnitudesDb, float* gains, int numBins)
{
    auto& state = laneState;
    const auto& settings = engineSettings;
    if (state.fftSize <= 0) // never prepared: no room to work in
        return;

    numBins = std::min (numBins, state.getNumBins());

    estimateEnvelope (magnitudesDb, state, numBins);
    computeRawReduction (state, settings, numBins);
    spreadReduction (state, settings.focus, numBins);
    HarmonicStage::process (magnitudesDb, state, settings, numBins);
    combineReductions (state, numBins);
    state.smoother.smoothTowards (state.targetGain.data(), gains, numBins);
    ++state.framesCompleted;

    if (displayFeed != nullptr)
    {
        std::copy (magnitudesDb, magnitudesDb + numBins, state.inputDb.data());
        displayFeed->publish (state);
    }
}

void LaneGainProc::estimateEnvelope (const float* magnitudesDb, LaneGainState& state, int n) noexcept
{
    float* envelope = state.envelopeDb.data();
    float* excess = state.excessDb.data();

    if (n < minBinsForEnvelope || state.centreBins.empty())
    {
        std::copy (magnitudesDb, magnitudesDb + n, envelope);
        std::fill (excess, excess + n, 0.0f);
        return;
    }

    const auto& centres = state.centreBins;
    const int numCentres = static_cast<int> (centres.size());
    float* medians = state.centreMedians.data();

    CpuKernels::active().medians (magnitudesDb, state.centreNeighbourhoods.data(), numCentres, n - 1, medians,
                                  state.medianWork.data());

    CpuKernels::active().envelope (magnitudesDb, centres.data(), medians, state.centrePositions.data(), numCentres,
                                   envelope, excess, n);
}

void LaneGainProc::computeRawReduction (LaneGainState& state, const EngineSettings& settings, int n) noexcept
{
    float* raw = state.rawReductionDb();
    state.numReducedBins = CpuKernels::active().thresholdCuts (state.excessDb.data(), raw, n, settings.thresholdDb,
                                                               settings.maxReductionDb, settings.amount);
    std::fill (raw + n, raw + state.getNumBins(), 0.0f); // a shorter frame spreads nothing from beyond its end
}

void LaneGainProc::spreadReduction (LaneGainState& state, float focus, int n) noexcept
{
    const float sigma = focus * sigmaPerFocus + 1.0f;
    state.gaussDenominator = 2.0f * sigma * sigma;
    state.spreadRadius = static_cast<int> (std::ceil (spreadRadiusInSigmas * sigma));

    // The taper exp(-d² / gaussDenominator) once per frame, laid out over
    // d = -radius .. radius; the values are those of exp per pair.
    const int maxRadius = (static_cast<int> (state.spreadKernel.size()) - 1) / 2;
    const int radius = std::clamp (state.spreadRadius, 0, maxRadius);
    float* kernel = state.spreadKernel.data() + radius; // kernel[d] for |d| <= radius
    for (int d = 0; d <= radius; ++d)
        kernel[d] = kernel[-d] = std::exp (-static_cast<float> (d * d) / state.gaussDenominator);

    float* spread = state.focusReductionDb.data();

    // Deepest wins: a bin keeps the lowest of the tapered cuts around it.
    // With many cut bins one dense pass over every bin is cheapest; it gives the
    // same values, since a bin without a cut contributes kernel × 0 = 0, and the
    // minimum of a set does not depend on the order it is taken in (the start
    // value +0 is kept against a tapered -0, as in the listed pass).
    if (static_cast<size_t> (state.numReducedBins) * denseSpreadAbove >= static_cast<size_t> (n))
    {
        state.reducedBins.clear();
        state.reducedValuesDb.clear();
        // With zeros beyond both ends every bin takes the same path: a tap
        // outside the array contributes kernel × 0 = 0, as if it were skipped.
        CpuKernels::active().spreadDense (state.rawReductionDb(), kernel, radius, spread, 0, n);
        return;
    }

    std::fill (spread, spread + n, 0.0f);
    // Few cut bins: list them and visit only their neighbourhoods.
    listReducedBins (state, n);
    for (size_t i = 0; i < state.reducedBins.size(); ++i)
    {
        const int b = state.reducedBins[i];
        const int lo = std::max (0, b - radius);
        const int hi = std::min (n - 1, b + radius);
        for (int j = lo; j <= hi; ++j)
            spread[j] = std::min (spread[j], kernel[j - b] * state.reducedValuesDb[i]);
    }
}

void LaneGainProc::listReducedBins (LaneGainState& state, int n) noexcept
{
    state.reducedBins.clear();
    state.reducedValuesDb.clear();
    for (int j = 0; j < n; ++j)
    {
        const float r = state.rawReductionDb()[j];
        if (r < 0.0f)
        {
            state.reducedBins.push_back (j); // room for every bin was reserved at prepare
            state.reducedValuesDb.push_back (r);
        }
    }
}

void LaneGainProc::combineReductions (LaneGainState& state, int n) noexcept
{
    CpuKernels::active().deeperGains (state.focusReductionDb.data(), state.harmonicReductionDb.data(),
                                      state.totalReductionDb.data(), state.targetGain.data(), n);
}

} // namespace vel
