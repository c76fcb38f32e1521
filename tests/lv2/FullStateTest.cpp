/*
 * Checks the plug-in's saved state layer by layer: the binary wrapping around the text, the XML
 * writer and parser, the state read from that XML, and the older base64 form that decodes to the
 * same wrapping. Most state tests build a small XML document, wrap it and read it through
 * FullState, while others start from fixture files or write a state and read it back. Refused
 * input shows up as an empty optional, so each layer is tested for what it rejects as well as for
 * what it returns.
 */
#include <gtest/gtest.h>

#include <string>

#include "lv2/FullState.h"
#include "lv2/LegacyBase64.h"
#include "lv2/StateBlob.h"
#include "lv2/XmlText.h"
#include "lv2/Lv2TestHost.h"

namespace vel
{
namespace
{
std::string fileText (const std::string& path)
{
    const auto bytes = test::fileBytes (path);
    return { bytes.begin(), bytes.end() };
}

std::vector<uint8_t> wrapped (const std::string& xml)
{
    return StateBlob::wrap (xml);
}

std::optional<FullState> read (const std::vector<uint8_t>& blob)
{
    return FullState::fromBlob (blob.data(), blob.size());
}

// The state must have parameters, since the pointer is followed unchecked; tests assert that the
// state was read first.
float valueOf (const FullState& state, ParameterTable::Index index)
{
    return FullState::completeValuesIn (*state.parameters)[index];
}

TEST (StateBlob, RefusesWhatIsNotAWrapping)
{
    const auto good = wrapped ("<A/>");
    // Works on a copy, so each case differs from the good blob in one byte only.
    const auto withByte = [&good] (size_t index, uint8_t value) {
        auto bytes = good;
        bytes.at (index) = value;
        return bytes;
    };
    const auto wrongMagic = withByte (0, 0x57);
    // The length is stored low byte first in bytes 4 to 7. For this short text the upper three are
    // already 0, so clearing byte 4 makes it 0.
    const auto zeroLength = withByte (4, 0);
    // Byte 7 is the highest of the length, so 0x80 sets its sign bit.
    const auto negativeLength = withByte (7, 0x80);

    const std::pair<const char*, std::vector<uint8_t>> refused[] = {
        { "empty", {} },
        { "eight bytes", std::vector<uint8_t> (good.begin(), good.begin() + 8) },
        { "wrong magic number", wrongMagic },
        { "length 0", zeroLength },
        { "negative length", negativeLength },
    };
    for (const auto& [name, bytes] : refused)
        EXPECT_FALSE (StateBlob::unwrap (bytes.data(), bytes.size())) << name;
    EXPECT_EQ (StateBlob::unwrap (good.data(), good.size()), "<A/>");
}

TEST (StateBlob, TextEndsAtTheStatedLengthTheDataOrAZeroByte)
{
    auto blob = wrapped ("<A/><B/>");
    // The blob is 8 bytes of header, 8 of text and one more at the end, 17 in all. Taking off 5
    // leaves 12, the header and the first four characters, though the stated length still covers
    // the whole text.
    EXPECT_EQ (StateBlob::unwrap (blob.data(), blob.size() - 5), "<A/>") << "cut by the end of the data";
    // Overwrites the opening bracket of the second element, the fifth character of the text.
    blob[8 + 4] = 0;
    EXPECT_EQ (StateBlob::unwrap (blob.data(), blob.size()), "<A/>") << "cut by a zero byte";
    // The zero byte from the previous step is still there, but a length of 2 ends the text before
    // it.
    blob[4] = 2;
    EXPECT_EQ (StateBlob::unwrap (blob.data(), blob.size()), "<A") << "cut by the stated length";
}

TEST (XmlText, WritesOneLineAfterTheDeclarationAndReadsItBack)
{
    XmlNode root { "FullState", { { "currentProgram", "7" } }, {} };
    // The name holds every kind of character that is awkward in an attribute: markup signs,
    // quotes, a line break and a non-ASCII letter. The line break must be written as a reference,
    // or the text would not stay on one line.
    root.children.push_back ({ "Presets", {}, { XmlNode { "Params", { { "name", "Tom & \"Jerry\" <1>\n\u00e9" } }, {} } } });
    const auto text = XmlText::write (root);
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test.
    EXPECT_EQ (text.rfind ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <FullState currentProgram=\"7\">", 0), 0u) << text;
    EXPECT_EQ (text.find ('\n'), std::string::npos);

    const auto back = XmlText::parse (text);
    ASSERT_TRUE (back);
    EXPECT_EQ (back->name, "FullState");
    EXPECT_EQ (*back->children[0].children[0].attribute ("name"), "Tom & \"Jerry\" <1>\n\u00e9");
}

TEST (XmlText, ReadsWellFormedDocumentsAndRefusesTheRest)
{
    // The long accepted case puts a byte order mark, declaration, comment, DOCTYPE, both quote
    // styles, spaces around the equals sign and CDATA into one document. Among the refused ones,
    // character 0 and anything above 0x10FFFF are not valid XML characters.
    const std::pair<const char*, bool> documents[] = {
        { "<A/>", true },
        { "\xef\xbb\xbf<?xml version='1.0'?>\n<!-- c --><!DOCTYPE A><A x='1' y = \"2\">text<B/><![CDATA[<]]><!--x--></A>", true },
        { "<A x=\"&#65;&#x42;&lt;\"/>", true },
        { "", false },
        { "text only", false },
        { "<A>", false },
        { "<A></B>", false },
        { "<A x=1/>", false },
        { "<A x=\"1/>", false },
        { "<A x=\"&bogus;\"/>", false },
        { "<A x=\"&#0;\"/>", false },
        { "<A x=\"&#x110000;\"/>", false },
        { "<!-- unterminated <A/>", false },
        { "</A>", false },
    };
    for (const auto& [text, wellFormed] : documents)
        EXPECT_EQ (XmlText::parse (text).has_value(), wellFormed) << text;

    std::string deep;
    for (int i = 0; i <= XmlText::maxDepth; ++i)
        deep += "<A>";
    EXPECT_FALSE (XmlText::parse (deep + "<A/>")) << "nesting deeper than the limit";
}

TEST (XmlText, EveryTruncationOfAStateIsRefusedSafely)
{
    // The string with the file's bytes is a temporary that dies with this statement, so the text
    // is copied out here.
    const auto text = std::string (*StateBlob::unwrap (
        fileText (VELTRANE_FIXTURES_DIR "/two_user_presets.state").data(), 2000));
    ASSERT_TRUE (XmlText::parse (text));
    // The longest prefix tried lacks three characters. A document that ends in a line break is
    // still well formed without it, so the shortest cuts prove nothing.
    for (size_t length = 0; length + 2 < text.size(); ++length)
        EXPECT_FALSE (XmlText::parse (text.substr (0, length))) << length;
}

TEST (FullState, ReadsTheFrameworksSavedState)
{
    const auto bytes = fileText (VELTRANE_FIXTURES_DIR "/two_user_presets.state");
    const auto state = FullState::fromBlob (bytes.data(), bytes.size());
    ASSERT_TRUE (state);
    EXPECT_EQ (state->currentProgram, 7);
    ASSERT_TRUE (state->parameters && state->userPresets);
    // The expected values here, such as -12 and 6.5, are exact in binary, so comparing floats for
    // equality is sound.
    EXPECT_EQ (valueOf (*state, ParameterTable::threshold), -12.0f);
    EXPECT_EQ (valueOf (*state, ParameterTable::fftSize), 2.0f);
    ASSERT_EQ (state->userPresets->children.size(), 2u);
    const auto& warmVocal = state->userPresets->children[0];
    EXPECT_EQ (*warmVocal.attribute ("name"), "Warm Vocal");
    EXPECT_EQ (FullState::completeValuesIn (warmVocal)[ParameterTable::attack], 6.5f);
}

TEST (FullState, WritesWhatItReads)
{
    ParameterValues values;
    values[ParameterTable::threshold] = -20.5f;
    values[ParameterTable::outputGain] = 1.5f;
    FullState state;
    state.currentProgram = 42;
    state.parameters = FullState::parameterTree (values);
    // A user preset has the same form as the current parameters, plus a name attribute.
    auto preset = FullState::parameterTree (ParameterValues());
    preset.setAttribute ("name", "Mine");
    state.userPresets = XmlNode { "Presets", {}, { preset } };

    const auto back = read (state.toBlob());
    ASSERT_TRUE (back);
    EXPECT_EQ (back->currentProgram, 42);
    // Compares the whole set, so parameters left at their defaults must survive the round trip as
    // well.
    EXPECT_EQ (FullState::completeValuesIn (*back->parameters).values, values.values);
    EXPECT_EQ (*back->userPresets->children[0].attribute ("name"), "Mine");
}

TEST (FullState, StoredValuesAreTakenAsTheParametersTakeThem)
{
    struct Case
    {
        const char* stored;
        float expected;
    };
    // Threshold: -36..0 in steps of 0.1, default -18.
    const Case cases[] = {
        { "-24.5", -24.5f }, { " -24.53", -24.5f }, { "+3", 0.0f }, { "-100", -36.0f },  { "nan", -18.0f },
        { "inf", -18.0f },   { "-1e300", -36.0f },  { "1e300", 0.0f }, { "12dB", 0.0f }, { "abc", 0.0f },
    };
    for (const auto& c : cases)
    {
        const auto state = read (wrapped (std::string ("<R><Params><PARAM id=\"thr\" value=\"") + c.stored + "\"/></Params></R>"));
        ASSERT_TRUE (state) << c.stored;
        EXPECT_EQ (valueOf (*state, ParameterTable::threshold), c.expected) << c.stored;
        EXPECT_EQ (valueOf (*state, ParameterTable::amount), 60.0f) << "a missing parameter takes its default";
    }
}

TEST (FullState, ProgramNumberAndChildrenAsTheFrameworkReadsThem)
{
    // A missing or non-numeric attribute gives 0, and a number too large for an int stops at
    // 2147483647.
    const std::pair<const char*, int> programs[] = {
        { "", 0 }, { "currentProgram=\"42\"", 42 }, { "currentProgram=\"-3\"", -3 },
        { "currentProgram=\"99999999999\"", 2147483647 }, { "currentProgram=\"x\"", 0 } };
    for (const auto& [attribute, expected] : programs)
    {
        // The root is called Other here and R elsewhere: its name does not matter for reading.
        const auto state = read (wrapped (std::string ("<Other ") + attribute + "/>"));
        ASSERT_TRUE (state) << attribute;
        EXPECT_EQ (state->currentProgram, expected) << attribute;
        EXPECT_FALSE (state->parameters || state->userPresets);
    }
    const auto last = read (wrapped ("<R><Params><PARAM id=\"thr\" value=\"-1\"/></Params>"
                                     "<Params><PARAM id=\"thr\" value=\"-2\"/></Params><Presets/></R>"));
    ASSERT_TRUE (last);
    EXPECT_EQ (valueOf (*last, ParameterTable::threshold), -2.0f) << "the last Params wins";
    // An empty Presets element still counts as present, unlike a missing one.
    EXPECT_TRUE (last->userPresets);
}

TEST (LegacyBase64, DecodesTheStateThatVersion10Saved)
{
    const auto ttl = fileText (VELTRANE_FIXTURES_DIR "/lv2-1.0-state/state.ttl");
    // The saved text is the quoted literal after the StateString property.
    const std::string property = "StateString> \"";
    const auto start = ttl.find (property);
    ASSERT_NE (start, std::string::npos);
    // The property string includes the opening quote, so this is the first character of the
    // encoded text.
    const auto textStart = start + property.size();
    const auto textEnd = ttl.find ('"', textStart);
    ASSERT_NE (textEnd, std::string::npos);
    ASSERT_GT (textEnd, textStart);
    const auto blob = LegacyBase64::decode (ttl.substr (textStart, textEnd - textStart));
    ASSERT_TRUE (blob);
    const auto state = read (*blob);
    ASSERT_TRUE (state);
    EXPECT_EQ (state->currentProgram, 7);
    EXPECT_EQ (valueOf (*state, ParameterTable::threshold), -20.5f);
    EXPECT_EQ (valueOf (*state, ParameterTable::fftSize), 0.0f);
    EXPECT_EQ (state->userPresets->children.size(), 2u);
}

TEST (LegacyBase64, RefusesTextWithoutAUsableCount)
{
    // The text is a byte count, a dot and then the digits. These lack the dot or the count, or
    // have a count that is zero, negative or far beyond what the digits could fill.
    for (const char* text : { "", "ABC", ".ABC", "0.ABC", "-4.ABC", "999999999.A" })
        EXPECT_FALSE (LegacyBase64::decode (text)) << text;
    EXPECT_EQ (LegacyBase64::decode ("2.")->size(), 2u) << "missing digits leave zero bytes";
}

} // namespace
} // namespace vel
