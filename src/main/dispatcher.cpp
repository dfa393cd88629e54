/*
 * Looks up a page's command in the joined lists, checks that the calling window may use it, and
 * runs it. An unknown name is handed back before the access check.
 */
#include "main/dispatcher.h"

#include <span>

#include "chat_window/chat_commands.h"
#include "main/command_access.h"
#include "main/core_commands.h"
#include "miauth/miauth_commands.h"
#include "pet_window/pet_window_commands.h"
#include "tray/tray_actions.h"

namespace nuvel {

const CommandEntry* find_command(std::string_view name) {
  return find_command_in({core_commands(), pet_window_commands(), chat_window_commands(),
                          miauth_commands(), tray_commands()},
                         name);
}

bool dispatch_command(fw::CommandRequest& request) {
  const CommandEntry* entry = find_command(request.name());
  if (entry == nullptr) return false;
  if (!command_allowed(entry->name, request.caller_label())) {
    // A refusal is an answer too, so true follows; false would pass an already answered request to
    // the framework.
    request.reject(std::string(entry->name) + " not allowed for window " + request.caller_label());
    return true;
  }
  run_command(*entry, request);
  return true;
}

}  // namespace nuvel
