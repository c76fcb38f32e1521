/*
 * Packs XML text into a byte block with an eight-byte header and takes it out again. wrap copies
 * the text; unwrap checks the header and returns a view into the caller's data, which must outlive
 * it.
 */
#include "lv2/StateBlob.h"

#include <algorithm>
#include <cstring>

namespace vel
{
namespace
{
constexpr size_t lengthOffset = 4;

void appendLittleEndian (std::vector<uint8_t>& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back (static_cast<uint8_t> (value >> (8 * i)));
}

uint32_t getLittleEndian (const uint8_t* in) noexcept
{
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | in[i];
    return value;
}
} // namespace

std::vector<uint8_t> StateBlob::wrap (std::string_view xmlText)
{
    std::vector<uint8_t> blob;
    blob.reserve (headerBytes + xmlText.size() + 1);
    appendLittleEndian (blob, magic);
    // The stated length leaves out the closing zero byte.
    appendLittleEndian (blob, static_cast<uint32_t> (xmlText.size()));
    blob.insert (blob.end(), xmlText.begin(), xmlText.end());
    blob.push_back (0);
    return blob;
}

std::optional<std::string_view> StateBlob::unwrap (const void* data, size_t size) noexcept
{
    if (data == nullptr || size <= headerBytes)
        return std::nullopt;
    const auto* bytes = static_cast<const uint8_t*> (data);
    if (getLittleEndian (bytes) != magic)
        return std::nullopt;

    // Read as signed, so a stored 0x80000000 or more turns negative and is refused like zero.
    const auto statedLength = static_cast<int32_t> (getLittleEndian (bytes + lengthOffset));
    if (statedLength <= 0)
        return std::nullopt;

    const auto* text = reinterpret_cast<const char*> (bytes + headerBytes);
    // For 20 bytes of data that state a length of 100, 12 are available; a zero byte at offset 5
    // cuts the text to 5.
    const auto available = std::min (size - headerBytes, static_cast<size_t> (statedLength));
    const auto* zero = static_cast<const char*> (std::memchr (text, 0, available));
    return std::string_view (text, zero != nullptr ? static_cast<size_t> (zero - text) : available);
}

} // namespace vel
