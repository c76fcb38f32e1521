#pragma once

#include <cstring>

namespace vel
{

/** Floats handled eight (or four) at a time through the compiler's vector
    extension, which every target builds from its own vector instructions (two
    16-byte registers for eight floats on SSE2 or NEON). Used where the
    auto-vectoriser gives up on a loop (nested taps, selects). The helpers are
    always inlined, so the 32-byte values never cross a call: GCC's note about
    their calling convention (-Wpsabi) does not apply and the warning flags
    turn it off. */

namespace FloatVector
{
constexpr int width = 8;
using Float8 = float __attribute__ ((vector_size (width * sizeof (float))));
using Int8 = int __attribute__ ((vector_size (width * sizeof (int))));

// Four floats: one 16-byte register on every target (SSE on x86, NEON on
// arm64), for code where GCC would split some operations on eight floats
// into single lanes.
constexpr int sseWidth = 4;
using Float4 = float __attribute__ ((vector_size (sseWidth * sizeof (float))));

template <typename Vector = Float8>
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

template <typename Vector = Float8>
[[gnu::always_inline]] inline Vector broadcast (float x) noexcept
{
    // -0 + x is x exactly for every x, -0 included (+0 + x would turn -0 into
    // +0); written as a sum with a scalar, it compiles to one broadcast.
    return -Vector {} + x;
}

/** Per lane std::min (a, b): b where b < a, otherwise a (so a +0 in a is kept against -0). */
template <typename Vector>
[[gnu::always_inline]] inline Vector min (Vector a, Vector b) noexcept
{
    return b < a ? b : a;
}
} // namespace FloatVector

} // namespace vel
