#pragma once

#include <string>

namespace nuvel {

// The system's message for `code`, then " (os error <code>)"; safe to call from any thread.
std::string os_error_text(int code);

}  // namespace nuvel
