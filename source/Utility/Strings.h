#pragma once
#include <cstddef>
#include <string_view>

namespace Utility {

// `s` without the blanks, tabs and line ends at either end: the atlas's lines and entries, the
// map's CSV fields. Views into `s`, so it must outlive the result.
inline std::string_view Trim(std::string_view s)
{
    constexpr std::string_view kBlanks = " \t\r\n";
    const std::size_t begin = s.find_first_not_of(kBlanks);
    if (begin == std::string_view::npos) return {};
    return s.substr(begin, s.find_last_not_of(kBlanks) - begin + 1);
}

} // namespace Utility
