#include "engine/FftPlanBank.h"

// Compiled into each plug-in module that carries its own copy of FFTW
// (cmake/Fftw.cmake), and only there: that copy's global settings are the
// module's to choose, and they are chosen when the host loads the module,
// before any instance plans.
namespace vel
{
namespace
{
[[maybe_unused]] const bool planningBoundAtLoad = [] {
    FftPlanBank::boundPlanningTimeOfPrivateCopy();
    return true;
}();
} // namespace
} // namespace vel
