#pragma once

#include <string>

namespace nuvel {

// The system's message for `code`, then " (os error <code>)".
std::string os_error_text(int code);

}  // namespace nuvel
