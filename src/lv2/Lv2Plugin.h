#pragma once

#include <array>
#include <atomic>
#include <vector>

#include <lv2/core/lv2.h>
#include <lv2/state/state.h>

#include "effect/EffectProcessor.h"
#include "effect/ParameterValues.h"
#include "lv2/Lv2HostFeatures.h"
#include "lv2/Lv2PortLayout.h"
#include "lv2/Lv2State.h"
#include "lv2/ProgramStore.h"
#include "lv2/RestoredParameters.h"

namespace vel
{

/** One instance of the native LV2 plug-in: the host's ports around an
    EffectProcessor. Everything is allocated when the instance is made, for
    every FFT size; run() reads the parameter ports once, processes, and
    writes the latency and meter ports. Any port may be left unconnected: a
    missing audio input is silence, a missing output is processed into
    scratch, a missing parameter keeps its last value. */
class Lv2Plugin
{
public:
    Lv2Plugin (double sampleRate, const LV2_Feature* const* features);

    void connectPort (uint32_t port, void* data) noexcept;
    void activate();
    void run (uint32_t numSamples) noexcept;
    void deactivate() noexcept;

    LV2_State_Status saveState (LV2_State_Store_Function store, LV2_State_Handle handle) const;
    LV2_State_Status restoreState (LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle);

    /** The values the last block used (owed values included); any thread. */
    ParameterValues liveValues() const noexcept;

    /** For the plug-in's window, through instance access. */
    EffectProcessor& processor() noexcept { return effect; }
    ProgramStore& programs() noexcept { return programStore; }

private:
    using Channels = std::array<float*, Lv2PortLayout::numAudioChannels>;

    ParameterValues readParameterPorts() noexcept;
    void processPiece (const Channels& outputs, uint32_t offset, uint32_t length, const ParameterValues& values,
                       bool hostBypassed) noexcept;
    void writeOutputPorts (int latency) noexcept;

    const double sampleRate;
    const Lv2HostFeatures host;
    const uint32_t pieceLength;
    EffectProcessor effect;

    std::array<const float*, Lv2PortLayout::numAudioChannels> audioInputs {};
    std::array<float*, Lv2PortLayout::numAudioChannels> audioOutputs {};
    std::array<const float*, ParameterTable::numParameters> parameterPorts {};
    const float* enabledPort = nullptr;
    float* latencyPort = nullptr;
    float* gainReductionPort = nullptr;

    std::array<std::vector<float>, Lv2PortLayout::numAudioChannels> scratch;
    ParameterValues lastPortValues; // audio thread: a parameter with no port keeps its value
    std::array<std::atomic<float>, ParameterTable::numParameters> published;

    ProgramStore programStore;
    RestoredParameters restoredParameters;
    Lv2State state;
};

} // namespace vel
