#pragma once

namespace vel
{

/** Selection of the value at one rank of a short run of floats, with no
    branch inside its loops that depends on the data: on the spectra the
    envelope takes its medians from, a comparison-driven selection mispredicts
    about one branch in three, which costs more than all of its arithmetic. */
class OrderStatistic
{
public:
    /** Floats of work that select needs for a run of count values. */
    static constexpr int workSize (int count) noexcept { return 2 * (count + workSlack); }

    /** The value that stands at index rank (0-based) when values[0 .. count)
        are put in increasing order: exactly what std::nth_element leaves
        there. values are not modified and nothing beyond values[count - 1] is
        read; work must hold workSize (count) floats, and nothing beyond that
        is written. Requires 0 <= rank < count and no NaN among the values.
        Runs the AVX2 version where the processor has AVX2, else the portable one. */
    static float select (const float* values, int count, int rank, float* work) noexcept;

    /** The two versions select chooses between, public so that both can be
        tested on any machine that has AVX2. Same contract as select;
        selectAvx2 may only be called where hasAvx2() is true. */
    static float selectPortable (const float* values, int count, int rank, float* work) noexcept;
    static float selectAvx2 (const float* values, int count, int rank, float* work) noexcept;
    static bool hasAvx2() noexcept;

private:
    // The AVX2 partition stores whole vectors, of which only the leading or
    // trailing lanes count: each half of work gets one vector's worth of room
    // for the lanes that do not.
    static constexpr int workSlack = 8;

    static float selectByCounting (const float* values, int count, int rank) noexcept;
};

} // namespace vel
