#include "shared/os_error.h"

#include <cstring>

namespace nuvel {

std::string os_error_text(int code) {
  char buffer[256];
  // GNU strerror_r answers a pointer that need not be `buffer`.
  const char* message = strerror_r(code, buffer, sizeof buffer);
  return std::string(message) + " (os error " + std::to_string(code) + ")";
}

}  // namespace nuvel
