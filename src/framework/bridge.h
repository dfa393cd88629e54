#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "framework/json_text.h"
#include "framework/result.h"

// The page bridge message texts (docs/bridge.md), shared by every backend.
namespace nuvel::fw::bridge {

struct Invoke {
  std::uint64_t id = 0;
  std::string cmd;
  nlohmann::json args;  // an object unless the page sent something else; missing or null -> {}
  // Set for a message nested deeper than the JSON limit: it is answered with this, never run.
  std::optional<std::string> refusal;
};

// An "invoke" message, or why the text is not one (such messages cannot be answered).
Result<Invoke> parse_invoke(std::string_view text);

// `value` is the answer value on success, the error as a JSON string on failure.
std::string answer_text(std::uint64_t id, bool ok, const JsonText& value);

// `target` is none for an event sent to all windows.
std::string event_text(std::string_view event, const std::optional<std::string>& target,
                       const JsonText& payload);

}  // namespace nuvel::fw::bridge
