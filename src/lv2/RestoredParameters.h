#pragma once

#include <array>
#include <atomic>

#include "effect/ParameterValues.h"
#include "lv2/FullState.h"

namespace vel
{

/** Parameter values a saved state owes the plug-in but the host's ports do
    not carry: those of a session saved by version 1.0, whose parameters were
    no ports, so the host restores none of them. An owed value is used in
    place of its port's value until the host moves that port (then the port
    wins, as everywhere else), and is saved again while it is owed, so the
    session keeps its sound over further saves. The audio thread reads and
    drops owed values without a lock; installing happens in restore, which no
    run() overlaps. */
class RestoredParameters
{
public:
    RestoredParameters() noexcept;

    /** Replaces what is owed. Not on the audio thread. */
    void install (const FullState::PartialValues& values) noexcept;
    void clear() noexcept { install ({}); }

    /** Audio thread: puts owed values into values (read from the ports)
        and drops each one whose port has moved since it was installed. */
    void apply (ParameterValues& values) noexcept;

    /** What is still owed; any thread. */
    FullState::PartialValues owed() const noexcept;

private:
    std::array<std::atomic<float>, ParameterTable::numParameters> owedValues; // NaN: nothing owed
    std::atomic<bool> portsToNote { false };
    std::array<float, ParameterTable::numParameters> portsAtInstall {}; // audio thread only
};

} // namespace vel
