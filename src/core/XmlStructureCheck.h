#pragma once

#include <cstddef>

namespace vel
{

/** Decides, without recursion, whether a state text may be handed to the
    framework's XML parser. That parser recurses once per nesting level,
    expands entities from a document type definition without limit, and walks
    past the end of its text on some malformed UTF-8 and character references.
    Accepted is a strict subset of XML that the parser reads exactly as this
    scan does: valid UTF-8, comments, processing instructions, CDATA, elements
    with ASCII names and quoted attributes, the five named entities and
    numeric character references, nested no deeper than maxDepth, with no
    more than maxItems elements and attributes. Markup after the root
    element is never read by the parser and is not checked. */
class XmlStructureCheck
{
public:
    static constexpr int maxDepth = 256;

    /** Elements plus attributes. Parsed, each costs a few hundred bytes, far
        more than its text, so this bounds the memory a small file can claim;
        a saved state needs about 50 per user preset. */
    static constexpr int maxItems = 1 << 20;

    /** text need not be zero-terminated; a zero byte ends it. */
    static bool accepts (const char* text, std::size_t length);
};

} // namespace vel
