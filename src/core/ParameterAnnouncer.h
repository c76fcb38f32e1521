#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace vel
{

/** Tells an LV2 host every parameter's current value. The framework's LV2
    wrapper sends a patch:Set on the notification output only for parameters
    that change, so after instantiation, or after a state restore that leaves
    some values where they were, the host would know none or only some of
    them; announcing all of them lets it show the plug-in's actual values.
    Other formats get nothing: their hosts read the values themselves, and a
    VST3 host would take an announcement for an edit by the user. */
class ParameterAnnouncer
{
public:
    /** Call on the message thread, outside processBlock. */
    static void announceToLv2Host (juce::AudioProcessor& processor);
};

} // namespace vel
