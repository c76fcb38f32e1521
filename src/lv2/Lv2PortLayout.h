#pragma once

#include <array>
#include <cstdint>

#include "effect/ParameterTable.h"

namespace vel
{

/** The LV2 plug-in's ports, in index order: what the Turtle generator writes
    and what the DSP connects, so the two can never disagree. The fifteen
    parameters follow the audio ports in table order, their symbols being the
    parameter IDs. The audio and latency symbols are those of version 1.0, so
    hosts reconnect a saved session's routing. */
struct Lv2PortLayout
{
    static constexpr uint32_t audioInLeft = 0;
    static constexpr uint32_t audioInRight = 1;
    static constexpr uint32_t audioOutLeft = 2;
    static constexpr uint32_t audioOutRight = 3;
    static constexpr uint32_t firstParameter = 4;
    static constexpr uint32_t enabled = firstParameter + ParameterTable::numParameters;
    static constexpr uint32_t latency = enabled + 1;
    static constexpr uint32_t gainReduction = latency + 1;
    static constexpr uint32_t numPorts = gainReduction + 1;

    static constexpr int numAudioChannels = 2;
    static constexpr std::array<uint32_t, numAudioChannels> audioInputs { audioInLeft, audioInRight };
    static constexpr std::array<uint32_t, numAudioChannels> audioOutputs { audioOutLeft, audioOutRight };

    static constexpr uint32_t parameterPort (int parameterIndex) noexcept
    {
        return firstParameter + static_cast<uint32_t> (parameterIndex);
    }

    static constexpr bool isParameterPort (uint32_t port) noexcept
    {
        return port >= firstParameter && port < enabled;
    }

    /** The gain-reduction meter's range in dB: the largest Max Reduction. */
    static constexpr float gainReductionMaxDb = 30.0f;

    /** URIs below the plug-in's own URI, joined with this separator (as 1.0 did). */
    static constexpr const char* uriSeparator = ":";
    /** Factory preset i is <plug-in URI>:preset<i + 1>, the URIs of 1.0. */
    static constexpr const char* presetSuffix = "preset";
    /** State keys: the saved state (FullState in its binary wrapping), the
        current program alone (in factory presets), 1.0's state (base64
        text), and parameter values still owed to a 1.0 session whose ports
        the host has not set. */
    static constexpr const char* fullStateKey = "FullState";
    static constexpr const char* programKey = "Program";
    static constexpr const char* legacyStateKey = "StateString";
    static constexpr const char* restoredParametersKey = "RestoredParams";
    /** The UI's URI suffix (that of 1.0). */
    static constexpr const char* uiSuffix = "UI";
};

} // namespace vel
