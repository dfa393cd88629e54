#pragma once

#include <string>
#include <string_view>

#include "framework/headless/headless_backend.h"

namespace nuvel::testing {

// Invokes `cmd` from `label`'s page and plays the main loop until the page has its answer:
// "ok <value JSON>", "error <text>" or "no answer".
std::string call_and_wait(fw::HeadlessBackend& backend, std::string_view label,
                          std::string_view cmd, std::string_view args = "{}");

}  // namespace nuvel::testing
