#pragma once

#include <string_view>

namespace nuvel {

// Only web addresses leave the program: "https://" or "http://", byte for byte and
// case-sensitive, with nothing before them.
constexpr bool is_web_url(std::string_view url) {
  return url.starts_with("https://") || url.starts_with("http://");
}

}  // namespace nuvel
