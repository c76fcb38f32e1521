/*
 * Turns numbers into text and back with to_chars and from_chars, which take no notice of the
 * process's locale. Both readers drop leading spaces and one plus sign, parse as far as a number
 * goes and ignore what follows. Values out of range become a limit or zero instead of an error.
 */
#include "lv2/NumberText.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>

namespace vel
{
namespace
{
std::string_view skipSpaces (std::string_view text) noexcept
{
    while (! text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\n' || text.front() == '\r'))
        text.remove_prefix (1);
    return text;
}

// A leading '+' is allowed in attributes; from_chars does not take one.
std::string_view skipPlus (std::string_view text) noexcept
{
    if (! text.empty() && text.front() == '+')
        text.remove_prefix (1);
    return text;
}
} // namespace

std::string NumberText::fromFloat (float value)
{
    std::array<char, 32> buffer {};
    const auto result = std::to_chars (buffer.data(), buffer.data() + buffer.size(), value);
    // No terminating zero is written, so result.ptr alone marks the end of the text.
    return { buffer.data(), result.ptr };
}

std::string NumberText::fromInt (long long value)
{
    // The longest case, -9223372036854775808, takes 20 characters.
    std::array<char, 24> buffer {};
    const auto result = std::to_chars (buffer.data(), buffer.data() + buffer.size(), value);
    return { buffer.data(), result.ptr };
}

std::optional<double> NumberText::leadingNumber (std::string_view text) noexcept
{
    text = skipPlus (skipSpaces (text));
    double value = 0.0;
    const auto result = std::from_chars (text.data(), text.data() + text.size(), value);
    if (result.ec == std::errc::result_out_of_range)
    {
        // Too large or too small for a double: the sign decides, as strtod's would.
        const bool negative = ! text.empty() && text.front() == '-';
        // The same error reports both overflow and underflow, so the exponent's sign tells them
        // apart: "1e-400" gives 0, "-1e400" negative infinity.
        const bool tiny = [&] {
            const auto exponent = text.find_first_of ("eE");
            return exponent != std::string_view::npos && exponent + 1 < text.size() && text[exponent + 1] == '-';
        }();
        if (tiny)
            return negative ? -0.0 : 0.0;
        return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    }
    // "dB" ends here with nothing. The words "inf" and "nan" do parse, so a result need not be
    // finite.
    if (result.ec != std::errc())
        return std::nullopt;
    return value;
}

int NumberText::leadingInt (std::string_view text) noexcept
{
    text = skipPlus (skipSpaces (text));
    long long value = 0;
    const auto result = std::from_chars (text.data(), text.data() + text.size(), value);
    // Here the number does not even fit a long long; the checks below handle those that do.
    if (result.ec == std::errc::result_out_of_range)
        return ! text.empty() && text.front() == '-' ? std::numeric_limits<int>::min() : std::numeric_limits<int>::max();
    if (result.ec != std::errc())
        return 0;
    if (value < std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    // 3000000000 fits a long long but not an int, and becomes 2147483647; a bare cast would make
    // it negative.
    if (value > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    return static_cast<int> (value);
}

} // namespace vel
