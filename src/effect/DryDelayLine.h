#pragma once

#include <vector>

namespace vel
{

/** The dry path's delay: every sample comes out exactly length samples after
    it went in, so the dry signal lines up with the lanes' output. */
class DryDelayLine
{
public:
    /** Makes room for lines of up to maxLength samples. Allocates. */
    void reserve (int maxLength);

    /** Silence, length samples long. Allocates only beyond the reserved length. */
    void reset (int length);

    /** delayed[i] = the sample written length samples before input[i]; input
        and delayed must not overlap. */
    void process (const float* input, float* delayed, int count) noexcept;

private:
    std::vector<float> samples;
    int writePosition = 0;
};

} // namespace vel
