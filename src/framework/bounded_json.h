#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

#include "framework/result.h"

namespace nuvel::fw {

// Copying, comparing and writing a JSON value recurse once per level of nesting, so a value from
// outside (a page's message, a server's answer) nested a hundred thousand deep would end the
// process on its stack. Such text is read with this limit: containers nested deeper are refused.
inline constexpr int kMaxJsonDepth = 512;

struct BoundedJson {
  nlohmann::json value;   // discarded when the text is not JSON
  bool too_deep = false;  // containers beyond the limit were left out of `value`
};

// Reads `text`, leaving out every container nested deeper than kMaxJsonDepth (and marking the
// result) instead of building it; the reading itself keeps its own stack on the heap.
BoundedJson parse_bounded_json(std::string_view text);

// The value of `text`, or why it was refused ("not JSON", or nested too deep).
Result<nlohmann::json> parse_json_within_limit(std::string_view text);

}  // namespace nuvel::fw
