/*
 * Carries the plug-in's state through the host's store and retrieve callbacks, under keys mapped
 * once in the constructor. Saving writes one blob with everything, and a second one only while
 * parameter values are still owed. Restoring tries three forms in turn and stops at the first it
 * can read. The results go into the program store and the restored parameters, both held by
 * reference, so their owner must keep them alive as long as this object.
 */
#include "lv2/Lv2State.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include <lv2/atom/atom.h>

#include "lv2/LegacyBase64.h"
#include "lv2/Lv2PortLayout.h"

namespace vel
{
namespace
{
// These flags promise the host that a value can be copied byte for byte and used on another
// machine, so data stored with them must hold no pointers and not depend on byte order.
constexpr uint32_t storeFlags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;

LV2_URID mapKey (LV2_URID_Map& map, const char* suffix)
{
    // Gives the plug-in's URI followed by ":FullState", for example. The local string keeps the
    // characters alive during the map call.
    const auto uri = std::string (VELTRANE_LV2_URI) + Lv2PortLayout::uriSeparator + suffix;
    return map.map (map.handle, uri.c_str());
}

bool anyOwed (const FullState::PartialValues& values)
{
    return std::any_of (values.begin(), values.end(), [] (const auto& value) { return value.has_value(); });
}

/** Every parameter of a tree, the missing ones at their defaults. */
FullState::PartialValues completeTreeValues (const XmlNode& parameterTree)
{
    const auto values = FullState::completeValuesIn (parameterTree);
    FullState::PartialValues all {};
    // Fills every slot, so a parameter missing from the tree is owed at its default instead of
    // being left to the port.
    std::copy (values.values.begin(), values.values.end(), all.begin());
    return all;
}
} // namespace

Lv2State::Lv2State (LV2_URID_Map* map, ProgramStore& programs, RestoredParameters& restored, LiveValues liveValues)
    : programStore (programs), restoredParameters (restored), live (std::move (liveValues))
{
    // With mapped left false, save() and restore() return before they touch the zero keys.
    if (map == nullptr)
        return;
    mapped = true;
    keys.fullState = mapKey (*map, Lv2PortLayout::fullStateKey);
    keys.program = mapKey (*map, Lv2PortLayout::programKey);
    keys.legacyState = mapKey (*map, Lv2PortLayout::legacyStateKey);
    keys.restoredParameters = mapKey (*map, Lv2PortLayout::restoredParametersKey);
    keys.chunk = map->map (map->handle, LV2_ATOM__Chunk);
    keys.string = map->map (map->handle, LV2_ATOM__String);
    keys.intType = map->map (map->handle, LV2_ATOM__Int);
}

LV2_State_Status Lv2State::save (LV2_State_Store_Function store, LV2_State_Handle handle) const
{
    if (! mapped)
        return LV2_STATE_ERR_NO_FEATURE;

    const auto blob = programStore.stateToSave (live()).toBlob();
    const auto status = store (handle, keys.fullState, blob.data(), blob.size(), keys.chunk, storeFlags);
    if (status != LV2_STATE_SUCCESS)
        return status;

    // The blob above already contains the owed values among the live ones, but restoreFullState()
    // does not apply its parameters. Without this second property they would be lost at the next
    // load.
    const auto owed = restoredParameters.owed();
    if (! anyOwed (owed))
        return LV2_STATE_SUCCESS;
    FullState owedState;
    owedState.parameters = FullState::parameterTree (owed);
    const auto owedBlob = owedState.toBlob();
    return store (handle, keys.restoredParameters, owedBlob.data(), owedBlob.size(), keys.chunk, storeFlags);
}

LV2_State_Status Lv2State::restore (LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle)
{
    if (! mapped)
        return LV2_STATE_ERR_NO_FEATURE;
    // The order is the priority: a complete state wins over 1.0's text, and a bare program number
    // counts only when neither can be read. A property that is present but does not decode also
    // falls through to the next form.
    if (restoreFullState (retrieve, handle) || restoreLegacyState (retrieve, handle) || restoreProgram (retrieve, handle))
        return LV2_STATE_SUCCESS;
    return LV2_STATE_ERR_NO_PROPERTY;
}

Lv2State::Retrieved Lv2State::retrieveAs (LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle,
                                          LV2_URID key, LV2_URID type)
{
    size_t size = 0;
    uint32_t actualType = 0;
    uint32_t flags = 0;
    const void* data = retrieve (handle, key, &size, &actualType, &flags);
    // A value of another type is treated as absent. The returned pointer stays the host's and is
    // valid only during the restore call, so callers decode or copy it at once.
    if (data == nullptr || actualType != type)
        return {};
    return { data, size };
}

// Gives nothing both for a missing property and for one that does not decode, so callers need a
// single check.
std::optional<FullState> Lv2State::fullStateIn (const Retrieved& chunk)
{
    if (chunk.data == nullptr)
        return std::nullopt;
    return FullState::fromBlob (chunk.data, chunk.size);
}

bool Lv2State::restoreFullState (LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle)
{
    const auto state = fullStateIn (retrieveAs (retrieve, handle, keys.fullState, keys.chunk));
    if (! state)
        return false;
    programStore.restore (*state);

    // The host's ports hold the parameters; only what a 1.0 session still owes is kept.
    const auto owed = fullStateIn (retrieveAs (retrieve, handle, keys.restoredParameters, keys.chunk));
    // Clearing matters as much as installing: values owed from an earlier restore would otherwise
    // still be laid over the ports of this session.
    if (owed && owed->parameters)
        restoredParameters.install (FullState::valuesIn (*owed->parameters));
    else
        restoredParameters.clear();
    return true;
}

bool Lv2State::restoreLegacyState (LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle)
{
    const auto text = retrieveAs (retrieve, handle, keys.legacyState, keys.string);
    if (text.data == nullptr)
        return false;
    // Both decoding steps finish before anything is changed, so unreadable text leaves programs
    // and parameters as they were. A terminating zero counted in the size does no harm, since the
    // decoder skips characters outside its alphabet.
    const auto blob = LegacyBase64::decode (std::string_view (static_cast<const char*> (text.data), text.size));
    const auto state = blob ? FullState::fromBlob (blob->data(), blob->size()) : std::nullopt;
    if (! state)
        return false;
    programStore.restore (*state);
    // Version 1.0 had no parameter ports, so the host restores none: its values are owed.
    if (state->parameters)
        restoredParameters.install (completeTreeValues (*state->parameters));
    return true;
}

bool Lv2State::restoreProgram (LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle)
{
    const auto number = retrieveAs (retrieve, handle, keys.program, keys.intType);
    if (number.data == nullptr || number.size != sizeof (int32_t))
        return false;
    int32_t program = 0;
    // Copied rather than read through a cast pointer, because the host's data need not be aligned
    // for an int32_t.
    std::memcpy (&program, number.data, sizeof (program));
    programStore.restoreProgramNumber (program);
    return true;
}

} // namespace vel
