#pragma once

#include <cstring>

namespace vel
{

/** Four floats handled at once through the compiler's vector extension, for
    the effect's per-sample loops (the input's sanitising, the output's mix
    and clipper), which run once per sample rather than per bin and need no
    wider registers. The engine's per-bin work is in the kernel tables
    (engine/cpu). Everything here has internal linkage and is always inlined,
    so no vector crosses a call (GCC's -Wpsabi note, which the warning flags
    turn off, is about such calls). */
namespace FloatVector
{
namespace
{
constexpr int sseWidth = 4;
using Float4 = float __attribute__ ((vector_size (sseWidth * sizeof (float))));

template <typename Vector = Float4>
[[gnu::always_inline]] inline Vector load (const float* source) noexcept
{
    Vector v;
    std::memcpy (&v, source, sizeof (v)); // unaligned
    return v;
}

template <typename Vector>
[[gnu::always_inline]] inline void store (float* destination, Vector v) noexcept
{
    std::memcpy (destination, &v, sizeof (v));
}

template <typename Vector = Float4>
[[gnu::always_inline]] inline Vector broadcast (float x) noexcept
{
    // -0 + x is x exactly for every x, -0 included (+0 + x would turn -0 into
    // +0); written as a sum with a scalar, it compiles to one broadcast.
    return -Vector {} + x;
}
} // namespace
} // namespace FloatVector

} // namespace vel
