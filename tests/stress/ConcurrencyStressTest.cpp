/*
 * Runs audio processing on one thread while the test's own thread opens and closes the editor,
 * switches programs, reloads state and moves parameters for four seconds. AudioThreadLoop owns the
 * processing loop and reports through atomics, so the test can stop it and read its results
 * without a lock. The processor is prepared and given two user presets before that thread starts.
 * At the end the loop must finish in time, have made progress and have produced only finite
 * samples.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <random>
#include <thread>

#include <juce_gui_basics/juce_gui_basics.h>

#include "core/PluginProcessor.h"

namespace vel
{
namespace
{
constexpr double sampleRate = 48000.0;
constexpr int announcedBlockSize = 512;
constexpr auto stressDuration = std::chrono::seconds (4);
constexpr auto joinTimeout = std::chrono::seconds (30);

/** A saved state holding two user presets, so that selecting programs also
    exercises the live-preset path. */
juce::MemoryBlock stateWithUserPresets (PluginProcessor& processor)
{
    juce::ValueTree root ("FullState");
    root.appendChild (processor.getParameterState().copyState(), nullptr);
    juce::ValueTree presets ("Presets");
    for (const char* name : { "Bright", "Dark" })
    {
        // Each preset needs a copy of its own because a ValueTree can have only one parent. The
        // two hold the same parameter values and differ in name.
        auto preset = processor.getParameterState().copyState();
        preset.setProperty ("name", name, nullptr);
        presets.appendChild (preset, nullptr);
    }
    root.appendChild (presets, nullptr);
    root.setProperty ("currentProgram", 0, nullptr);

    juce::MemoryBlock data;
    juce::AudioProcessor::copyXmlToBinary (*root.createXml(), data);
    return data;
}

/** The audio thread: blocks of changing size until told to stop. */
class AudioThreadLoop
{
public:
    explicit AudioThreadLoop (PluginProcessor& p) : processor (p) {}

    // The loop uses this object and the processor by reference, so both must outlive the returned
    // future, whose destructor waits for the thread to end.
    std::future<void> start()
    {
        return std::async (std::launch::async, [this] { run(); });
    }

    // Only sets the flag; the loop notices it after finishing its current block.
    void stop() noexcept { keepRunning = false; }
    long blocksProcessed() const noexcept { return blocks.load(); }
    bool sawNonFiniteOutput() const noexcept { return nonFinite.load(); }

private:
    void run()
    {
        std::mt19937 rng (42);
        std::uniform_int_distribution<int> sizes (1, 2048);
        std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
        juce::AudioBuffer<float> buffer (2, 2048);
        juce::MidiBuffer midi;

        while (keepRunning.load())
        {
            const int n = sizes (rng);
            // Resizes within the 2048-sample allocation made above, so the loop's own buffer does
            // not allocate for each block.
            buffer.setSize (2, n, false, false, true);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                    buffer.setSample (ch, i, noise (rng));

            processor.processBlock (buffer, midi);

            // The flag is only ever set, so one bad sample anywhere in the run is remembered to
            // the end.
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                    if (! std::isfinite (buffer.getSample (ch, i)))
                        nonFinite = true;
            ++blocks;
        }
    }

    PluginProcessor& processor;
    std::atomic<bool> keepRunning { true };
    std::atomic<long> blocks { 0 };
    std::atomic<bool> nonFinite { false };
};

// Any parameter may be picked, the FFT size included, and the value is normalised to 0 to 1.
void moveRandomParameter (PluginProcessor& processor, std::mt19937& rng)
{
    const auto& parameters = processor.getParameters();
    auto* parameter = parameters[std::uniform_int_distribution<int> (0, parameters.size() - 1) (rng)];
    parameter->setValueNotifyingHost (std::uniform_real_distribution<float> (0.0f, 1.0f) (rng));
}

TEST (ConcurrencyStress, MessageThreadWorkRacesNothingOnTheAudioThreadAndEveryThreadFinishes)
{
    PluginProcessor processor;
    processor.prepareToPlay (sampleRate, announcedBlockSize);
    const auto userPresetState = stateWithUserPresets (processor);
    processor.setStateInformation (userPresetState.getData(), static_cast<int> (userPresetState.getSize()));

    AudioThreadLoop audio (processor);
    // Declared after audio and therefore destroyed first, so its wait for the thread ends while
    // the loop object still exists.
    auto audioDone = audio.start();

    std::mt19937 rng (7);
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    const auto until = std::chrono::steady_clock::now() + stressDuration;
    int rounds = 0;

    while (std::chrono::steady_clock::now() < until)
    {
        // Each action comes round every sixth pass, so they follow one another in a fixed order
        // while the random choices within them vary.
        switch (rounds++ % 6)
        {
            case 0: editor.reset (processor.createEditor()); break;
            // The count is read anew each time because reloading a state can replace the user
            // presets.
            case 1: processor.setCurrentProgram (std::uniform_int_distribution<int> (0, processor.getNumPrograms() - 1) (rng)); break;
            case 2:
            {
                // Saves and restores the current state while audio is running, so the reload
                // overlaps with block processing.
                juce::MemoryBlock saved;
                processor.getStateInformation (saved);
                processor.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
                break;
            }
            case 3: moveRandomParameter (processor, rng); break;
            // rounds has already been incremented here, so the editor closes on passes 4, 28, 52
            // and so on, one in four visits to this case. The next editor is created two passes
            // later, by case 0.
            case 4: if (rounds % 24 == 5) editor.reset(); break; // close now and then, reopen at the next round
            default: moveRandomParameter (processor, rng); break;
        }

        // Lets the editor's timer run: it reads the display feed while the audio thread writes it.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    // The editor goes before the audio stops, so its teardown also overlaps with processing, and
    // before the processor it belongs to is destroyed.
    editor.reset();
    audio.stop();
    ASSERT_EQ (audioDone.wait_for (joinTimeout), std::future_status::ready) << "the audio thread did not finish";
    EXPECT_GT (audio.blocksProcessed(), 100);
    // Each pass dispatches messages for about 5 ms, so four seconds allow at most about 800
    // passes; 100 leaves room for slow machines.
    EXPECT_GT (rounds, 100);
    EXPECT_FALSE (audio.sawNonFiniteOutput());
}

} // namespace
} // namespace vel
