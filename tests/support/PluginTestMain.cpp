#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/FftPlanBank.h"

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    vel::FftPlanBank::boundPlanningTimeOfOwnProcess(); // every test runs in a process of its own

    // A message manager for the parameter state and components; no display needed.
    const juce::ScopedJuceInitialiser_GUI framework;
    return RUN_ALL_TESTS();
}
