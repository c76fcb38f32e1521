#pragma once

// The decibel loops, written once over a vector-operations type (Ops) and
// instantiated by the portable and the x86 kernels' source files. Everything
// here has internal linkage, so the copies built for different instruction
// sets can never be mixed up at link time.

namespace vel::decibel_loops
{
namespace
{
constexpr float levelFloor = 1e-9f; // bounds an empty bin at -180 dB
constexpr float gainFloor = 1e-9f;
constexpr float dbToGainExponent = 0.05f;

/** Loads count (< width) floats, padding with 1 so every lane stays finite. */
template <typename Ops>
typename Ops::V loadPartial (const float* source, int count) noexcept
{
    alignas (64) float lanes[Ops::width];
    for (int i = 0; i < Ops::width; ++i)
        lanes[i] = i < count ? source[i] : 1.0f;
    return Ops::load (lanes);
}

template <typename Ops>
void storePartial (float* destination, typename Ops::V value, int count) noexcept
{
    alignas (64) float lanes[Ops::width];
    Ops::store (lanes, value);
    for (int i = 0; i < count; ++i)
        destination[i] = lanes[i];
}

/** Applies a lane-wise function to n floats, the tail through a padded vector. */
template <typename Ops, typename Function>
void mapArray (const float* source, float* destination, int n, Function function) noexcept
{
    int k = 0;
    for (; k + Ops::width <= n; k += Ops::width)
        Ops::store (destination + k, function (Ops::load (source + k)));
    if (k < n)
        storePartial<Ops> (destination + k, function (loadPartial<Ops> (source + k, n - k)), n - k);
}

template <typename Ops>
void levelsDbLoop (const float* spectrum, float* levels, int n) noexcept
{
    const auto floor = Ops::set1 (levelFloor);
    auto level = [&] (const float* interleaved) {
        return Ops::amplitudeDb (Ops::add (Ops::sqrt (Ops::magnitudeSquared (interleaved)), floor));
    };

    int k = 0;
    for (; k + Ops::width <= n; k += Ops::width)
        Ops::store (levels + k, level (spectrum + 2 * k));

    if (k < n)
    {
        alignas (64) float padded[2 * Ops::width] = {};
        for (int i = 0; i < 2 * (n - k); ++i)
            padded[i] = spectrum[2 * k + i];
        storePartial<Ops> (levels + k, level (padded), n - k);
    }
}

template <typename Ops>
void dbToGainLoop (const float* db, float* gains, int n) noexcept
{
    const auto exponent = Ops::set1 (dbToGainExponent);
    mapArray<Ops> (db, gains, n, [&] (auto x) { return Ops::exp10 (Ops::mul (x, exponent)); });
}

template <typename Ops>
void gainToDbLoop (const float* gains, float* db, int n, float floorDb) noexcept
{
    const auto threshold = Ops::set1 (gainFloor);
    const auto floorValue = Ops::set1 (floorDb);
    mapArray<Ops> (gains, db, n, [&] (auto g) {
        return Ops::selectGreater (g, threshold, Ops::amplitudeDb (Ops::max (g, threshold)), floorValue);
    });
}
} // namespace
} // namespace vel::decibel_loops
