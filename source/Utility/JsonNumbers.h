#pragma once
#include <cstddef>
#include <optional>
#include <string_view>

namespace Utility {

// RapidJSON adds a number's negative exponent to the count of its fraction digits in int
// arithmetic, so an exponent of nine or more digits overflows (undefined behaviour) before the
// value is even judged. No number a game file holds comes near that: a text holding one is refused
// before it is parsed. Strings and comments are skipped, so their text never counts as a number.
// Returns the offset of the first such exponent.
inline std::optional<std::size_t> FindHugeExponent(std::string_view json)
{
    constexpr int kMaxExponentDigits = 8;
    const std::size_t n = json.size();
    for (std::size_t i = 0; i < n; ++i) {
        const char c = json[i];
        if (c == '"') {
            for (++i; i < n && json[i] != '"'; ++i)
                if (json[i] == '\\') ++i;
        } else if (c == '/' && i + 1 < n && json[i + 1] == '/') {
            while (i < n && json[i] != '\n') ++i;
        } else if (c == '/' && i + 1 < n && json[i + 1] == '*') {
            const std::size_t end = json.find("*/", i + 2);
            if (end == std::string_view::npos) return std::nullopt;
            i = end + 1;
        } else if ((c == 'e' || c == 'E') && i > 0 && ((json[i - 1] >= '0' && json[i - 1] <= '9') || json[i - 1] == '.')) {
            std::size_t j = i + 1;
            if (j < n && (json[j] == '-' || json[j] == '+')) ++j;
            int digits = 0;
            while (j < n && json[j] >= '0' && json[j] <= '9') ++j, ++digits;
            if (digits > kMaxExponentDigits) return i;
            i = j - 1;
        }
    }
    return std::nullopt;
}

} // namespace Utility
