/*
 * Scans a state text once, front to back, and reports whether it keeps to the narrow XML the
 * framework's parser may be given. The bytes are first checked as UTF-8, then a Scanner moves one
 * pointer through prolog, tags and content, with a depth counter in place of recursion. Its
 * methods share that pointer: each expects it on the character that begins its construct and
 * leaves it just behind on success. After a failure the position means nothing, so false has to be
 * passed straight up to the caller.
 */
#include "core/XmlStructureCheck.h"

#include <cstring>
#include <initializer_list>

namespace vel
{
namespace
{
constexpr unsigned maxCodePoint = 0x10FFFF;
constexpr unsigned firstSurrogate = 0xD800;
constexpr unsigned lastSurrogate = 0xDFFF;
// The highest code point is 10FFFF in hex, six digits, and 1114111 in decimal, seven digits. The
// limits also keep the sum in reference() far below unsigned overflow. Leading zeros count as
// digits.
constexpr int maxHexDigits = 6;
constexpr int maxDecimalDigits = 7;

bool isSpace (char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool isDigit (char c) noexcept { return c >= '0' && c <= '9'; }

int hexValue (char c) noexcept
{
    if (isDigit (c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

/** The characters the parser's name tokens are made of, ASCII only: a name
    followed by a non-ASCII letter would be read differently, so it is refused. */
bool isNameChar (char c) noexcept
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || isDigit (c)
           || c == '_' || c == ':' || c == '.' || c == '-';
}

/** Number of continuation bytes a lead byte announces, or -1 when it cannot
    start a sequence. */
int continuationBytes (unsigned char lead) noexcept
{
    if (lead < 0x80) return 0;
    if (lead >= 0xC0 && lead <= 0xDF) return 1;
    if (lead >= 0xE0 && lead <= 0xEF) return 2;
    if (lead >= 0xF0 && lead <= 0xF4) return 3;
    return -1;
}

bool isValidUtf8 (const char* text, const char* end) noexcept
{
    while (text < end)
    {
        const int extra = continuationBytes (static_cast<unsigned char> (*text++));
        // The lead byte is already consumed, so end - text counts what follows it. A text ending
        // in E2 82 needs two more bytes but has one, and is refused before the loop could read
        // past the end.
        if (extra < 0 || end - text < extra)
            return false;
        for (int i = 0; i < extra; ++i)
            if ((static_cast<unsigned char> (*text++) & 0xC0) != 0x80)
                return false;
    }
    return true;
}

// Holds the read position, the end and the item count for one document() call. The text is not
// copied, so it must outlive the scanner.
class Scanner
{
public:
    Scanner (const char* text, const char* textEnd) : p (text), end (textEnd) {}

    bool document()
    {
        if (! prolog())
            return false;

        // Number of elements open at this point. For <a><b/></a> it goes to 1 at <a>, stays 1 at
        // the self-closed <b/>, and falls to 0 at </a>, which ends the scan.
        int depth = 0;
        for (;;)
        {
            bool selfClosed = false;
            if (! openTag (selfClosed))
                return false;
            if (! selfClosed && ++depth > XmlStructureCheck::maxDepth)
                return false;
            // Still 0 after a tag only when the root closed itself, as in <a/>.
            if (depth == 0)
                return true;
            if (! contentUntilElementOrClose (depth))
                return false;
            if (depth == 0)
                return true; // the root is closed; the parser stops reading here
        }
    }

private:
    const char* p;
    const char* end;
    int items = 0;

    // Elements and attributes draw on the same budget. The first false ends the scan, so the
    // counter cannot run on and overflow.
    bool countItem() noexcept { return ++items <= XmlStructureCheck::maxItems; }

    bool startsWith (const char* literal) const noexcept
    {
        const auto n = std::strlen (literal);
        // The length is compared first, because the text need not be zero-terminated and memcmp
        // must not read beyond end.
        return static_cast<std::size_t> (end - p) >= n && std::memcmp (p, literal, n) == 0;
    }

    // Searches from p onwards, so callers step over the opening mark first. In "<!-->" the search
    // therefore starts at ">", and the dashes of the opening are not taken for part of the closing
    // "-->".
    bool skipPast (const char* terminator) noexcept
    {
        for (; p < end; ++p)
        {
            if (startsWith (terminator))
            {
                p += std::strlen (terminator);
                return true;
            }
        }
        return false;
    }

    void skipSpaces() noexcept
    {
        while (p < end && isSpace (*p))
            ++p;
    }

    bool at (char c) const noexcept { return p < end && *p == c; }

    bool name() noexcept
    {
        const auto start = p;
        while (p < end && isNameChar (*p))
            ++p;
        return p != start;
    }

    /** Whitespace, comments and processing instructions before the root. */
    bool prolog() noexcept
    {
        for (;;)
        {
            skipSpaces();
            if (startsWith ("<!--"))
            {
                p += 4;
                if (! skipPast ("-->"))
                    return false;
            }
            else if (startsWith ("<?"))
            {
                p += 2;
                if (! skipPast ("?>"))
                    return false;
            }
            else
            {
                // Only the '<' is checked here. A document type definition gets this far and is
                // refused in openTag(), where '!' is no name character.
                return at ('<');
            }
        }
    }

    // Expects p on '&' and accepts the five named entities or a numeric form. "&#x41;" gives 4 *
    // 16 + 1 = 65, the same as "&#65;".
    bool reference() noexcept
    {
        ++p; // '&'
        for (const char* named : { "amp;", "quot;", "apos;", "lt;", "gt;" })
        {
            if (startsWith (named))
            {
                p += std::strlen (named);
                return true;
            }
        }

        if (! at ('#'))
            return false;
        ++p;

        const bool hex = at ('x');
        if (hex)
            ++p;

        unsigned codePoint = 0;
        int digits = 0;
        for (; p < end && *p != ';'; ++p, ++digits)
        {
            const int digit = hex ? hexValue (*p) : (isDigit (*p) ? *p - '0' : -1);
            // Tested before the digit is added, so an overlong number stops here and never reaches
            // the multiplication.
            if (digit < 0 || digits >= (hex ? maxHexDigits : maxDecimalDigits))
                return false;
            codePoint = codePoint * (hex ? 16u : 10u) + static_cast<unsigned> (digit);
        }

        // Refuses a missing ';', an empty "&#;", zero, numbers above the Unicode range and
        // surrogate halves, which are not characters by themselves.
        if (! at (';') || digits == 0 || codePoint == 0 || codePoint > maxCodePoint
            || (codePoint >= firstSurrogate && codePoint <= lastSurrogate))
            return false;
        ++p;
        return true;
    }

    // Expects p on the opening quote. Only the same kind of quote ends the value, so "it's" in
    // double quotes is one value.
    bool quoted() noexcept
    {
        const char quote = *p++;
        while (p < end)
        {
            if (*p == quote)
            {
                ++p;
                return true;
            }
            if (*p == '&')
            {
                if (! reference())
                    return false;
            }
            else
            {
                ++p;
            }
        }
        return false;
    }

    bool attribute() noexcept
    {
        if (! countItem())
            return false;
        // The result can be ignored: openTag() calls this only when p is on a name character.
        name();
        skipSpaces();
        if (! at ('='))
            return false;
        ++p;
        skipSpaces();
        return (at ('"') || at ('\'')) && quoted();
    }

    bool openTag (bool& selfClosed) noexcept
    {
        ++p; // '<'
        if (! countItem() || ! name())
            return false;

        for (;;)
        {
            skipSpaces();
            if (startsWith ("/>"))
            {
                p += 2;
                selfClosed = true;
                return true;
            }
            if (at ('>'))
            {
                ++p;
                selfClosed = false;
                return true;
            }
            // Each further pass has consumed an attribute, so the loop ends. No space is required
            // between attributes: a="1"b="2" passes.
            if (p >= end || ! isNameChar (*p) || ! attribute())
                return false;
        }
    }

    /** Reads content up to the next element's '<' (returned with depth
        unchanged) or until depth falls to 0. */
    bool contentUntilElementOrClose (int& depth) noexcept
    {
        // The longer openings are tested before the bare '<', which would otherwise refuse
        // comments, CDATA and closing tags.
        while (p < end)
        {
            if (startsWith ("<!--"))
            {
                p += 4;
                if (! skipPast ("-->"))
                    return false;
            }
            else if (startsWith ("<![CDATA["))
            {
                p += 9;
                if (! skipPast ("]]>"))
                    return false;
            }
            else if (startsWith ("</"))
            {
                // The parser ends an element at the next '>' whatever lies between.
                p += 2;
                if (! skipPast (">"))
                    return false;
                if (--depth == 0)
                    return true;
            }
            else if (at ('<'))
            {
                // Processing instructions inside elements are refused: the
                // parser can loop forever on one followed by text.
                return p + 1 < end && isNameChar (p[1]);
            }
            else if (at ('&'))
            {
                if (! reference())
                    return false;
            }
            else
            {
                ++p;
            }
        }
        // The text ran out while an element was still open.
        return false;
    }
};
} // namespace

bool XmlStructureCheck::accepts (const char* text, std::size_t length)
{
    if (text == nullptr)
        return false;

    // Cuts the text at the first zero byte, so both checks below work on the same range.
    const auto* zero = static_cast<const char*> (std::memchr (text, 0, length));
    const char* end = zero != nullptr ? zero : text + length;

    // UTF-8 comes first and covers the whole range, even what follows the root. The scanner can
    // then go byte by byte, since bytes of multi-byte characters are 0x80 or above and never look
    // like markup.
    return isValidUtf8 (text, end) && Scanner (text, end).document();
}

} // namespace vel
