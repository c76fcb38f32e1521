#pragma once

#include <functional>

#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include "lv2/ProgramStore.h"
#include "lv2/RestoredParameters.h"

namespace vel
{

/** The LV2 state extension for the plug-in. Saves the state of the
    framework's processors (FullState in its binary wrapping, as an atom
    Chunk) with the live values, the user presets and the current program,
    plus any values still owed to a version 1.0 session. Restores that, a
    factory preset's program number, or version 1.0's state (the framework's
    base64 text of the same format). Parameters come from the host's ports:
    a restored state's parameter values are not applied over them, except
    those of a 1.0 state, whose parameters had no ports. */
class Lv2State
{
public:
    using LiveValues = std::function<ParameterValues()>;

    /** Without a map (the host has none to offer) nothing is saved or restored. */
    Lv2State (LV2_URID_Map* map, ProgramStore& programs, RestoredParameters& restored, LiveValues liveValues);

    LV2_State_Status save (LV2_State_Store_Function store, LV2_State_Handle handle) const;
    LV2_State_Status restore (LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle);

private:
    struct Keys
    {
        LV2_URID fullState = 0, program = 0, legacyState = 0, restoredParameters = 0;
        LV2_URID chunk = 0, string = 0, intType = 0;
    };

    struct Retrieved
    {
        const void* data = nullptr;
        size_t size = 0;
    };

    /** A property of the given type, or nothing. */
    static Retrieved retrieveAs (LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle, LV2_URID key,
                                 LV2_URID type);
    static std::optional<FullState> fullStateIn (const Retrieved& chunk);

    bool restoreFullState (LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle);
    bool restoreLegacyState (LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle);
    bool restoreProgram (LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle);

    bool mapped = false;
    Keys keys;
    ProgramStore& programStore;
    RestoredParameters& restoredParameters;
    LiveValues live;
};

} // namespace vel
