#pragma once

#include <cstring>
#include <string>

namespace nuvel {

// "<system message> (os error <code>)", the form every operating-system failure takes.
inline std::string os_error_text(int code) {
  return std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")";
}

}  // namespace nuvel
