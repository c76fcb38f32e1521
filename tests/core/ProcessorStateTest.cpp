/*
 * Saves a processor to a memory block, loads saved or hand-written blocks into processors, and
 * compares parameter values, program number and preset count afterwards. Hand-written cases start
 * as XML text that is wrapped in the binary header before loading, while others read a checked-in
 * fixture. The tests for rejected or partial input first load that fixture and select program 2,
 * so that both a wrongful reset and a wrongful change are visible. Six factory programs always
 * come first, which makes program 6 the first user preset.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "effect/ParameterIds.h"
#include "core/StateTestSupport.h"

namespace vel
{
namespace
{
using namespace vel::test;

// Holds two user presets, so loading it gives eight programs, with program 7 current.
constexpr const char* twoUserPresetsFixture = "two_user_presets.state";
// Any non-empty value turns rewriting on, "0" included, because the test checks the text for
// emptiness and never reads it as a number.
constexpr const char* regenerateVariable = "VELTRANE_REGENERATE_FIXTURES";

/** Parameters, user presets and current program, compared through what the
    processor saves. */
std::string observableState (PluginProcessor& processor) { return xmlText (saveState (processor)); }

// Six programs after the load means that no user presets came along, and 0 is the program a new
// processor starts with.
TEST (ProcessorState, NewProcessorRoundTripsIntoAnother)
{
    PluginProcessor source, target;
    setParameter (target, ParamIds::threshold, -3); // proves the load sets it back
    loadState (target, saveState (source));

    EXPECT_EQ (allValues (target), allValues (source));
    EXPECT_EQ (target.getNumPrograms(), 6);
    EXPECT_EQ (target.getCurrentProgram(), 0);
}

TEST (ProcessorState, BytesAreTheWrappedSingleLineXml)
{
    PluginProcessor processor;
    const auto block = saveState (processor);
    const auto* bytes = static_cast<const juce::uint8*> (block.getData());
    const auto text = xmlText (block);

    // Pins the layout that existing saves depend on: a four-byte magic number, a four-byte length,
    // the text and one closing zero byte.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes), 0x21324356u);
    EXPECT_EQ (bytes[0], 0x56); // little-endian on any machine
    // Nine bytes are not text: four of magic, four of length and the final zero. A 509-byte block
    // therefore states a length of 500.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);
    // Searching backwards from position 0 can only match at the very start, so this is a prefix
    // test.
    EXPECT_EQ (text.rfind ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u);
    EXPECT_EQ (text.find ('\n'), std::string::npos);
    EXPECT_EQ (text.find ('\0'), std::string::npos);

    const auto xml = juce::parseXML (juce::String::fromUTF8 (text.data(), static_cast<int> (text.size())));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "FullState");
    EXPECT_EQ (xml->getStringAttribute ("currentProgram"), "0");
    ASSERT_EQ (xml->getNumChildElements(), 2);
    const auto* params = xml->getChildElement (0);
    EXPECT_EQ (params->getTagName(), "Params");
    EXPECT_EQ (params->getNumChildElements(), 15);
    for (const auto* param : params->getChildIterator())
    {
        EXPECT_EQ (param->getTagName(), "PARAM");
        const auto* spec = ParameterLayout::find (param->getStringAttribute ("id"));
        // Fatal on purpose, since the next line dereferences spec; an id unknown to the layout
        // would otherwise crash the run.
        ASSERT_NE (spec, nullptr);
        EXPECT_FLOAT_EQ (static_cast<float> (param->getDoubleAttribute ("value")), spec->defaultValue);
    }
    EXPECT_EQ (xml->getChildElement (1)->getTagName(), "Presets");
    EXPECT_EQ (xml->getChildElement (1)->getNumChildElements(), 0);
}

// Comparing the two processors alone would also pass if selecting program 2 had done nothing, so
// the release time is checked against the preset's own 80 as well.
TEST (ProcessorState, DrumTightAndItsProgramNumberSurviveASave)
{
    PluginProcessor source, target;
    source.setCurrentProgram (2);
    loadState (target, saveState (source));

    EXPECT_EQ (allValues (target), allValues (source));
    EXPECT_FLOAT_EQ (value (target, ParamIds::release), 80.0f);
    EXPECT_EQ (target.getCurrentProgram(), 2);
}

/** Checked-in state files must keep loading as they did: the file was
    written by the code from twoUserPresetsXml(), and loading then saving it
    gives the same bytes. Set VELTRANE_REGENERATE_FIXTURES=1 to rewrite it. */
TEST (ProcessorState, TwoUserPresetFixtureLoadsAndSavesUnchanged)
{
    const juce::File file (fixturePath (twoUserPresetsFixture));
    // Rewriting happens before the load below, so a regenerated file goes through the same checks
    // as a checked-in one.
    if (juce::SystemStats::getEnvironmentVariable (regenerateVariable, {}).isNotEmpty())
    {
        PluginProcessor writer;
        loadState (writer, wrap (twoUserPresetsXml()));
        const auto block = saveState (writer);
        ASSERT_TRUE (file.replaceWithData (block.getData(), block.getSize()));
    }

    const auto fixture = loadFixture (twoUserPresetsFixture);
    // Nine bytes is the framing alone, so anything larger has at least some text in it. The path
    // is printed to help find a missing file.
    ASSERT_GT (fixture.getSize(), 9u) << file.getFullPathName();
    PluginProcessor processor;
    loadState (processor, fixture);

    EXPECT_EQ (processor.getNumPrograms(), 8);
    EXPECT_EQ (processor.getCurrentProgram(), 7);
    // Shows that the live values are restored and program 7 is not applied: that preset holds 0
    // for this parameter, the saved live state 2.
    EXPECT_FLOAT_EQ (value (processor, ParamIds::fftSize), 2.0f);
    EXPECT_FLOAT_EQ (value (processor, ParamIds::mix), 85.0f);
    EXPECT_EQ (processor.getProgramName (6), "Warm Vocal");
    EXPECT_EQ (saveState (processor), fixture);
}

TEST (ProcessorState, MissingParamReturnsToItsDefault)
{
    PluginProcessor processor;
    // Program 4 moves the threshold to -30 and the output gain to 0.5, so the defaults expected
    // below can only come from the load.
    processor.setCurrentProgram (4);
    ASSERT_FLOAT_EQ (value (processor, ParamIds::threshold), -30.0f);

    loadState (processor, wrap ("<FullState>" + paramsXml ({ { "amt", "77" } }) + "</FullState>"));

    EXPECT_FLOAT_EQ (value (processor, ParamIds::amount), 77.0f);
    EXPECT_FLOAT_EQ (value (processor, ParamIds::threshold), -18.0f);
    EXPECT_FLOAT_EQ (value (processor, ParamIds::outputGain), 0.0f);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
}

// Each part of the state is read independently: a missing Params or Presets leaves what was there,
// while a missing program number counts as 0. Program numbers are kept even when no such program
// exists, and numbers too large for an int end at its limit.
TEST (ProcessorState, RootNameProgramNumberAndMissingChildren)
{
    struct Case
    {
        const char* label;
        std::string xml;
        int expectedProgram;
        float expectedThreshold; // -12 when Params is absent: the values stay
        int expectedPrograms;    // 8 when Presets is absent: the user presets stay
    };
    const Case cases[] {
        { "program 42 kept", "<FullState currentProgram=\"42\">" + paramsXml ({ { "thr", "-5" } }) + "<Presets/></FullState>", 42, -5, 6 },
        { "foreign root read", "<Anything currentProgram=\"3\">" + paramsXml ({ { "thr", "-6" } }) + "</Anything>", 3, -6, 8 },
        { "no Params", "<FullState currentProgram=\"1\"><Presets/></FullState>", 1, -12, 6 },
        { "lowest int", "<FullState currentProgram=\"-2147483648\"/>", std::numeric_limits<int>::min(), -12, 8 },
        { "beyond int", "<FullState currentProgram=\"99999999999\"/>", std::numeric_limits<int>::max(), -12, 8 },
        { "no attribute", "<FullState/>", 0, -12, 8 },
        { "last Params wins", "<FullState>" + paramsXml ({ { "thr", "-1" } }) + "<Other/>" + paramsXml ({ { "thr", "-2" } })
              + "</FullState>", 0, -2, 8 },
        { "out of range clamps", "<FullState>" + paramsXml ({ { "thr", "-99" }, { "bt", "-3" } }) + "</FullState>", 0, -36, 8 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        PluginProcessor processor;
        loadState (processor, loadFixture (twoUserPresetsFixture));
        // Sets the threshold to -12, a value that no row asks for, so reading -12 afterwards
        // proves that the load left the parameters alone.
        processor.setCurrentProgram (2);

        loadState (processor, wrap (c.xml));

        EXPECT_EQ (processor.getCurrentProgram(), c.expectedProgram);
        EXPECT_FLOAT_EQ (value (processor, ParamIds::threshold), c.expectedThreshold);
        // Only the last row gives this parameter a value, -3, which must clamp to 0.
        EXPECT_FLOAT_EQ (value (processor, ParamIds::brightTrim), 0.0f);
        EXPECT_EQ (processor.getNumPrograms(), c.expectedPrograms);
    }
}

TEST (ProcessorState, StatedLengthBeyondTheDataReadsWhatThereIs)
{
    PluginProcessor processor;
    // The header claims 1073741824 bytes while the block holds a few dozen, so the reader has to
    // stop at the end of the data.
    loadState (processor, wrap ("<FullState currentProgram=\"5\"/>", 1 << 30));
    EXPECT_EQ (processor.getCurrentProgram(), 5);
}

// Returns balanced elements inside one another: a depth of 2 gives <a><a></a></a>. The opening
// tags take three characters per level and all stand before the closing ones.
std::string nested (int depth)
{
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += "<a>";
    for (int i = 0; i < depth; ++i)
        text += "</a>";
    return text;
}

TEST (ProcessorState, BlocksThatAreNotStateChangeNothing)
{
    // Loaded undamaged, this would change the program and threshold and drop the user presets, so
    // a damaged copy that slips through is noticed.
    const std::string valid = "<FullState currentProgram=\"3\">" + paramsXml ({ { "thr", "-1" } }) + "<Presets/></FullState>";
    auto wrongMagic = wrap (valid);
    // Flips the lowest bit of the first magic byte, turning 0x56 into 0x57.
    static_cast<char*> (wrongMagic.getData())[0] ^= 1;
    const std::string self = "<!DOCTYPE r [<!ENTITY x \"&x;\">]><r a=\"&x;\"/>";
    // Every entity is the previous one twice, so a1 is "haha" and a39 would expand to 2^40
    // characters. The parser must give up long before that.
    std::string laughs = "<!DOCTYPE r [<!ENTITY a0 \"ha\">";
    for (int i = 1; i < 40; ++i)
        laughs += "<!ENTITY a" + std::to_string (i) + " \"&a" + std::to_string (i - 1) + ";&a" + std::to_string (i - 1) + ";\">";
    laughs += "]><FullState currentProgram=\"&a39;\"/>";

    struct Case
    {
        const char* label;
        juce::MemoryBlock block;
    };
    // In the unclosed deep row, the first 600000 characters of nested (200000) are exactly its
    // opening tags, 200000 times three characters, and they replace the filler completely.
    const Case cases[] {
        { "empty", {} },
        { "8 bytes", juce::MemoryBlock (wrap (valid).getData(), 8) },
        { "wrong magic", wrongMagic },
        { "length 0", wrap (valid, 0) },
        { "negative length", wrap (valid, -5) },
        { "not XML", wrap ("this is not XML at all") },
        { "unclosed root", wrap ("<FullState currentProgram=\"3\"><Params>") },
        { "self-referencing entity", wrap (self) },
        { "exponential entities", wrap (laughs) },
        { "nested 300 deep", wrap ("<FullState currentProgram=\"3\">" + nested (300) + "</FullState>") },
        { "nested 200000 deep", wrap ("<FullState currentProgram=\"3\">" + nested (200000) + "</FullState>") },
        { "unclosed 200000 deep", wrap ("<FullState currentProgram=\"3\">" + std::string (600000, '<').replace (0, 600000, nested (200000).substr (0, 600000))) },
        { "instruction then text", wrap ("<FullState currentProgram=\"3\"><?pi?>x</FullState>") },
        { "reference cut short", wrap ("<FullState currentProgram=\"&#x") },
        { "lone UTF-8 lead byte", wrap ("<FullState currentProgram=\"3\" n=\"\xF0\"/>") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        PluginProcessor processor;
        loadState (processor, loadFixture (twoUserPresetsFixture));
        processor.setCurrentProgram (2);
        // Taken after program 2 is selected, so the state differs from a new processor's and
        // falling back to defaults would fail the comparison.
        const auto before = observableState (processor);

        loadState (processor, c.block);

        EXPECT_EQ (observableState (processor), before);
    }
}

// Counterpart to the rejected blocks: 200 levels must load where 300 must not, so a nesting limit
// has to lie between them. The balanced elements also leave Params a direct child of the root, and
// the preset name is 1048576 characters long.
TEST (ProcessorState, GenerousNestingAndLargeDataStillLoad)
{
    PluginProcessor processor;
    loadState (processor, wrap ("<FullState currentProgram=\"4\">" + nested (200) + paramsXml ({ { "thr", "-2" } })
                                + "<Presets><Params name=\"" + std::string (1 << 20, 'n') + "\"/></Presets></FullState>"));
    EXPECT_EQ (processor.getCurrentProgram(), 4);
    EXPECT_FLOAT_EQ (value (processor, ParamIds::threshold), -2.0f);
    EXPECT_EQ (processor.getProgramName (6).length(), 1 << 20);
}

TEST (ProcessorState, ThousandsOfUserPresetsLoadAndSelect)
{
    constexpr int numPresets = 5000;
    std::string xml = "<FullState><Presets>";
    // The remainder keeps amounts within 0 to 100 and gives neighbouring presets different ones.
    // Preset 4321 gets 79, with 78 and 80 beside it, so an index that is off by one shows up.
    for (int i = 0; i < numPresets; ++i)
        xml += paramsXml ({ { "amt", std::to_string (i % 101) } }, " name=\"P" + std::to_string (i) + "\"");
    PluginProcessor processor;
    loadState (processor, wrap (xml + "</Presets></FullState>"));

    EXPECT_EQ (processor.getNumPrograms(), 6 + numPresets);
    processor.setCurrentProgram (6 + 4321);
    EXPECT_FLOAT_EQ (value (processor, ParamIds::amount), static_cast<float> (4321 % 101));
    EXPECT_EQ (processor.getProgramName (6 + numPresets - 1), "P4999");
}

} // namespace
} // namespace vel
