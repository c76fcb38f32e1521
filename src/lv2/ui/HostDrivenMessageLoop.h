#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vel
{

/** The framework's message loop inside a host's UI thread. A plug-in UI owns
    no thread of its own: the framework is started on the thread that makes
    the first window, takes that thread as its message thread, and runs the
    messages that are waiting (timers, repaints, X events) whenever the host
    calls the UI's idle function. Shared by every window of the library
    (hold it through a juce::SharedResourcePointer): the framework stops when
    the last window has gone. */
class HostDrivenMessageLoop
{
public:
    HostDrivenMessageLoop();

    /** Runs everything that is waiting, then returns. */
    void dispatchPending();

private:
    juce::ScopedJuceInitialiser_GUI framework;
};

} // namespace vel
