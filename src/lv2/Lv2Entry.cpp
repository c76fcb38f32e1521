// The plug-in's C entry points: the only symbol the module exports is
// lv2_descriptor (see exports.map).

#include <new>
#include <string_view>

#include <dlfcn.h>

#include <lv2/core/lv2.h>
#include <lv2/state/state.h>

#include "lv2/Lv2Plugin.h"

namespace
{
vel::Lv2Plugin& pluginOf (LV2_Handle handle)
{
    return *static_cast<vel::Lv2Plugin*> (handle);
}

/** Keeps this module in the process once it has made an instance. Its FFT
    plans belong to the process's FFTW and are made once; were the module
    unloaded with its last instance, they would be lost to it, and made (and
    lost) again at every reload. A host that loads the module again gets the
    same copy, with its plans ready. */
void keepModuleLoaded()
{
    static const bool kept = [] {
        Dl_info info {};
        return dladdr (reinterpret_cast<void*> (&keepModuleLoaded), &info) != 0 && info.dli_fname != nullptr
               && dlopen (info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE) != nullptr;
    }();
    static_cast<void> (kept);
}

LV2_Handle instantiate (const LV2_Descriptor*, double sampleRate, const char*, const LV2_Feature* const* features)
{
    keepModuleLoaded();
    // Exceptions never cross into the host: a failed allocation is a failed instantiation.
    try
    {
        return new vel::Lv2Plugin (sampleRate, features);
    }
    catch (...)
    {
        return nullptr;
    }
}

void connectPort (LV2_Handle handle, uint32_t port, void* data)
{
    pluginOf (handle).connectPort (port, data);
}

void activate (LV2_Handle handle)
{
    try
    {
        pluginOf (handle).activate();
    }
    catch (...)
    {
        // Memory ran out re-preparing: the instance keeps what it had.
    }
}

void run (LV2_Handle handle, uint32_t numSamples)
{
    pluginOf (handle).run (numSamples);
}

void deactivate (LV2_Handle handle)
{
    pluginOf (handle).deactivate();
}

void cleanup (LV2_Handle handle)
{
    delete static_cast<vel::Lv2Plugin*> (handle);
}

LV2_State_Status saveState (LV2_Handle handle, LV2_State_Store_Function store, LV2_State_Handle stateHandle, uint32_t,
                            const LV2_Feature* const*)
{
    try
    {
        return pluginOf (handle).saveState (store, stateHandle);
    }
    catch (...)
    {
        return LV2_STATE_ERR_UNKNOWN;
    }
}

LV2_State_Status restoreState (LV2_Handle handle, LV2_State_Retrieve_Function retrieve, LV2_State_Handle stateHandle,
                               uint32_t, const LV2_Feature* const*)
{
    try
    {
        return pluginOf (handle).restoreState (retrieve, stateHandle);
    }
    catch (...)
    {
        return LV2_STATE_ERR_UNKNOWN;
    }
}

const void* extensionData (const char* uri)
{
    static const LV2_State_Interface stateInterface { saveState, restoreState };
    if (uri != nullptr && std::string_view (uri) == LV2_STATE__interface)
        return &stateInterface;
    return nullptr;
}

const LV2_Descriptor descriptor { VELTRANE_LV2_URI, instantiate, connectPort, activate, run,
                                  deactivate, cleanup, extensionData };
} // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    return index == 0 ? &descriptor : nullptr;
}
