#pragma once

#include <cstring>

namespace vel
{

/** Floats handled a vector at a time through the compiler's vector
    extension, where the auto-vectoriser gives up on a loop (nested taps,
    selects). A vector is as wide as the target's registers: eight floats
    where the file is built for AVX, four on every other target (SSE2, NEON),
    where GCC would otherwise split each operation on eight floats into single
    lanes. Everything here has internal linkage, so a source file built for
    a wider target keeps its own copies. The helpers are always inlined, so
    no vector crosses a call (GCC's -Wpsabi note, which the warning flags turn
    off, is about such calls). */
namespace FloatVector
{
namespace
{
#if defined(__AVX__)
constexpr int width = 8;
#else
constexpr int width = 4;
#endif
using Floats = float __attribute__ ((vector_size (width * sizeof (float))));
using Ints = int __attribute__ ((vector_size (width * sizeof (int))));

// Four floats whatever the target, for code that wants exactly one 16-byte register.
constexpr int sseWidth = 4;
using Float4 = float __attribute__ ((vector_size (sseWidth * sizeof (float))));

template <typename Vector = Floats>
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

template <typename Vector = Floats>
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

/** 0, 1, .. width - 1. */
[[gnu::always_inline]] inline Ints laneIndices() noexcept
{
    Ints lanes {};
    for (int lane = 0; lane < width; ++lane)
        lanes[lane] = lane;
    return lanes;
}

/** v with each lane exchanged for the one distance lanes away (lane i ^ distance). */
template <int distance, typename Vector>
[[gnu::always_inline]] inline Vector exchanged (Vector v) noexcept
{
#if defined(__AVX__)
    return __builtin_shufflevector (v, v, 0 ^ distance, 1 ^ distance, 2 ^ distance, 3 ^ distance, 4 ^ distance, 5 ^ distance,
                                    6 ^ distance, 7 ^ distance);
#else
    return __builtin_shufflevector (v, v, 0 ^ distance, 1 ^ distance, 2 ^ distance, 3 ^ distance);
#endif
}

/** Every lane set to pick applied across all lanes (pick associative and
    commutative), by exchanging halves, then quarters, then neighbours. */
template <typename Vector, typename Pick>
[[gnu::always_inline]] inline Vector acrossLanes (Vector v, Pick pick) noexcept
{
    if constexpr (width == 8)
        v = pick (v, exchanged<4> (v));
    v = pick (v, exchanged<2> (v));
    return pick (v, exchanged<1> (v));
}
} // namespace
} // namespace FloatVector

} // namespace vel
