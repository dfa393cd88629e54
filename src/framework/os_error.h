#pragma once

#include <cstring>
#include <string>

namespace nuvel::fw {

// The system's message for `code`, then " (os error <code>)"; safe to call from any thread.
inline std::string os_error_text(int code) {
  char buffer[256];
  // GNU strerror_r answers a pointer that need not be `buffer`.
  const char* message = strerror_r(code, buffer, sizeof buffer);
  return std::string(message) + " (os error " + std::to_string(code) + ")";
}

}  // namespace nuvel::fw
