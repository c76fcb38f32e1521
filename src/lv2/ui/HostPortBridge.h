#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include <juce_audio_processors/juce_audio_processors.h>

namespace vel
{

/** Keeps a processor used as the window's parameter model in step with the
    plug-in's control ports. The model's parameter i is control port
    firstParameterPort + i. A change made in the window (through the editor's
    attachments) goes to the host as a port write in the parameter's own
    units, bracketed by touch calls when the user drags or clicks; a value
    the host sets moves the model, and so the controls, without going back.
    Message thread only. */
class HostPortBridge final : private juce::AudioProcessorListener
{
public:
    struct HostCalls
    {
        std::function<void (uint32_t port, float value)> write;
        std::function<void (uint32_t port, bool grabbed)> touch; // may be empty: the host offers no touch
    };

    HostPortBridge (juce::AudioProcessor& model, uint32_t firstParameterPort, HostCalls hostCalls);
    ~HostPortBridge() override;

    /** A control port's value as the host reports it. Ports that carry no
        parameter are ignored, and so is a port while the user holds its
        control, so that a late report of an earlier write cannot pull the
        control back under the pointer. */
    void receivePortValue (uint32_t port, float value);

private:
    juce::RangedAudioParameter* parameterForPort (uint32_t port) const noexcept;
    uint32_t portOf (int parameterIndex) const noexcept;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int parameterIndex, float newValue) override;
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int parameterIndex) override;
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int parameterIndex) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    void setGesture (int parameterIndex, bool grabbed);

    juce::AudioProcessor& model;
    const uint32_t firstPort;
    HostCalls host;
    std::vector<juce::RangedAudioParameter*> parameters; // the model's, in port order
    std::vector<bool> held;                               // a gesture is in progress on this parameter
    bool applyingHostValue = false;
};

} // namespace vel
