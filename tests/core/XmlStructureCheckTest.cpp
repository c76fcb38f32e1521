/*
 * Checks which texts the structure check accepts, and that a state saved by a real processor
 * passes through a load again. A table of short documents covers the rules one at a time, with its
 * boundary rows built from the check's own limits so that they move with them. Two further tests
 * cover text containing a zero byte and a full save and load with an awkward preset name.
 */
#include <gtest/gtest.h>

#include "core/StateTestSupport.h"
#include "core/XmlStructureCheck.h"

namespace vel
{
namespace
{
using namespace vel::test;

// Repeats any tag, so a self-closing one such as "<a/>" yields siblings on one level instead of
// nesting.
std::string nestedOpen (int depth, const char* tag = "<a>")
{
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += tag;
    return text;
}

std::string nested (int depth)
{
    std::string closing;
    for (int i = 0; i < depth; ++i)
        closing += "</a>";
    return nestedOpen (depth) + closing;
}

// Passes the size explicitly, so that zero bytes inside the string reach the check.
bool accepts (const std::string& text) { return XmlStructureCheck::accepts (text.data(), text.size()); }

TEST (XmlStructureCheck, AcceptsWellFormedDocumentsAndRefusesWhatTheParserMishandles)
{
    struct Case
    {
        const char* label;
        std::string text;
        bool accepted;
    };
    // Elements and attributes both count as items. The row at the limit has the root, maxItems - 3
    // siblings, the last element and its attribute: 1 + (maxItems - 3) + 2 = maxItems. One more
    // sibling goes over it.
    const Case cases[] {
        { "declaration and root", "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <R a=\"1\" b='2'/>", true },
        { "comments, CDATA, references", "<!--c--><R a=\"&amp;&quot;&#10;&#x1F39B;\"><!-- x --><![CDATA[<<]]>t&lt;</R>", true },
        { "markup after the root is never read", "<R/><<<&", true },
        { "but it must be UTF-8", "<R/>\xFF", false },
        { "nested to the limit", nested (XmlStructureCheck::maxDepth), true },
        { "non-ASCII text", "<R n=\"\xC3\xA9\xF0\x9F\x8E\x9B\">\xE2\x82\xAC</R>", true },
        { "items up to the limit", "<R>" + nestedOpen (XmlStructureCheck::maxItems - 3, "<a/>") + "<a b=\"\"/></R>", true },
        { "one item too many", "<R>" + nestedOpen (XmlStructureCheck::maxItems - 2, "<a/>") + "<a b=\"\"/></R>", false },
        { "one level too deep", nested (XmlStructureCheck::maxDepth + 1), false },
        { "unclosed deep", nestedOpen (100000), false },
        { "document type", "<!DOCTYPE R [<!ENTITY e \"x\">]><R a=\"&e;\"/>", false },
        { "unknown entity", "<R>&e;</R>", false },
        { "entity without semicolon", "<R a=\"&amp\"/>", false },
        { "reference cut short", "<R a=\"&#x", false },
        { "reference to zero", "<R>&#0;</R>", false },
        { "reference beyond Unicode", "<R>&#x110000;</R>", false },
        { "instruction inside the root", "<R><?p?>text</R>", false },
        { "space before the name", "< R/>", false },
        { "unquoted attribute", "<R a=1/>", false },
        { "non-ASCII name", "<R\xC3\xA9/>", false },
        { "unterminated comment", "<!-- <R/>", false },
        { "lone continuation byte", "<R>\x80</R>", false },
        { "truncated sequence", "<R>\xE2\x82</R>", false },
        { "unclosed root", "<R>", false },
        { "empty", "", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (accepts (c.text), c.accepted) << c.label;
}

TEST (XmlStructureCheck, ZeroByteEndsTheText)
{
    // The explicit length of 7 keeps the zero byte and the two characters after it, which building
    // from the bare literal would drop.
    const std::string text ("<R/>\0<<", 7);
    EXPECT_TRUE (accepts (text));
    // Here the zero byte falls inside the tag, so the text ends at "<R" and the root is never
    // closed.
    EXPECT_FALSE (accepts (std::string ("<R\0/>", 5)));
}

/** Whatever the framework writes must come back: names with markup,
    quotes, control and non-ASCII characters survive a save and a load. */
TEST (XmlStructureCheck, EverythingTheProcessorWritesLoadsBack)
{
    const juce::String awkward = juce::String::fromUTF8 ("A & B <x> \"q\" 'a'\n\ttab \xC3\xBC\xF0\x9F\x8E\x9B ]]> -->");
    PluginProcessor source;
    // A user preset must exist before it can be renamed. The factory programs take 0 to 5, so this
    // one becomes program 6 and the total is 7.
    loadState (source, wrap ("<FullState><Presets><Params name=\"x\"/></Presets></FullState>"));
    source.changeProgramName (6, awkward);

    PluginProcessor target;
    loadState (target, saveState (source));

    EXPECT_EQ (target.getNumPrograms(), 7);
    EXPECT_EQ (target.getProgramName (6), awkward);
}

} // namespace
} // namespace vel
