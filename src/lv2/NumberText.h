#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vel
{

/** Numbers as text, the same in every locale (a host process may run with a
    decimal comma): the Turtle files and the saved state must read the same
    everywhere. */
class NumberText
{
public:
    /** The shortest text that reads back as the same float ("0.1", "-24", "8192"). */
    static std::string fromFloat (float value);

    static std::string fromInt (long long value);

    /** A number at the start of the text after any spaces, as the framework's
        own reading of an attribute does ("12.5dB" gives 12.5); nothing when
        the text does not begin with one. Beyond the double range: infinity. */
    static std::optional<double> leadingNumber (std::string_view text) noexcept;

    /** An integer at the start of the text after any spaces, clamped to the
        int range; 0 when the text does not begin with one. */
    static int leadingInt (std::string_view text) noexcept;
};

} // namespace vel
