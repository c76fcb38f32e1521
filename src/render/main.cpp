#include <iostream>
#include <string>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/FftPlanBank.h"
#include "render/RenderOptions.h"
#include "render/RenderSession.h"
#include "render/TemporaryFileRegistry.h"

int main (int argc, char* argv[])
{
    const std::vector<std::string> args (argv + 1, argv + argc);

    std::string error;
    const auto options = vel::RenderOptions::parse (args, error);
    if (! options)
    {
        std::cerr << "veltranefx-render: " << error << std::endl;
        return vel::RenderSession::exitBadInput;
    }

    // This process is ours, so a render need not wait seconds for FFTW's planner.
    vel::FftPlanBank::boundPlanningTimeOfOwnProcess();

    // The parameter state and the editor need a message manager, not a display.
    const juce::ScopedJuceInitialiser_GUI framework;
    // After the framework's set-up, so that nothing replaces the handlers.
    vel::TemporaryFileRegistry::installSignalHandlers();
    return vel::RenderSession::run (*options);
}
