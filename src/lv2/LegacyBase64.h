#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace vel
{

/** The framework's own base64 text ("<byte count>.<6-bit digits>", least
    significant bits first, digits ".A-Za-z0-9+"), in which version 1.0's
    LV2 kept its state. Decoding only: nothing is written in it any more. */
class LegacyBase64
{
public:
    /** Nothing without the count and its dot, or for a count that is not
        positive or beyond maxBytes. Characters outside the alphabet
        (line breaks, say) are skipped. */
    static std::optional<std::vector<uint8_t>> decode (std::string_view text);

    static constexpr int maxBytes = 16 * 1024 * 1024;
};

} // namespace vel
