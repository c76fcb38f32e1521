#include "effect/InputSanitiser.h"

#include "engine/FloatVector.h"

namespace vel
{
namespace
{
/** For a float or four at once. x - x is 0 exactly when x is finite. */
template <typename Value>
[[gnu::always_inline]] inline Value sanitised (Value x) noexcept
{
    constexpr float limit = InputSanitiser::maxInputMagnitude;
    const Value held = x < -limit ? -limit : (limit < x ? limit : x);
    return x - x == 0.0f ? held : 0.0f;
}
} // namespace

void InputSanitiser::sanitise (float* samples, int numSamples) noexcept
{
    using namespace FloatVector;
    int i = 0;
    for (; i + sseWidth <= numSamples; i += sseWidth)
        store (samples + i, sanitised (load<Float4> (samples + i)));
    for (; i < numSamples; ++i)
        samples[i] = sanitised (samples[i]);
}

} // namespace vel
