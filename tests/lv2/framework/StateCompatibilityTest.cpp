/*
 * Checks that session state passes between the native LV2 code and the framework's processor in
 * both directions. One test builds a FullState by hand, turns it into a blob and lets a
 * PluginProcessor load it; another loads a fixture into a processor, saves it and parses the bytes
 * with FullState. The remaining test feeds JUCE's own base64 text to the legacy decoder. The tests
 * share no state, and parameters are compared by walking the parameter table.
 */
#include <gtest/gtest.h>

#include <random>

#include "core/StateTestSupport.h"
#include "lv2/FullState.h"
#include "lv2/LegacyBase64.h"

// The native LV2 plug-in's state code against the framework's processor: each
// reads what the other writes, and 1.0's base64 text decodes as the framework
// encoded it.
namespace vel::test
{
namespace
{
std::vector<uint8_t> bytesOf (const juce::MemoryBlock& block)
{
    const auto* data = static_cast<const uint8_t*> (block.getData());
    return { data, data + block.getSize() };
}

TEST (StateCompatibility, LegacyBase64DecodesTheFrameworksEncoding)
{
    // The seed is fixed and std::mt19937 is fully specified, so a failing size fails with the same
    // bytes on the next run.
    std::mt19937 rng (5);
    // Six-bit characters do not line up with bytes, so the sizes cover each remainder modulo 3: 3
    // and 63 leave 0, 1 and 64 leave 1, 2 and 65 leave 2.
    for (size_t size : { 1u, 2u, 3u, 4u, 5u, 63u, 64u, 65u, 1000u, 1477u })
    {
        juce::MemoryBlock block (size);
        for (size_t i = 0; i < size; ++i)
            static_cast<uint8_t*> (block.getData())[i] = static_cast<uint8_t> (rng());
        const auto text = block.toBase64Encoding();
        const auto decoded = LegacyBase64::decode (text.toStdString());
        ASSERT_TRUE (decoded) << size;
        EXPECT_EQ (*decoded, bytesOf (block)) << size;
    }
}

TEST (StateCompatibility, TheFrameworksProcessorReadsTheNativeState)
{
    ParameterValues values;
    values[ParameterTable::threshold] = -21.3f;
    values[ParameterTable::fftSize] = 2;
    values[ParameterTable::mode] = 1;
    // The preset holds untouched default values while the state's parameters hold the changed
    // ones, so the value checks below show that the parameters win over the values of the current
    // program.
    auto preset = FullState::parameterTree (ParameterValues());
    // Non-ASCII letters and characters that XML has to escape, so the name shows up any encoding
    // slip on the way.
    preset.setAttribute (FullState::nameProperty, "Ünïcode & <more>");
    FullState state;
    // Factory programs take numbers 0 to 5, so 6 is the first user preset and the count becomes 7.
    state.currentProgram = 6;
    state.parameters = FullState::parameterTree (values);
    state.userPresets = XmlNode { FullState::presetsType, {}, { preset } };
    const auto blob = state.toBlob();

    PluginProcessor processor;
    processor.setStateInformation (blob.data(), static_cast<int> (blob.size()));
    EXPECT_EQ (processor.getCurrentProgram(), 6);
    EXPECT_EQ (processor.getNumPrograms(), 7);
    EXPECT_EQ (processor.getProgramName (6), juce::String::fromUTF8 ("Ünïcode & <more>"));
    for (int i = 0; i < ParameterTable::numParameters; ++i)
        EXPECT_EQ (value (processor, ParameterTable::rows()[static_cast<size_t> (i)].id), values.values[static_cast<size_t> (i)])
            << ParameterTable::rows()[static_cast<size_t> (i)].id;
}

TEST (StateCompatibility, TheNativeStateReadsTheFrameworksProcessor)
{
    PluginProcessor processor;
    const auto fixture = juce::File (VELTRANE_FIXTURES_DIR "/two_user_presets.state");
    juce::MemoryBlock block;
    ASSERT_TRUE (fixture.loadFileAsData (block));
    loadState (processor, block);
    // Chosen after loading, so the saved number must come from this call and not from the fixture.
    processor.setCurrentProgram (2); // "Drum Tight"

    const auto bytes = bytesOf (saveState (processor));
    const auto state = FullState::fromBlob (bytes.data(), bytes.size());
    ASSERT_TRUE (state);
    EXPECT_EQ (state->currentProgram, 2);
    ASSERT_TRUE (state->parameters && state->userPresets);
    const auto values = FullState::completeValuesIn (*state->parameters);
    for (int i = 0; i < ParameterTable::numParameters; ++i)
        EXPECT_EQ (values.values[static_cast<size_t> (i)], value (processor, ParameterTable::rows()[static_cast<size_t> (i)].id));
    // Both user presets are saved although a factory program is current.
    EXPECT_EQ (state->userPresets->children.size(), 2u);
}

} // namespace
} // namespace vel::test
