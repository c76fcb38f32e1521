/*
 * Carries parameter changes both ways between the host's ports and the model. A host value enters
 * through receivePortValue, is normalised and set on the model; a change in the window arrives
 * through the listener callbacks and leaves as a port write. Two kinds of flag keep the directions
 * apart: applyingHostValue stops an echo to the host, and held blocks host values during a
 * gesture.
 */
#include "lv2/ui/HostPortBridge.h"

namespace vel
{

HostPortBridge::HostPortBridge (juce::AudioProcessor& modelProcessor, uint32_t firstParameterPort,
                                HostCalls hostCalls)
    : model (modelProcessor), firstPort (firstParameterPort), host (std::move (hostCalls))
{
    // A parameter that is not ranged leaves a nullptr in its slot, so the index still matches the
    // port offset.
    for (auto* parameter : model.getParameters())
        parameters.push_back (dynamic_cast<juce::RangedAudioParameter*> (parameter));
    held.assign (parameters.size(), false);
    model.addListener (this);
}

HostPortBridge::~HostPortBridge() { model.removeListener (this); }

juce::RangedAudioParameter* HostPortBridge::parameterForPort (uint32_t port) const noexcept
{
    // With firstPort 4 and ten parameters, ports 4 to 13 give indices 0 to 9, while 3 and 14 give
    // nullptr.
    if (port < firstPort || port - firstPort >= parameters.size())
        return nullptr;
    return parameters[port - firstPort];
}

uint32_t HostPortBridge::portOf (int parameterIndex) const noexcept
{
    return firstPort + static_cast<uint32_t> (parameterIndex);
}

void HostPortBridge::receivePortValue (uint32_t port, float value)
{
    auto* parameter = parameterForPort (port);
    // The null test comes first, so held is indexed only with a port that is in range.
    if (parameter == nullptr || held[port - firstPort])
        return;

    const float normalised = parameter->convertTo0to1 (value);
    if (normalised == parameter->getValue())
        return;

    // Notifying moves the attachments' controls; the listener below sees the
    // flag and writes nothing back.
    const juce::ScopedValueSetter<bool> fromHost (applyingHostValue, true);
    parameter->setValueNotifyingHost (normalised);
}

void HostPortBridge::audioProcessorParameterChanged (juce::AudioProcessor*, int parameterIndex, float newValue)
{
    if (applyingHostValue || parameterIndex < 0 || static_cast<size_t> (parameterIndex) >= parameters.size())
        return;

    // The listener gets the normalised value, but the port carries the parameter's own units.
    if (auto* parameter = parameters[static_cast<size_t> (parameterIndex)])
        host.write (portOf (parameterIndex), parameter->convertFrom0to1 (newValue));
}

void HostPortBridge::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int parameterIndex)
{
    setGesture (parameterIndex, true);
}

void HostPortBridge::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int parameterIndex)
{
    setGesture (parameterIndex, false);
}

void HostPortBridge::setGesture (int parameterIndex, bool grabbed)
{
    if (parameterIndex < 0 || static_cast<size_t> (parameterIndex) >= parameters.size())
        return;

    // The flag follows the gesture even when the host offers no touch, as receivePortValue depends
    // on it.
    held[static_cast<size_t> (parameterIndex)] = grabbed;
    if (host.touch)
        host.touch (portOf (parameterIndex), grabbed);
}

} // namespace vel
