#pragma once

#include <cstring>

namespace vel
{

/** Eight floats handled as one value through the compiler's vector extension:
    one AVX register in functions built for AVX2, two SSE registers otherwise.
    Used where the auto-vectoriser gives up on a loop (nested taps, selects). */
// The helpers are always inlined, so the 32-byte values never cross a call
// whose calling convention the warning is about. GCC reports it where the
// helpers are used, so the note stays off for every file that includes this.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace FloatVector
{
constexpr int width = 8;
using Float8 = float __attribute__ ((vector_size (width * sizeof (float))));
using Int8 = int __attribute__ ((vector_size (width * sizeof (int))));

[[gnu::always_inline]] inline Float8 load (const float* source) noexcept
{
    Float8 v;
    std::memcpy (&v, source, sizeof (v)); // unaligned
    return v;
}

[[gnu::always_inline]] inline void store (float* destination, Float8 v) noexcept
{
    std::memcpy (destination, &v, sizeof (v));
}

[[gnu::always_inline]] inline Float8 broadcast (float x) noexcept
{
    return Float8 {} + x;
}

/** Per lane std::min (a, b): b where b < a, otherwise a (so a +0 in a is kept against -0). */
[[gnu::always_inline]] inline Float8 min (Float8 a, Float8 b) noexcept
{
    return b < a ? b : a;
}
} // namespace FloatVector

} // namespace vel
