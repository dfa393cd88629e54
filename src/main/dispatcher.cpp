#include "main/dispatcher.h"

#include <array>
#include <span>

#include "chat_window/chat_commands.h"
#include "main/core_commands.h"
#include "miauth/miauth_commands.h"
#include "pet_window/pet_window_commands.h"
#include "tray/tray_actions.h"

namespace nuvel {

const CommandEntry* find_command(std::string_view name) {
  const std::array<std::span<const CommandEntry>, 5> lists{
      core_commands(),   pet_window_commands(), chat_window_commands(),
      miauth_commands(), tray_commands(),
  };
  for (auto list : lists) {
    for (const auto& entry : list) {
      if (entry.name == name) return &entry;
    }
  }
  return nullptr;
}

bool dispatch_command(fw::CommandRequest& request) {
  const CommandEntry* entry = find_command(request.name());
  if (entry == nullptr) return false;
  const fw::Args args(request.name(), request.args());
  if (auto object = args.require_object(); !object) {
    request.reject(object.error());
    return true;
  }
  CommandCall call{request.app(), args, request.caller_label()};
  auto answer = entry->body(call);
  if (answer) {
    request.resolve(*answer);
  } else {
    request.reject(answer.error());
  }
  return true;
}

}  // namespace nuvel
