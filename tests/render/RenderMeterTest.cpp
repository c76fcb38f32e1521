/*
 * Runs the renderer on its built-in demo signal and checks the CSV file that --meter writes, once
 * with the latency flushed through and once with it kept. The expected line count and start
 * samples are worked out from the demo length and the block size, then compared line by line.
 */
#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include "render/DemoSignal.h"
#include "support/RendererRun.h"

namespace vel::test
{
namespace
{
TEST (RenderMeter, WritesOneLinePerBlockWithItsStartAndTheMeter)
{
    // By default the renderer also flushes the latency (FFT 4096) through. No
    // pre-roll, so that the first block meets a freshly prepared processor.
    struct Case { const char* extra; int blockSize; int flushedSamples; };
    const Case cases[] = { { "", 1000, 4096 }, { "--keep-latency", 512, 0 } };
    const auto demoLength = static_cast<int> (DemoSignal::sampleRate * DemoSignal::durationSeconds);
    const ScratchFolder scratch;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "block " << c.blockSize << " " << c.extra);
        std::vector<std::string> arguments { "--demo", scratch.path ("demo.wav"), "--quiet", "--block",
                                             std::to_string (c.blockSize), "--meter", scratch.path ("meter.csv"),
                                             "--preroll", "0" };
        if (std::string (c.extra).size() > 0)
            arguments.push_back (c.extra);

        const auto run = RendererRun::run (arguments);
        ASSERT_EQ (run.exitCode, 0) << run.standardError;

        juce::StringArray lines;
        lines.addLines (scratch.file ("meter.csv").loadFileAsString());
        lines.removeEmptyStrings();
        const int total = demoLength + c.flushedSamples;
        // A last, partly filled block gets its line too, so the division rounds up: 4096 samples
        // in blocks of 1000 give (4096 + 999) / 1000 = 5 lines.
        ASSERT_EQ (lines.size(), (total + c.blockSize - 1) / c.blockSize);

        double largest = 0.0;
        for (int k = 0; k < lines.size(); ++k)
        {
            const auto fields = juce::StringArray::fromTokens (lines[k], ",", "");
            ASSERT_EQ (fields.size(), 2) << lines[k];
            // Starts count samples from zero, so with blocks of 1000 the third line has to begin
            // with 2000.
            ASSERT_EQ (fields[0].getLargeIntValue(), static_cast<juce::int64> (k) * c.blockSize) << lines[k];
            const double meterDb = fields[1].getDoubleValue();
            ASSERT_GE (meterDb, 0.0) << lines[k];
            // Readings that are all zero would pass the loop, so the peak is kept for the check
            // after it.
            largest = std::max (largest, meterDb);
        }
        EXPECT_EQ (lines[0].fromFirstOccurrenceOf (",", false, false).getDoubleValue(), 0.0)
            << "no frame has been published before the first block ends";
        EXPECT_GT (largest, 3.0) << "the demo material is attenuated";
    }
}

} // namespace
} // namespace vel::test
