#pragma once

#include <algorithm>
#include <string_view>

// Protocol names compared without regard to ASCII letter case: schemes, hosts, header names and
// hexadecimal ids. Other bytes compare as they are.
namespace nuvel {

constexpr char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Same length, equal bytes, ASCII letters in either case.
constexpr bool ascii_iequal(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

}  // namespace nuvel
