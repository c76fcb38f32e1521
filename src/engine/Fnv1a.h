#pragma once

#include <cstdint>
#include <string_view>

namespace vel
{

/** 64-bit FNV-1a: a quick checksum and fingerprint, not a cryptographic hash. */
constexpr uint64_t fnv1a64 (std::string_view bytes, uint64_t hash = 0xcbf29ce484222325ull) noexcept
{
    for (const char c : bytes)
    {
        hash ^= static_cast<unsigned char> (c);
        hash *= 0x100000001b3ull;
    }
    return hash;
}

} // namespace vel
