/*
 * Decides which window's page may invoke which program command, and which events one page may send
 * to another. Both rules live in constant tables: command_allowed looks a command up at each call,
 * while grant_page_events copies the event rows into the framework's access table. What a table
 * does not list is not granted here.
 */
#include "main/command_access.h"

#include <algorithm>
#include <array>

#include "shared/bridge_names.h"

namespace nuvel {
namespace {

// One command and the labels of the windows that may call it, at most four; a fifth caller needs a
// larger array.
struct CommandCallers {
  std::string_view command;
  std::array<std::string_view, 4> windows;  // unused places stay empty
};

// Taken from the pages: each window lists the commands its page invokes.
constexpr std::array<CommandCallers, 19> kCommandCallers{{
    {command_names::kOpenUrl, {"chat", "settings", "records", "update"}},
    {command_names::kGetAutoStart, {"settings"}},
    {command_names::kSetAutoStart, {"settings"}},
    {command_names::kShowRecords, {"chat", "settings"}},
    {command_names::kShowUpdate, {"pet", "settings"}},
    {command_names::kCurrentUpdatePayload, {"update"}},
    {command_names::kChatLayout, {"chat"}},
    {command_names::kHideChat, {"pet", "chat"}},
    {command_names::kUpdateHitMask, {"pet", "chat"}},
    {command_names::kSetPetBounds, {"pet"}},
    {command_names::kSetChatLayout, {"pet"}},
    {command_names::kSyncChatAnchor, {"pet"}},
    {command_names::kSendChatCue, {"chat"}},
    {command_names::kSetChatState, {"chat"}},
    {command_names::kShowChat, {"pet", "chat", "records"}},
    {command_names::kLoadChatAhead, {"pet", "records"}},
    {command_names::kShowSettings, {"chat"}},
    {command_names::kMiauthBegin, {"chat"}},
    {command_names::kMiauthEnd, {"chat"}},
}};

// One direction only: settings to pet and pet to settings need a row each, as kSettingsChanged
// has.
struct PageEvent {
  std::string_view sender;
  std::string_view event;
  std::string_view target;
};

// No page sends an event to all windows.
constexpr std::array<PageEvent, 5> kPageEvents{{
    {"chat", event_names::kChatCancel, "pet"},
    {"settings", event_names::kSettingsChanged, "pet"},
    {"settings", event_names::kTrayAction, "pet"},
    {"pet", event_names::kSettingsChanged, "settings"},
    {"pet", event_names::kPetMood, "settings"},
}};

}  // namespace

// The first row with the command's name decides, so a command must have one row only; an unlisted
// command is refused.
bool command_allowed(std::string_view command, std::string_view caller) {
  for (const CommandCallers& entry : kCommandCallers) {
    // An empty caller is refused first because it would match an unused place, such as the last
    // two of kHideChat.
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
