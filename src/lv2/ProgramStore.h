#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <string>

#include "effect/ParameterValues.h"
#include "lv2/FullState.h"
#include "lv2/XmlNode.h"

namespace vel
{

/** The programs of the native plug-in: the six factory presets (programs 0
    to 5) and the user presets carried in the saved state (6 and up), and
    the current program number. In LV2 the host holds the parameter values
    (its ports), so selecting a program here only names the values to send
    to the ports; whoever selects (the plug-in's window) writes them. Any
    thread but the audio thread, which never touches it. */
class ProgramStore
{
public:
    static constexpr int firstUserProgram = 6;

    ProgramStore();

    int currentProgram() const noexcept { return current.load(); }
    int numPrograms() const;
    std::string programName (int index) const;

    /** The values a program gives: for a factory preset the given values
        with the preset's settings applied; for a user preset its own, with
        defaults for any it lacks. Nothing for an index with no program. */
    std::optional<ParameterValues> programValues (int index, const ParameterValues& current) const;

    /** Makes a program current, as the processor's setCurrentProgram does:
        a factory index (below 6, even negative) is stored as it is; a user
        preset that exists is stored and from then on saved with the live
        values; an index beyond the user presets changes nothing. */
    void selectProgram (int index);

    /** Renames a user preset; false for a factory program, an index with no
        preset or an empty name. */
    bool renameProgram (int index, const std::string& name);

    /** A restored state: its program number, and its user presets when it
        has them. The live values are no user preset's any more. */
    void restore (const FullState& state);
    /** A factory preset's state names only its program. */
    void restoreProgramNumber (int program);

    /** The state to save with the given live values. */
    FullState stateToSave (const ParameterValues& liveValues) const;

private:
    /** The user preset a program index names, or nothing; under the lock. */
    std::optional<size_t> userPresetSlot (int index) const noexcept;

    mutable std::mutex lock;
    XmlNode userPresets;
    int linkedUserPreset = -1; // the user preset the live values belong to, -1 for none
    std::atomic<int> current { 0 };
};

} // namespace vel
