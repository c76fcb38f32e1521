#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "lv2/XmlNode.h"

namespace vel
{

/** XML text for the saved state, without a framework: written on one line
    after the standard declaration, as the framework writes it, and read back
    from that or from any well-formed document of elements and attributes. */
class XmlText
{
public:
    static std::string write (const XmlNode& root);

    /** The document's root element; nothing when the text is not well-formed
        XML (any byte sequence is safe to give). Comments, processing
        instructions, a document type line, character data and CDATA are
        skipped; nesting deeper than maxDepth counts as not well-formed. */
    static std::optional<XmlNode> parse (std::string_view text);

    static constexpr int maxDepth = 64;
};

} // namespace vel
