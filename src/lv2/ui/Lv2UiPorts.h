#pragma once

#include <cstdint>

namespace vel
{

class EffectProcessor;

/** What the UI library needs to know about the DSP side. */
struct Lv2UiPorts
{
    static constexpr const char* pluginUri = VELTRANE_LV2_URI;
    static constexpr const char* uiUri = VELTRANE_LV2_URI ":UI";
    static constexpr uint32_t firstParameterPort = 4;

    /** The effect inside the DSP instance that instance access handed over;
        nullptr when there is none. */
    static EffectProcessor* effectOfInstance (const void* instanceHandle) noexcept
    {
        (void) instanceHandle;
        return nullptr;
    }
};

} // namespace vel
