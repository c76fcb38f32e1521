/*
 * Decodes text made of a byte count, a dot and six-bit digits into exactly that many bytes,
 * filling each byte from its lowest bit.
 */
#include "lv2/LegacyBase64.h"

#include <cstddef>

#include "lv2/NumberText.h"

namespace vel
{
namespace
{
constexpr std::string_view alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";
constexpr int bitsPerDigit = 6;

/** Writes a digit's six bits at a bit position, least significant first;
    bits beyond the block's end are dropped. */
void setBits (std::vector<uint8_t>& bytes, size_t bitPosition, unsigned digit)
{
    // With "1.BA", B (2) sets bit 1 and A (1) sets bit 6, giving 66; A's last four bits fall past
    // the end.
    for (int bit = 0; bit < bitsPerDigit; ++bit, ++bitPosition)
    {
        const size_t byte = bitPosition / 8;
        if (byte >= bytes.size())
            return;
        const auto mask = static_cast<uint8_t> (1u << (bitPosition % 8));
        if ((digit >> bit) & 1u)
            bytes[byte] = static_cast<uint8_t> (bytes[byte] | mask);
        else
            bytes[byte] = static_cast<uint8_t> (bytes[byte] & ~mask);
    }
}
} // namespace

std::optional<std::vector<uint8_t>> LegacyBase64::decode (std::string_view text)
{
    const auto dot = text.find ('.');
    if (dot == std::string_view::npos)
        return std::nullopt;
    // The count is bounded before it sizes the allocation.
    const int count = NumberText::leadingInt (text.substr (0, dot));
    if (count <= 0 || count > maxBytes)
        return std::nullopt;

    std::vector<uint8_t> bytes (static_cast<size_t> (count), 0);
    size_t bitPosition = 0;
    // Only the first dot separates; later ones are digits of value 0. Bytes the digits don't reach
    // stay 0.
    for (const char c : text.substr (dot + 1))
    {
        if (c == '\0')
            break;
        const auto digit = alphabet.find (c);
        // Foreign characters don't advance the bit position, so a line break shifts nothing.
        if (digit == std::string_view::npos)
            continue;
        setBits (bytes, bitPosition, static_cast<unsigned> (digit));
        bitPosition += bitsPerDigit;
    }
    return bytes;
}

} // namespace vel
