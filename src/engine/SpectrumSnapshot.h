#pragma once

#include <array>
#include <cstdint>
#include <type_traits>

namespace vel
{

enum class MarkerKind : int32_t
{
    resonance = 1,
    harmonic = 2
};

struct SpectrumMarker
{
    float frequencyHz = 0.0f;
    float amountDb = 0.0f; // resonance: spread attenuation; harmonic: negated excess
    float peakDb = -80.0f; // drawn at this level
    MarkerKind kind = MarkerKind::resonance;
};

/** One frame of lane 0 as the window shows it. Plain fixed-size data with no
    pointers inside, so it is always copied whole with one flat copy. */
struct SpectrumSnapshot
{
    static constexpr int maxPoints = 512;
    static constexpr int maxMarkers = 96;
    static constexpr float gainFloorDb = -160.0f; // a gain at or below 1e-9

    int32_t numPoints = 0; // 0: no data
    std::array<float, maxPoints> frequencyHz {};
    std::array<float, maxPoints> inputDb {};
    std::array<float, maxPoints> envelopeDb {};
    std::array<float, maxPoints> gainDb {};
    int32_t numMarkers = 0;
    std::array<SpectrumMarker, maxMarkers> markers {};
};

static_assert (std::is_trivially_copyable_v<SpectrumSnapshot>);

} // namespace vel
