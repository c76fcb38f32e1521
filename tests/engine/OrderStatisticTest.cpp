#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "engine/OrderStatistic.h"

namespace vel
{
namespace
{
// Runs shaped like the envelope's neighbourhoods and worse: continuous levels,
// levels quantised so that many are equal, and sorted or constant runs that
// defeat naive pivots. Every rank of every length must match nth_element.
TEST (OrderStatistic, SelectsExactlyWhatNthElementLeavesAtTheRank)
{
    std::mt19937 random (7);
    std::normal_distribution<float> level (-40.0f, 15.0f);
    std::uniform_int_distribution<int> coarse (-3, 3);

    auto make = [&] (int kind, int count) {
        std::vector<float> v (static_cast<size_t> (count));
        for (size_t i = 0; i < v.size(); ++i)
        {
            switch (kind)
            {
                case 0: v[i] = level (random); break;
                case 1: v[i] = static_cast<float> (coarse (random)) * 0.5f; break;
                case 2: v[i] = static_cast<float> (i) * 0.25f; break;
                case 3: v[i] = -static_cast<float> (i); break;
                default: v[i] = -12.5f; break;
            }
        }
        return v;
    };

    for (int kind = 0; kind < 5; ++kind)
    {
        for (const int count : { 1, 2, 3, 5, 6, 8, 9, 10, 17, 31, 64, 117, 233, 458 })
        {
            const auto values = make (kind, count);
            const auto untouched = values;
            std::vector<float> work (2 * values.size());
            for (int rank = 0; rank < count; ++rank)
            {
                auto sorted = values;
                std::nth_element (sorted.begin(), sorted.begin() + rank, sorted.end());
                ASSERT_EQ (OrderStatistic::select (values.data(), count, rank, work.data()), sorted[static_cast<size_t> (rank)])
                    << "kind " << kind << ", count " << count << ", rank " << rank;
            }
            EXPECT_EQ (values, untouched);
        }
    }
}
} // namespace
} // namespace vel
