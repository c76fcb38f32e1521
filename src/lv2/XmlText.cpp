/*
 * Turns a tree of XmlNode into XML text and back. Writing is a recursive append to one string.
 * Reading is done by Reader, which holds a view of the unread text and takes pieces off its front:
 * document skips what precedes the root, then element and content call each other for nested
 * elements. A false or unterminated result passes straight up through the callers, so parse gives
 * either a whole tree or nothing.
 */
#include "lv2/XmlText.h"

#include <cstdint>

#include "lv2/NumberText.h"

namespace vel
{
namespace
{
constexpr std::string_view declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

void appendEscaped (std::string& out, std::string_view value)
{
    for (const char c : value)
    {
        switch (c)
        {
            case '&': out += "&amp;"; break;
            case '"': out += "&quot;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default:
                // Control characters become decimal references, because XML readers turn a raw tab
                // or line break in an attribute into a space. The cast to unsigned keeps UTF-8
                // bytes from 0x80 up out of this branch where char is signed.
                if (static_cast<unsigned char> (c) < 0x20)
                    out += "&#" + NumberText::fromInt (static_cast<unsigned char> (c)) + ";";
                else
                    out += c;
        }
    }
}

// Only attribute values are escaped. Element and attribute names go out as they are, so they must
// already be valid XML names.
void appendElement (std::string& out, const XmlNode& node)
{
    out += '<';
    out += node.name;
    for (const auto& [key, value] : node.attributes)
    {
        out += ' ';
        out += key;
        out += "=\"";
        appendEscaped (out, value);
        out += '"';
    }
    if (node.children.empty())
    {
        out += "/>";
        return;
    }
    out += '>';
    for (const auto& child : node.children)
        appendElement (out, child);
    out += "</";
    out += node.name;
    out += '>';
}

// Spreads the code point over one to four bytes, six bits in each continuation byte. For example
// 0xe9 takes two: 0xc0 | 3 gives 0xc3 and 0x80 | 0x29 gives 0xa9.
void appendUtf8 (std::string& out, uint32_t codePoint)
{
    if (codePoint < 0x80)
        out += static_cast<char> (codePoint);
    else if (codePoint < 0x800)
    {
        out += static_cast<char> (0xc0 | (codePoint >> 6));
        out += static_cast<char> (0x80 | (codePoint & 0x3f));
    }
    else if (codePoint < 0x10000)
    {
        out += static_cast<char> (0xe0 | (codePoint >> 12));
        out += static_cast<char> (0x80 | ((codePoint >> 6) & 0x3f));
        out += static_cast<char> (0x80 | (codePoint & 0x3f));
    }
    else
    {
        out += static_cast<char> (0xf0 | (codePoint >> 18));
        out += static_cast<char> (0x80 | ((codePoint >> 12) & 0x3f));
        out += static_cast<char> (0x80 | ((codePoint >> 6) & 0x3f));
        out += static_cast<char> (0x80 | (codePoint & 0x3f));
    }
}

bool isSpace (char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Wider than XML's own rule for names: it excludes just the characters that end a name or belong
// to markup, so the bytes of UTF-8 names pass.
bool isNameChar (char c) noexcept
{
    return ! isSpace (c) && c != '<' && c != '>' && c != '/' && c != '=' && c != '"' && c != '\'' && c != '&'
           && c != '\0';
}

/** A recursive-descent reader over the text; every failure ends the parse. */
class Reader
{
public:
    explicit Reader (std::string_view source) : text (source) {}

    std::optional<XmlNode> document()
    {
        // The mark has to go first, since it is neither a space nor markup and element would
        // refuse it.
        constexpr std::string_view byteOrderMark = "\xef\xbb\xbf";
        if (text.substr (0, byteOrderMark.size()) == byteOrderMark)
            text.remove_prefix (byteOrderMark.size());
        if (! skipMisc())
            return std::nullopt;
        XmlNode root;
        if (! element (root, 1))
            return std::nullopt;
        return root;
    }

private:
    bool startsWith (std::string_view prefix) const noexcept { return text.substr (0, prefix.size()) == prefix; }

    void skipSpaces() noexcept
    {
        while (! text.empty() && isSpace (text.front()))
            text.remove_prefix (1);
    }

    // Moves to just behind the terminator; when there is none, the text stays where it was.
    bool skipPast (std::string_view terminator) noexcept
    {
        const auto end = text.find (terminator);
        if (end == std::string_view::npos)
            return false;
        text.remove_prefix (end + terminator.size());
        return true;
    }

    enum class Markup
    {
        none,
        skipped,
        unterminated
    };

    /** Skips one comment, processing instruction, CDATA section or
        declaration at the start of the text: none of them carries anything
        in the state. */
    Markup skipMarkup() noexcept
    {
        // The order matters: the bare declaration opening is also the start of a comment and of a
        // CDATA section, so it comes last. Tried first, it would end a comment at the first
        // closing angle bracket inside it.
        static constexpr std::pair<std::string_view, std::string_view> markups[] = {
            { "<!--", "-->" }, { "<![CDATA[", "]]>" }, { "<?", "?>" }, { "<!", ">" }
        };
        for (const auto& [opening, closing] : markups)
            if (startsWith (opening))
                return skipPast (closing) ? Markup::skipped : Markup::unterminated;
        return Markup::none;
    }

    /** Declarations, processing instructions, comments and a document type before the root. */
    bool skipMisc() noexcept
    {
        for (;;)
        {
            skipSpaces();
            const auto markup = skipMarkup();
            // Success means that something other than skippable markup comes next; it may still be
            // no element, which element checks itself.
            if (markup != Markup::skipped)
                return markup == Markup::none;
        }
    }

    bool name (std::string& out)
    {
        size_t length = 0;
        while (length < text.size() && isNameChar (text[length]))
            ++length;
        if (length == 0)
            return false;
        out.assign (text.substr (0, length));
        text.remove_prefix (length);
        return true;
    }

    // Reads one element from its opening bracket to the end of its closing tag, or to the end of
    // an empty-element tag, and leaves the text just behind it.
    bool element (XmlNode& node, int depth)
    {
        // The root has depth 1, so 64 nested levels are read and the 65th fails. The limit also
        // bounds the recursion between element and content, and so the stack that deeply nested
        // input can use.
        if (depth > XmlText::maxDepth || ! startsWith ("<"))
            return false;
        text.remove_prefix (1);
        if (! name (node.name))
            return false;
        if (! attributes (node))
            return false;
        if (startsWith ("/>"))
        {
            text.remove_prefix (2);
            return true;
        }
        if (! startsWith (">"))
            return false;
        text.remove_prefix (1);
        return content (node, depth);
    }

    // Stops in front of the tag's end without taking it, because element still has to tell an
    // empty element from one with content.
    bool attributes (XmlNode& node)
    {
        for (;;)
        {
            skipSpaces();
            // Must come before the look at front(), which is undefined on an empty view.
            if (text.empty())
                return false;
            if (text.front() == '>' || startsWith ("/>"))
                return true;
            std::string key;
            if (! name (key))
                return false;
            skipSpaces();
            if (! startsWith ("="))
                return false;
            text.remove_prefix (1);
            skipSpaces();
            std::string value;
            if (! quoted (value))
                return false;
            node.attributes.emplace_back (std::move (key), std::move (value));
        }
    }

    bool quoted (std::string& out)
    {
        if (text.empty() || (text.front() != '"' && text.front() != '\''))
            return false;
        const char quote = text.front();
        text.remove_prefix (1);
        // Looks for the same quote character that opened the value, so the other kind may stand
        // inside it.
        const auto end = text.find (quote);
        if (end == std::string_view::npos)
            return false;
        // raw views the source characters, not the member, so it stays valid when the text moves
        // on in the next line.
        const auto raw = text.substr (0, end);
        text.remove_prefix (end + 1);
        return decode (raw, out);
    }

    // Copies the plain run up to each ampersand, then hands what lies between the ampersand and
    // its semicolon to entity. Without a further ampersand the search gives npos, substr takes the
    // whole rest and decoding is done. An ampersand with no semicolon after it fails.
    static bool decode (std::string_view raw, std::string& out)
    {
        while (! raw.empty())
        {
            const auto amp = raw.find ('&');
            out.append (raw.substr (0, amp));
            if (amp == std::string_view::npos)
                return true;
            raw.remove_prefix (amp);
            const auto semicolon = raw.find (';');
            if (semicolon == std::string_view::npos)
                return false;
            if (! entity (raw.substr (1, semicolon - 1), out))
                return false;
            raw.remove_prefix (semicolon + 1);
        }
        return true;
    }

    static bool entity (std::string_view entityName, std::string& out)
    {
        static constexpr std::pair<std::string_view, char> named[] = {
            { "amp", '&' }, { "lt", '<' }, { "gt", '>' }, { "quot", '"' }, { "apos", '\'' }
        };
        for (const auto& [known, character] : named)
            if (entityName == known)
            {
                out += character;
                return true;
            }
        // The size check guards the read of entityName[1] below. Names other than the five above
        // are refused, as entities from a document type are not read.
        if (entityName.size() < 2 || entityName.front() != '#')
            return false;

        const bool hex = entityName[1] == 'x' || entityName[1] == 'X';
        const auto digits = entityName.substr (hex ? 2 : 1);
        // Eight digits at most keep the sum within 32 bits: the largest hexadecimal value is
        // 0xffffffff, the largest decimal one 99999999. The range check after the loop therefore
        // never sees a wrapped number.
        if (digits.empty() || digits.size() > 8)
            return false;
        uint32_t codePoint = 0;
        for (const char c : digits)
        {
            uint32_t digit = 0;
            if (c >= '0' && c <= '9')
                digit = static_cast<uint32_t> (c - '0');
            else if (hex && c >= 'a' && c <= 'f')
                digit = static_cast<uint32_t> (c - 'a' + 10);
            else if (hex && c >= 'A' && c <= 'F')
                digit = static_cast<uint32_t> (c - 'A' + 10);
            else
                return false;
            // For the digits 41 after an x this gives 4, then 4 * 16 + 1 = 65, the letter A.
            codePoint = codePoint * (hex ? 16u : 10u) + digit;
        }
        if (codePoint == 0 || codePoint > 0x10ffff)
            return false;
        appendUtf8 (out, codePoint);
        return true;
    }

    // Reads children until the end tag that closes this node. Running out of text first is a
    // failure, as the element was never closed.
    bool content (XmlNode& node, int depth)
    {
        for (;;)
        {
            const auto tag = text.find ('<');
            if (tag == std::string_view::npos)
                return false;
            text.remove_prefix (tag); // character data carries nothing in the state
            if (startsWith ("</"))
                return endTag (node.name);
            const auto markup = skipMarkup();
            if (markup == Markup::unterminated)
                return false;
            if (markup == Markup::skipped)
                continue;
            // The child is built in place. The reference from back() stays valid during the
            // recursion, because that call adds to the child's own lists and not to this one.
            node.children.emplace_back();
            if (! element (node.children.back(), depth + 1))
                return false;
        }
    }

    // The caller has already seen the two characters that open an end tag, so they are dropped
    // unchecked.
    bool endTag (const std::string& expected)
    {
        text.remove_prefix (2);
        std::string closing;
        if (! name (closing) || closing != expected)
            return false;
        skipSpaces();
        if (! startsWith (">"))
            return false;
        text.remove_prefix (1);
        return true;
    }

    // The part not read yet. It does not own its characters, but names and values are copied into
    // the nodes, so the finished tree does not depend on the source.
    std::string_view text;
};
} // namespace

std::string XmlText::write (const XmlNode& root)
{
    std::string out (declaration);
    // On reading, skipMisc passes over this space.
    out += ' ';
    appendElement (out, root);
    return out;
}

std::optional<XmlNode> XmlText::parse (std::string_view text)
{
    return Reader (text).document();
}

} // namespace vel
