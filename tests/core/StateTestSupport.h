/*
 * Moves plugin states between processors, binary blocks and XML text so that tests can save, load,
 * forge and inspect them. saveState and loadState use the processor's own state calls, while wrap
 * builds a framed block by hand and xmlText takes the frame off again. paramsXml supplies element
 * text that can go into such a block, and value and allValues read the parameters back after a
 * load.
 */
#pragma once

#include <map>
#include <optional>
#include <string>

#include <juce_audio_processors/juce_audio_processors.h>

#include "core/ParameterLayout.h"
#include "core/PluginProcessor.h"
#include "core/ProcessorState.h"
#include "support/ProcessorParameters.h"

namespace vel::test
{

/** Saved-state blocks, hand-made ones and parameter access shared by the
    program and state tests. */
inline juce::MemoryBlock saveState (PluginProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

inline void loadState (PluginProcessor& processor, const juce::MemoryBlock& block)
{
    processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
}

/** A block in the binary wrapping around the given text (stated length = text
    length unless given). */
inline juce::MemoryBlock wrap (const std::string& text, std::optional<int> statedLength = std::nullopt)
{
    // MemoryOutputStream writes integers little-endian, so the block is four bytes of magic, four
    // of length, the text and one zero byte. "<R/>" gives a length of 4 and a block of 13 bytes.
    juce::MemoryOutputStream out;
    out.writeInt (static_cast<int> (ProcessorState::wrappingMagic));
    // Only the header follows the stated length; the whole text is still written, so a test can
    // make the two disagree.
    out.writeInt (statedLength.value_or (static_cast<int> (text.size())));
    out.write (text.data(), text.size());
    out.writeByte (0);
    return out.getMemoryBlock();
}

/** The XML text of a saved block. */
inline std::string xmlText (const juce::MemoryBlock& block)
{
    constexpr int lengthOffset = 4;
    const auto* bytes = static_cast<const char*> (block.getData());
    // The block must hold the full header and as many text bytes as it states, because the length
    // is taken as it stands.
    const auto length = juce::ByteOrder::littleEndianInt (bytes + lengthOffset);
    return std::string (bytes + ProcessorState::wrappingHeaderBytes, length);
}

inline float value (PluginProcessor& processor, const char* id)
{
    // The ID must exist, since JUCE returns a null pointer for an unknown one. The value is in the
    // parameter's own units, not normalised to 0..1.
    return processor.getParameterState().getRawParameterValue (id)->load();
}

inline std::map<std::string, float> allValues (PluginProcessor& processor)
{
    std::map<std::string, float> result;
    for (const auto& info : ParameterTable::rows())
        result[info.id] = value (processor, info.id);
    return result;
}

/** A "Params" element with one PARAM per given ID and value text. */
inline std::string paramsXml (const std::map<std::string, std::string>& values, const std::string& attributes = {})
{
    // Nothing is escaped here, so callers pass text that is already valid XML. The attributes must
    // bring their own leading space, as in " name=...", or they would fuse with the tag name.
    std::string xml = "<Params" + attributes + ">";
    for (const auto& [id, text] : values)
        xml += "<PARAM id=\"" + id + "\" value=\"" + text + "\"/>";
    return xml + "</Params>";
}

/** The two-user-preset state kept in tests/fixtures: its XML before the code
    wrote it. */
inline std::string twoUserPresetsXml()
{
    const std::map<std::string, std::string> live { { "fft", "2" }, { "thr", "-12" }, { "amt", "55" }, { "maxred", "10" },
        { "focus", "40" }, { "atk", "2" }, { "rel", "80" }, { "harsh", "40" }, { "odd", "30" }, { "bt", "0" },
        { "mode", "0" }, { "iso", "0" }, { "mix", "85" }, { "gain", "0" }, { "byp", "0" } };
    const std::map<std::string, std::string> warmVocal { { "fft", "1" }, { "thr", "-22" }, { "amt", "65" }, { "maxred", "14.5" },
        { "focus", "55" }, { "atk", "6.5" }, { "rel", "420" }, { "harsh", "70" }, { "odd", "45" }, { "bt", "2.5" },
        { "mode", "0" }, { "iso", "0" }, { "mix", "90" }, { "gain", "-1.5" }, { "byp", "0" } };
    const std::map<std::string, std::string> tightSnare { { "fft", "0" }, { "thr", "-10" }, { "amt", "75" }, { "maxred", "9" },
        { "focus", "30" }, { "atk", "3" }, { "rel", "120" }, { "harsh", "20" }, { "odd", "70" }, { "bt", "1" },
        { "mode", "1" }, { "iso", "0" }, { "mix", "80" }, { "gain", "2" }, { "byp", "0" } };
    // Program 7 is the second user preset, Tight Snare, after six factory programs and Warm Vocal
    // at 6. The live threshold is -12 while that preset stores -10, so the two can be told apart
    // after a load.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><FullState currentProgram=\"7\">" + paramsXml (live)
           + "<Presets>" + paramsXml (warmVocal, " name=\"Warm Vocal\"") + paramsXml (tightSnare, " name=\"Tight Snare\"")
           + "</Presets></FullState>";
}

inline std::string fixturePath (const char* name)
{
    return std::string (VELTRANE_FIXTURES_DIR) + "/" + name;
}

inline juce::MemoryBlock loadFixture (const char* name)
{
    juce::MemoryBlock block;
    juce::File (fixturePath (name)).loadFileAsData (block);
    return block;
}

} // namespace vel::test
