#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vel
{

/** The binary wrapping of the saved state's XML text, as the framework's
    processors write it: little-endian magic number, text length, the UTF-8
    text, a zero byte. */
class StateBlob
{
public:
    static constexpr uint32_t magic = 0x21324356;
    static constexpr size_t headerBytes = 8;

    static std::vector<uint8_t> wrap (std::string_view xmlText);

    /** The text inside a wrapping: at most the stated length, cut at the end
        of the data or at a zero byte. Nothing for 8 bytes or fewer, a wrong
        magic number, or a stated length that is not positive. */
    static std::optional<std::string_view> unwrap (const void* data, size_t size) noexcept;
};

} // namespace vel
