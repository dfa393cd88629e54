#include "main/command_access.h"

#include <algorithm>
#include <array>

namespace nuvel {
namespace {

struct CommandCallers {
  std::string_view command;
  std::array<std::string_view, 4> windows;  // unused places stay empty
};

// Taken from the pages: each window lists the commands its page invokes.
constexpr std::array<CommandCallers, 18> kCommandCallers{{
    {"open_url", {"chat", "settings", "records", "update"}},
    {"get_auto_start", {"settings"}},
    {"set_auto_start", {"settings"}},
    {"show_records", {"chat", "settings"}},
    {"show_update", {"pet", "settings"}},
    {"current_update_payload", {"update"}},
    {"chat_layout", {"chat"}},
    {"hide_chat", {"pet", "chat"}},
    {"update_hit_mask", {"pet", "chat"}},
    {"set_pet_bounds", {"pet"}},
    {"set_chat_layout", {"pet"}},
    {"sync_chat_anchor", {"pet"}},
    {"send_chat_cue", {"chat"}},
    {"set_chat_state", {"chat"}},
    {"show_chat", {"pet", "chat", "records"}},
    {"show_settings", {"chat"}},
    {"miauth_begin", {"chat"}},
    {"miauth_end", {"chat"}},
}};

struct PageEvent {
  std::string_view sender;
  std::string_view event;
  std::string_view target;
};

// No page sends an event to all windows.
constexpr std::array<PageEvent, 5> kPageEvents{{
    {"chat", "chat-cancel", "pet"},
    {"settings", "settings-changed", "pet"},
    {"settings", "tray-action", "pet"},
    {"pet", "settings-changed", "settings"},
    {"pet", "pet-mood", "settings"},
}};

}  // namespace

bool command_allowed(std::string_view command, std::string_view caller) {
  for (const CommandCallers& entry : kCommandCallers) {
    if (entry.command == command)
      return !caller.empty() && std::ranges::find(entry.windows, caller) != entry.windows.end();
  }
  return false;
}

void grant_page_events(fw::AccessTable& access) {
  for (const PageEvent& grant : kPageEvents) {
    access.grant_event(grant.sender, grant.event, grant.target);
  }
}

}  // namespace nuvel
