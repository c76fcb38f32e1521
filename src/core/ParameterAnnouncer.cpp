#include "core/ParameterAnnouncer.h"

namespace vel
{

void ParameterAnnouncer::announceToLv2Host (juce::AudioProcessor& processor)
{
    if (processor.wrapperType != juce::AudioProcessor::wrapperType_LV2)
        return;

    // The wrapper listens to the processor's parameter notifications and turns
    // each into a patch:Set in its next run().
    for (auto* parameter : processor.getParameters())
        parameter->sendValueChangedMessageToListeners (parameter->getValue());
}

} // namespace vel
