#include <gtest/gtest.h>

#include "engine/FftPlanBank.h"

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    vel::FftPlanBank::boundPlanningTimeOfOwnProcess(); // every test runs in a process of its own
    return RUN_ALL_TESTS();
}
