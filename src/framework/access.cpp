/*
 * Decides by string comparison what a window may call and which events it may send. Capabilities
 * are checked against the default set and then the label's own grants, while events are looked up
 * in a separate set; whatever matches nothing is refused.
 */
#include "framework/access.h"

#include <array>

namespace nuvel::fw {
namespace {

// Queries and events: nothing here moves, resizes, shows, hides or restacks a window.
constexpr std::array<std::string_view, 11> kDefaultCapabilities = {
    "app:info",
    "event:emit",
    "event:emit_to",
    "window:current_monitor",
    "window:cursor_position",
    "window:inner_size",
    "window:is_visible",
    "window:outer_position",
    "window:outer_size",
    "window:primary_monitor",
    "window:scale_factor",
};

bool grant_covers(std::string_view grant, std::string_view capability) {
  if (grant == capability) return true;
  if (grant.size() >= 2 && grant.ends_with(":*")) {
    // With the colon kept, "window:*" covers "window:show" but neither "windows:show" nor a bare
    // "window:".
    std::string_view prefix = grant.substr(0, grant.size() - 1);  // keeps the ':'
    return capability.size() > prefix.size() && capability.starts_with(prefix);
  }
  return false;
}

}  // namespace

bool AccessTable::allows(std::string_view label, std::string_view capability) const {
  for (std::string_view entry : kDefaultCapabilities) {
    if (entry == capability) return true;
  }
  auto found = grants_.find(label);
  if (found == grants_.end()) return false;
  for (const std::string& grant : found->second) {
    if (grant_covers(grant, capability)) return true;
  }
  return false;
}

bool AccessTable::allows_event(std::string_view sender, std::string_view event,
                               std::string_view target) const {
  // All three parts must match exactly: a grant for kAllWindows does not cover a single named
  // window, nor the reverse.
  return events_.contains(std::tuple{sender, event, target});
}

}  // namespace nuvel::fw
