#include "effect/OutputMixer.h"

#include <algorithm>

#include "effect/SoftClip.h"
#include "engine/FloatVector.h"

namespace vel
{
namespace
{
/** output[i] = softClip (mix (dry[i], wet[i]) × outputFactor), four samples at
    a time; mix takes floats or FloatVector::Float4 alike. */
template <typename Mix>
void mixInto (float* output, const float* dry, const float* wet, int count, float outputFactor, Mix mix) noexcept
{
    using namespace FloatVector;
    int i = 0;
    const Float4 kneeAt = broadcast<Float4> (1.0f);
    for (; i + sseWidth <= count; i += sseWidth)
    {
        const Float4 y = mix (load<Float4> (dry + i), load<Float4> (wet + i)) * outputFactor;
        // Samples within ±1 pass unchanged, which spares the clipper's
        // division in all but the loudest passages.
        const auto outside = (y > kneeAt) | (y < -kneeAt);
        const bool anyOutside = (outside[0] | outside[1] | outside[2] | outside[3]) != 0;
        store (output + i, anyOutside ? softClipOf (y) : y);
    }
    for (; i < count; ++i)
        output[i] = softClipOf (mix (dry[i], wet[i]) * outputFactor);
}
} // namespace

void OutputMixer::mix (float* output, const float* dry, const float* wet, int count, MixMode mode, float wetFraction,
                       float outputFactor) noexcept
{
    switch (mode)
    {
        case MixMode::dry:
            mixInto (output, dry, wet, count, outputFactor, [] (auto d, auto) { return d; });
            break;
        case MixMode::removed:
            mixInto (output, dry, wet, count, outputFactor, [] (auto d, auto w) { return d - w; });
            break;
        case MixMode::blend:
            mixInto (output, dry, wet, count, outputFactor, [wetFraction] (auto d, auto w) { return d + (w - d) * wetFraction; });
            break;
        case MixMode::delayedInput:
            std::copy_n (dry, count, output);
            break;
    }
}

} // namespace vel
