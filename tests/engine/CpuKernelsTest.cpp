#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/cpu/CpuKernels.h"

namespace vel
{
namespace
{
// CTest runs the engine suite as the processor chooses and once more with
// VELTRANE_CPU naming each table the build may have; this proves that each
// run really took the table it asked for, where the processor runs it, and
// the fastest one otherwise.
TEST (CpuKernels, FollowsTheProcessorAndTheEnvironment)
{
    const auto& all = CpuKernels::available();
    ASSERT_FALSE (all.empty());
    EXPECT_EQ (all.back(), &CpuKernels::baseline());

    const char* choice = std::getenv ("VELTRANE_CPU");
    if (choice != nullptr && CpuKernels::named (choice) != nullptr)
        EXPECT_STREQ (CpuKernels::active().name, choice);
    else
        EXPECT_EQ (&CpuKernels::active(), all.front());
}

TEST (CpuKernels, TablesHaveDistinctLowerCaseNamesAndEveryKernel)
{
    std::set<std::string> names;
    for (const CpuKernels* table : CpuKernels::available())
    {
        const std::string name = table->name;
        EXPECT_TRUE (names.insert (name).second) << name << " twice";
        for (const char c : name)
            EXPECT_FALSE (std::isupper (static_cast<unsigned char> (c))) << name;
        EXPECT_EQ (CpuKernels::named (name), table);
        EXPECT_TRUE (table->levelsDb && table->dbToGain && table->gainToDb && table->select && table->spreadDense) << name;
    }
    EXPECT_EQ (CpuKernels::named ("no such target"), nullptr);
#if defined(__x86_64__) && defined(__AVX2__)
    EXPECT_NE (CpuKernels::named ("avx2"), nullptr); // built for AVX2, so the processor has it
#endif
}

// The dense spreading of every table against the baseline's, for every
// radius the engine uses and ranges that start and end on and off a vector
// boundary: each output is the least of the same products, so they must be
// equal (a zero may differ in sign only).
TEST (CpuKernels, DenseSpreadingEqualsTheBaselineForEveryRadiusAndRange)
{
    constexpr int maxRadius = (CpuKernels::maxSpreadTaps - 1) / 2;
    constexpr int bins = 300;
    std::mt19937 random (3);
    std::uniform_real_distribution<float> cut (-24.0f, 0.0f);
    std::bernoulli_distribution isCut (0.4);

    std::vector<float> padded (bins + 2 * maxRadius, 0.0f);
    for (int j = 0; j < bins; ++j)
        padded[static_cast<size_t> (maxRadius + j)] = isCut (random) ? cut (random) : 0.0f;
    const float* raw = padded.data() + maxRadius;

    for (const int radius : { 0, 1, 3, 8, 23, maxRadius })
    {
        std::vector<float> taps (static_cast<size_t> (2 * radius + 1));
        for (int d = -radius; d <= radius; ++d)
            taps[static_cast<size_t> (d + radius)] = std::exp (-static_cast<float> (d * d) / 50.0f);
        const float* kernel = taps.data() + radius;

        for (const auto& [begin, end] : { std::pair { 0, bins }, { 1, 2 }, { 3, 70 }, { 17, 299 }, { 5, 5 } })
        {
            std::vector<float> expected (bins, 99.0f), actual (bins, 99.0f);
            CpuKernels::baseline().spreadDense (raw, kernel, radius, expected.data(), begin, end);
            for (const CpuKernels* table : CpuKernels::available())
            {
                std::fill (actual.begin(), actual.end(), 99.0f);
                table->spreadDense (raw, kernel, radius, actual.data(), begin, end);
                ASSERT_EQ (actual, expected) << table->name << ", radius " << radius << ", bins " << begin << ".." << end;
            }
        }
    }
}

} // namespace
} // namespace vel
