#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "engine/OrderStatistic.h"

namespace vel
{
namespace
{
struct Version
{
    const char* name;
    float (*select) (const float*, int, int, float*) noexcept;
};

// select itself and every version it may dispatch to on this machine, so
// that each is tested whichever one this processor picks.
std::vector<Version> allVersions()
{
    std::vector<Version> all { { "select", OrderStatistic::select } };
    for (const CpuKernels* table : CpuKernels::available())
        all.push_back ({ table->name, table->select });
    return all;
}

// Every length up to five vectors of sixteen (counting with one to four vectors, every
// tail, both sides of the switch to partitioning, partitions with every tail),
// the median-of-three / ninther switch and the envelope's longest runs and beyond.
std::vector<int> lengths()
{
    std::vector<int> all;
    for (int count = 1; count <= 80; ++count)
        all.push_back (count);
    for (const int count : { 63, 64, 65, 117, 233, 458, 465, 1025 })
        all.push_back (count);
    return all;
}

enum class Kind
{
    continuous, // levels as in a spectrum, all distinct
    quantised,  // seven distinct levels, so runs of ties
    ascending,
    descending,
    constant,
    infinite,   // continuous with ±inf mixed in, which the vector code pads with
    numKinds
};

std::vector<float> makeRun (Kind kind, int count, std::mt19937& random)
{
    std::normal_distribution<float> level (-40.0f, 15.0f);
    std::uniform_int_distribution<int> coarse (-3, 3);
    constexpr float infinity = std::numeric_limits<float>::infinity();

    std::vector<float> v (static_cast<size_t> (count));
    for (size_t i = 0; i < v.size(); ++i)
    {
        switch (kind)
        {
            case Kind::continuous: v[i] = level (random); break;
            case Kind::quantised: v[i] = static_cast<float> (coarse (random)) * 0.5f; break;
            case Kind::ascending: v[i] = static_cast<float> (i) * 0.25f; break;
            case Kind::descending: v[i] = -static_cast<float> (i); break;
            case Kind::constant: v[i] = -12.5f; break;
            case Kind::infinite: v[i] = i % 5 == 1 ? infinity : i % 7 == 2 ? -infinity : level (random); break;
            case Kind::numKinds: break;
        }
    }
    return v;
}

// Runs shaped like the envelope's neighbourhoods and worse: continuous levels,
// levels quantised so that many are equal, and sorted or constant runs that
// defeat naive pivots. Every rank of every length must match nth_element,
// values must be left as they were and work must not be written beyond
// workSize (count) floats (the values sit in a vector of exactly their size,
// so an address-sanitised build also catches reads past them).
TEST (OrderStatistic, SelectsExactlyWhatNthElementLeavesAtTheRank)
{
    constexpr size_t guard = 16;
    constexpr float untouchedWork = 1234.5f;

    for (const auto& version : allVersions())
    {
        std::mt19937 random (7);
        for (int kind = 0; kind < static_cast<int> (Kind::numKinds); ++kind)
        {
            for (const int count : lengths())
            {
                const auto values = makeRun (static_cast<Kind> (kind), count, random);
                const auto untouched = values;
                const auto workSize = static_cast<size_t> (OrderStatistic::workSize (count));
                std::vector<float> work (guard + workSize + guard, untouchedWork);
                for (int rank = 0; rank < count; ++rank)
                {
                    auto sorted = values;
                    std::nth_element (sorted.begin(), sorted.begin() + rank, sorted.end());
                    ASSERT_EQ (version.select (values.data(), count, rank, work.data() + guard), sorted[static_cast<size_t> (rank)])
                        << version.name << ", kind " << kind << ", count " << count << ", rank " << rank;
                }
                EXPECT_EQ (values, untouched) << version.name << ", kind " << kind << ", count " << count;

                const auto writtenOutside = [&] (size_t first, size_t last) {
                    return std::any_of (work.begin() + static_cast<std::ptrdiff_t> (first), work.begin() + static_cast<std::ptrdiff_t> (last),
                                        [&] (float x) { return x != untouchedWork; });
                };
                EXPECT_FALSE (writtenOutside (0, guard)) << version.name << ", kind " << kind << ", count " << count;
                EXPECT_FALSE (writtenOutside (guard + workSize, work.size())) << version.name << ", kind " << kind << ", count " << count;
            }
        }
    }
}
} // namespace
} // namespace vel
