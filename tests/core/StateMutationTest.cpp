/*
 * Damages a valid saved state in random ways and loads the results into one long-lived processor.
 * For each mutant, the parser is asked separately whether the bytes are readable, and that answer
 * decides which checks apply: a rejected block must leave the saved state identical, and after
 * either outcome the parameters must be finite and in range. User presets are then selected and,
 * now and then, audio is processed, so values that arrived through a mutant are really used.
 * Because the processor is kept between cases, the effects of accepted mutants pile up until the
 * next reset.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "effect/ParameterIds.h"
#include "core/StateTestSupport.h"

namespace vel
{
namespace
{
using namespace vel::test;

// With these numbers a run has 80 resets and 160 audio blocks.
constexpr int numCases = 4000;
constexpr int resetEvery = 50;   // back to the fixture, so mutants start from rich state
constexpr int processEvery = 25; // an audio block now and then, at whatever values were loaded
// Used both for preparing the processor and for the blocks it is given, so the two sizes agree.
constexpr int blockSize = 256;

/** Fragments that steer mutants towards the parser's corners. */
const char* const fragments[] {
    "<", ">", "/>", "</Params>", "<Params>", "<Presets>", "</Presets>", "<PARAM id=\"thr\" value=\"nan\"/>",
    "<PARAM id=\"gain\" value=\"1e999\"/>", "\"", "&", "&#x", "&#0;", "&amp;", "<?x?>", "<!--", "-->", "<![CDATA[",
    "<!DOCTYPE a [<!ENTITY e \"&e;\">]>", "\xF0", "\xC3\xA9", "\x00", "currentProgram=\"-2147483648\"",
    "<Params name=\"n\"><PARAM id=\"mode\" value=\"inf\"/></Params>", "base64:value=\"AAAA\"", "<?x?>y", "><?x?>y<",
};

// Draws all its choices from one seeded generator, so adding or removing a draw changes every
// mutant after it.
class Mutator
{
public:
    explicit Mutator (std::uint32_t seed) : random (seed) {}

    // Works on its own copy, so the caller's seed text stays intact. One to three edits are
    // applied in turn, each to the result of the one before.
    std::string mutate (std::string bytes)
    {
        const int numEdits = 1 + below (3);
        for (int e = 0; e < numEdits; ++e)
            edit (bytes);
        // Half the mutants state their true length, as a careless writer would.
        if (below (2) == 0 && bytes.size() > 8)
            setStatedLength (bytes, static_cast<std::uint32_t> (bytes.size() - 8));
        return bytes;
    }

private:
    std::mt19937 random;

    // An empty range gives 0, which avoids a division by zero when an earlier edit has left no
    // bytes.
    int below (std::size_t n) { return n == 0 ? 0 : static_cast<int> (random() % n); }
    // Includes the end of the string, where inserting, erasing and taking a substring are all
    // still valid.
    std::size_t position (const std::string& s) { return static_cast<std::size_t> (below (s.size() + 1)); }

    // Writes the length into bytes 4 to 7, lowest byte first: 500 becomes F4 01 00 00. The caller
    // must make sure that there are at least eight bytes.
    static void setStatedLength (std::string& s, std::uint32_t length)
    {
        for (std::size_t b = 0; b < 4; ++b)
            s[4 + b] = static_cast<char> ((length >> (8 * b)) & 0xFF);
    }

    /** Replaces one stored value by a hostile or unusual number. */
    void replaceValue (std::string& s)
    {
        static const char* const numbers[] { "nan", "inf", "-inf", "1e999", "-1e300", "7", "-0", "abc", "", "0x10", "1e-45" };
        // The search starts at a random position so that different values get hit; if none follows
        // it, this edit does nothing.
        const auto at = s.find ("value=\"", position (s));
        if (at == std::string::npos)
            return;
        // Skips the seven characters of the search text, up to the first character of the value.
        const auto start = at + 7;
        const auto end = s.find ('"', start);
        if (end != std::string::npos)
            s.replace (start, end - start, numbers[below (std::size (numbers))]);
    }

    /** Unclosed elements, from harmless to deep enough to exhaust a stack
        if the parser were reached. */
    static std::string nesting (int depth)
    {
        std::string text;
        for (int i = 0; i < depth; ++i)
            text += "<a>";
        return text;
    }

    void edit (std::string& s)
    {
        // Ten equally likely draws. Value replacement owns two of them, so it happens twice as
        // often as any other edit.
        switch (below (10))
        {
            case 0: s.resize (position (s)); break;
            case 1:
                for (int i = 0, n = 1 + below (8); i < n && ! s.empty(); ++i)
                    s[static_cast<std::size_t> (below (s.size()))] ^= static_cast<char> (1 << below (8));
                break;
            case 2:
                // An earlier edit may have cut the block short of its header.
                if (s.size() >= 8)
                    setStatedLength (s, static_cast<std::uint32_t> (random()));
                break;
            case 3: { const auto at = position (s); s.erase (at, static_cast<std::size_t> (below (64))); break; }
            // Copies up to 199 bytes to another place, which can repeat elements or attributes.
            case 4: { const auto at = position (s); s.insert (position (s), s.substr (at, static_cast<std::size_t> (below (200)))); break; }
            case 5: for (int i = 0, n = 1 + below (16); i < n; ++i) s.insert (position (s), 1, static_cast<char> (random())); break;
            case 6:
            case 7: replaceValue (s); break;
            // Between 10 and 200009 levels.
            case 8: s.insert (position (s), nesting (10 + below (200000))); break;
            default:
            {
                const std::string fragment (fragments[below (std::size(fragments))]);
                // The "\x00" fragment is an empty string once read as a C string, so it is turned
                // back into one real zero byte.
                s.insert (position (s), fragment.empty() ? std::string (1, '\0') : fragment);
                break;
            }
        }
    }
};

// A fatal assertion only leaves this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop
// the test too.
void expectParametersFiniteAndInRange (PluginProcessor& processor)
{
    for (const auto& info : ParameterTable::rows())
    {
        const float v = value (processor, info.id);
        ASSERT_TRUE (std::isfinite (v)) << info.id;
        ASSERT_GE (v, info.minimum) << info.id;
        ASSERT_LE (v, info.maximum) << info.id;
    }
}

// Needs a processor that is already prepared. Processing happens in place, so the samples checked
// at the end are the output.
void expectFiniteAudio (PluginProcessor& processor, juce::Random& noise)
{
    juce::AudioBuffer<float> block (2, blockSize);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < blockSize; ++i)
            block.setSample (ch, i, noise.nextFloat() - 0.5f);
    juce::MidiBuffer midi;
    processor.processBlock (block, midi);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < blockSize; ++i)
            ASSERT_TRUE (std::isfinite (block.getSample (ch, i)));
}

/** Thousands of damaged state blocks, the same ones on every run. Each must
    leave the processor working (finite, in-range parameters, finite audio,
    selectable programs); one that does not unwrap and parse must change
    nothing at all. */
TEST (StateMutation, DamagedBlocksLeaveTheProcessorWorking)
{
    const auto fixture = loadFixture ("two_user_presets.state");
    ASSERT_GT (fixture.getSize(), 9u);
    // The size is passed explicitly because the block contains zero bytes, which would otherwise
    // end the string early.
    const std::string seed (static_cast<const char*> (fixture.getData()), fixture.getSize());

    Mutator mutator (20261216);
    juce::Random noise (1);
    PluginProcessor processor;
    processor.prepareToPlay (48000.0, blockSize);
    int rejected = 0;

    for (int n = 0; n < numCases; ++n)
    {
        SCOPED_TRACE (n);
        if (n % resetEvery == 0)
            loadState (processor, fixture);

        const auto mutant = mutator.mutate (seed);
        // Must be taken before the mutant is loaded; it is the reference for a rejected block.
        const auto before = xmlText (saveState (processor));
        const bool parses = ProcessorState::parse (mutant.data(), static_cast<int> (mutant.size())).isValid();

        processor.setStateInformation (mutant.data(), static_cast<int> (mutant.size()));

        if (! parses)
        {
            ++rejected;
            ASSERT_EQ (xmlText (saveState (processor)), before);
        }
        ASSERT_GE (processor.getNumPrograms(), 6);
        ASSERT_NO_FATAL_FAILURE (expectParametersFiniteAndInRange (processor));

        // Tries at most three user presets, programs 6 to 8, because a mutant may hold many more.
        for (int program = 6; program < std::min (processor.getNumPrograms(), 9); ++program)
        {
            processor.setCurrentProgram (program);
            ASSERT_NO_FATAL_FAILURE (expectParametersFiniteAndInRange (processor));
        }
        if (n % processEvery == 0)
        {
            ASSERT_NO_FATAL_FAILURE (expectFiniteAudio (processor, noise));
        }
    }

    RecordProperty ("rejected", rejected);
    // Both outcomes must be well represented, or the run tests little.
    EXPECT_GT (rejected, numCases / 4);
    // For 4000 cases, the rejected count must lie above 1000 and below 3600.
    EXPECT_LT (rejected, numCases * 9 / 10);
}

} // namespace
} // namespace vel
