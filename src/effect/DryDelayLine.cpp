#include "effect/DryDelayLine.h"

#include <algorithm>

namespace vel
{

void DryDelayLine::reserve (int maxLength)
{
    samples.reserve (static_cast<size_t> (std::max (maxLength, 1)));
}

void DryDelayLine::reset (int length)
{
    samples.assign (static_cast<size_t> (std::max (length, 1)), 0.0f);
    writePosition = 0;
}

void DryDelayLine::process (const float* input, float* delayed, int count) noexcept
{
    // In runs up to the wrap point: each run reads the stored samples out and
    // writes the new ones in with plain block copies.
    const int length = static_cast<int> (samples.size());
    int done = 0;
    while (done < count)
    {
        const int run = std::min (count - done, length - writePosition);
        float* slots = samples.data() + writePosition;
        std::copy_n (slots, run, delayed + done);
        std::copy_n (input + done, run, slots);
        done += run;
        writePosition += run;
        if (writePosition >= length)
            writePosition = 0;
    }
}

} // namespace vel
