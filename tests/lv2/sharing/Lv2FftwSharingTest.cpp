#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

#include <fftw3.h>

#include "effect/ParameterTable.h"
#include "lv2/Lv2PortLayout.h"
#include "lv2/Lv2TestHost.h"
#include "support/ForeignFftwUser.h"

// The LV2 module's instances made, run and destroyed on several threads of a
// host while another part of the host plans and runs FFTW transforms of its
// own: the module brings its own copy of the engine and its plan bank into
// the host, and must share FFTW's planner safely with everyone else.
namespace vel::test
{
namespace
{
constexpr int rounds = 8;
constexpr int instanceThreads = 3;
constexpr uint32_t blockSize = 512;
constexpr int blocksPerInstance = 24;

/** A host's instance from creation to destruction, through all three FFT
    sizes. False if any output sample was not finite. */
bool runOneInstance (Lv2TestWorld& world, unsigned seed)
{
    Lv2TestInstance instance (world, static_cast<int32_t> (blockSize));
    instance.connectAll();
    instance.activate();
    const auto input = testSignal (blockSize, seed);
    std::copy (input[0].begin(), input[0].end(), instance.audioIn (0).begin());
    std::copy (input[1].begin(), input[1].end(), instance.audioIn (1).begin());
    float& fftPort = instance.controlAt (Lv2PortLayout::parameterPort (ParameterTable::fftSize));

    bool finite = true;
    for (int block = 0; block < blocksPerInstance; ++block)
    {
        fftPort = static_cast<float> ((block / 8) % 3);
        instance.run (blockSize);
        for (int c = 0; c < 2; ++c)
            for (uint32_t i = 0; i < blockSize; ++i)
                finite = finite && std::isfinite (instance.audioOut (c)[i]);
    }
    return finite;
}

TEST (Lv2FftwSharing, InstancesPlanAndRunWhileAnotherPartOfTheHostUsesFftw)
{
    Lv2TestWorld world;
    std::atomic<int> nonFiniteInstances { 0 };
    runBesideForeignFftwUser (rounds, instanceThreads, [&world, &nonFiniteInstances] (int index) {
        if (! runOneInstance (world, static_cast<unsigned> (index)))
            ++nonFiniteInstances;
    });
    EXPECT_EQ (nonFiniteInstances.load(), 0);
}

/** How many solutions the host's FFTW holds in its wisdom. */
int hostsWisdomEntries()
{
    char* text = fftwf_export_wisdom_to_string();
    int entries = 0;
    for (const char* c = text; c != nullptr && *c != '\0'; ++c)
        entries += (*c == '\n' && c[1] == ' ') ? 1 : 0;
    fftwf_free (text);
    return entries;
}

// The module plans with its own copy of FFTW: whatever it measures, or reads
// from the wisdom cache, stays out of the host's.
TEST (Lv2FftwSharing, TheModulesPlansStayOutOfTheHostsFftw)
{
#if ! VELTRANE_FFTW_PRIVATE
    GTEST_SKIP() << "this build's modules link the system's FFTW";
#endif
    fftwf_forget_wisdom();
    ASSERT_EQ (hostsWisdomEntries(), 0);
    {
        Lv2TestWorld world;
        EXPECT_TRUE (runOneInstance (world, 1));
    }
    EXPECT_EQ (hostsWisdomEntries(), 0);
}

} // namespace
} // namespace vel::test
