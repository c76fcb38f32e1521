#include "lv2/ui/HostDrivenMessageLoop.h"

namespace juce
{
// The framework's Linux message queue: runs one waiting message or event and
// returns true, or returns false at once when nothing waits.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace vel
{

HostDrivenMessageLoop::HostDrivenMessageLoop()
{
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
}

void HostDrivenMessageLoop::dispatchPending()
{
    // A host may call from a different thread than the one that made the
    // window (it must not call two at once): the caller is the message thread.
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    while (juce::dispatchNextMessageOnSystemQueue (true))
    {
    }
}

} // namespace vel
