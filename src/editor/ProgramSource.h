#pragma once

#include <juce_core/juce_core.h>

namespace vel
{

/** Where the preset selector takes its programs from and sends the user's
    choice: the processor the editor was made for, or, in an LV2 UI, the DSP
    instance's programs, whose values reach the host as port writes. Numbers
    are program numbers: the factory presets first, then the user presets.
    Message thread only. */
class ProgramSource
{
public:
    virtual ~ProgramSource() = default;

    virtual int numPrograms() = 0;
    /** Empty for a user preset with no name, which the selector leaves out. */
    virtual juce::String programName (int program) = 0;
    virtual int currentProgram() = 0;
    virtual void selectProgram (int program) = 0;
};

} // namespace vel
