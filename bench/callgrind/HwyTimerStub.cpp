// Preloaded under valgrind: Highway's library probes its timer with rdtscp
// when it loads, which valgrind cannot run on some (virtual) processors. The
// kernels never read that timer.
#include <cstdint>

namespace hwy::platform
{
std::uint64_t TimerResolution()
{
    return 1;
}
} // namespace hwy::platform
