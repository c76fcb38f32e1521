/*
 * Serves a numbered list of programs: factory presets from a fixed table, and user presets held as
 * a tree that can be renamed and restored. It also remembers the current program and which user
 * preset, if any, the live values are linked to. Selecting a user preset makes that link, and
 * saving then writes the live values into that preset's place. One mutex guards the tree, the
 * current number and the link together.
 */
#include "lv2/ProgramStore.h"

#include "effect/FactoryPresetTable.h"

namespace vel
{

ProgramStore::ProgramStore() : userPresets { FullState::presetsType, {}, {} } {}

// Takes no lock itself: callers must hold it already, as locking the same std::mutex twice on a
// thread is not allowed. The slot is good only while that lock is held.
std::optional<size_t> ProgramStore::userPresetSlot (int index) const noexcept
{
    const int i = index - firstUserProgram;
    if (i < 0 || i >= static_cast<int> (userPresets.children.size()))
        return std::nullopt;
    return static_cast<size_t> (i);
}

int ProgramStore::numPrograms() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return firstUserProgram + static_cast<int> (userPresets.children.size());
}

std::string ProgramStore::programName (int index) const
{
    if (index >= 0 && index < FactoryPresetTable::count)
        return FactoryPresetTable::preset (index).name;
    const std::lock_guard<std::mutex> guard (lock);
    const auto slot = userPresetSlot (index);
    const auto* name = slot ? userPresets.children[*slot].attribute (FullState::nameProperty) : nullptr;
    // Returned as a copy made under the lock, so a later rename cannot affect it.
    return name != nullptr ? *name : std::string();
}

std::optional<ParameterValues> ProgramStore::programValues (int index, const ParameterValues& currentValues) const
{
    if (index >= 0 && index < FactoryPresetTable::count)
    {
        // A factory preset lists only some settings, and the rest keep their current values. A
        // user preset, by contrast, replaces them all.
        auto values = currentValues;
        const auto& preset = FactoryPresetTable::preset (index);
        for (int s = 0; s < preset.numSettings; ++s)
        {
            const auto& setting = preset.settings[static_cast<size_t> (s)];
            values[setting.parameter] = ParameterTable::constrain (setting.parameter, setting.value);
        }
        return values;
    }
    const std::lock_guard<std::mutex> guard (lock);
    const auto slot = userPresetSlot (index);
    if (! slot || userPresets.children[*slot].name != FullState::parametersType)
        return std::nullopt;
    return FullState::completeValuesIn (userPresets.children[*slot]);
}

void ProgramStore::selectProgram (int index)
{
    const std::lock_guard<std::mutex> guard (lock);
    if (index < FactoryPresetTable::count)
    {
        // Without this, the next save would write the factory preset's values into the user preset
        // chosen before.
        linkedUserPreset = -1;
        current = index;
        return;
    }
    const auto slot = userPresetSlot (index);
    if (! slot)
        return;
    // A preset of another type is not applied, but still becomes current.
    if (userPresets.children[*slot].name == FullState::parametersType)
        linkedUserPreset = static_cast<int> (*slot);
    current = index;
}

bool ProgramStore::renameProgram (int index, const std::string& name)
{
    const std::lock_guard<std::mutex> guard (lock);
    const auto slot = userPresetSlot (index);
    if (! slot || name.empty())
        return false;
    userPresets.children[*slot].setAttribute (FullState::nameProperty, name);
    return true;
}

void ProgramStore::restore (const FullState& state)
{
    const std::lock_guard<std::mutex> guard (lock);
    // A state without a preset list leaves the present user presets in place.
    if (state.userPresets)
        userPresets = *state.userPresets;
    // The link is an index into the list just replaced. Kept, it could point at another preset or
    // past the end, and stateToSave() uses it without a range check.
    linkedUserPreset = -1;
    current = state.currentProgram;
}

void ProgramStore::restoreProgramNumber (int program)
{
    const std::lock_guard<std::mutex> guard (lock);
    // The live values no longer stand for a chosen user preset, so a save must not write them into
    // one.
    linkedUserPreset = -1;
    current = program;
}

FullState ProgramStore::stateToSave (const ParameterValues& liveValues) const
{
    FullState state;
    state.parameters = FullState::parameterTree (liveValues);
    // Held to the end, so the number, the presets and the link saved belong together.
    const std::lock_guard<std::mutex> guard (lock);
    state.currentProgram = current;
    state.userPresets = userPresets;
    // Slot 0 is a real preset, hence -1 for no link. Only the copy in the saved state is updated;
    // the store's own preset keeps its old values.
    if (linkedUserPreset >= 0)
    {
        // The live values are that preset's: its name stays, its values follow them.
        auto& preset = state.userPresets->children[static_cast<size_t> (linkedUserPreset)];
        const auto* name = preset.attribute (FullState::nameProperty);
        auto updated = *state.parameters;
        if (name != nullptr)
            updated.setAttribute (FullState::nameProperty, *name);
        // This replaces the tree from which the name was looked up, so the name has to be copied
        // into the new tree first.
        preset = std::move (updated);
    }
    return state;
}

} // namespace vel
