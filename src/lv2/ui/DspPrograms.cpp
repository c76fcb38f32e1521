/*
 * Joins the program store of a DSP instance to the window's parameter model. The count, the names
 * and the current index come straight from the store on each call. Selecting a program reads the
 * model's values in the parameters' own units, has the store work out the program's values from
 * them, and then moves the model there.
 */
#include "lv2/ui/DspPrograms.h"

#include "lv2/ProgramStore.h"

namespace vel
{
namespace
{
juce::RangedAudioParameter& parameterAt (juce::AudioProcessor& model, int index)
{
    // The cast is to a reference, so a parameter without a range throws std::bad_cast.
    return dynamic_cast<juce::RangedAudioParameter&> (*model.getParameters()[index]);
}
} // namespace

DspPrograms::DspPrograms (ProgramStore& dspPrograms, juce::AudioProcessor& modelProcessor)
    : store (dspPrograms), model (modelProcessor)
{
    jassert (model.getParameters().size() == ParameterTable::numParameters);
}

int DspPrograms::numPrograms() { return store.numPrograms(); }

juce::String DspPrograms::programName (int program) { return juce::String::fromUTF8 (store.programName (program).c_str()); }

int DspPrograms::currentProgram() { return store.currentProgram(); }

void DspPrograms::selectProgram (int program)
{
    // A factory preset changes some values and keeps the others as they are.
    const auto values = store.programValues (program, modelValues());
    store.selectProgram (program);
    // When the store has no values for this program, the model stays where it is.
    if (values)
        moveModelTo (*values);
}

ParameterValues DspPrograms::modelValues() const
{
    ParameterValues values;
    for (int i = 0; i < ParameterTable::numParameters; ++i)
    {
        const auto& parameter = parameterAt (model, i);
        values.values[static_cast<size_t> (i)] = parameter.convertFrom0to1 (parameter.getValue());
    }
    return values;
}

void DspPrograms::moveModelTo (const ParameterValues& values)
{
    for (int i = 0; i < ParameterTable::numParameters; ++i)
    {
        auto& parameter = parameterAt (model, i);
        const float normalised = parameter.convertTo0to1 (values.values[static_cast<size_t> (i)]);
        // A parameter already at its value is skipped, so its listeners hear nothing and no
        // needless port write follows.
        if (normalised != parameter.getValue())
            parameter.setValueNotifyingHost (normalised);
    }
}

} // namespace vel
