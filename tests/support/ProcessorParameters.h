#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "core/PluginProcessor.h"

namespace vel::test
{

/** Sets a parameter as a host or a knob would, in its own units: through the
    parameter, so that its range clamps and its steps snap the value. */
inline void setParameter (PluginProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.getParameterState().getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

} // namespace vel::test
