#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "editor/ProgramSource.h"
#include "effect/ParameterValues.h"

namespace vel
{

class ProgramStore;

/** The preset selector's programs in an LV2 UI that reaches the DSP instance:
    the instance's factory and user presets and its current program (which a
    host's preset or a restored session sets). Choosing one makes it current
    there and moves the window's parameter model to its values, which the
    port bridge writes to the host: in LV2 the host holds the values. */
class DspPrograms final : public ProgramSource
{
public:
    /** model's parameters are in the parameter table's order. */
    DspPrograms (ProgramStore& dspPrograms, juce::AudioProcessor& model);

    int numPrograms() override;
    juce::String programName (int program) override;
    int currentProgram() override;
    void selectProgram (int program) override;

private:
    ParameterValues modelValues() const;
    void moveModelTo (const ParameterValues& values);

    ProgramStore& store;
    juce::AudioProcessor& model;
};

} // namespace vel
