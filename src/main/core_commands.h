#pragma once

#include <span>

#include "shared/command.h"

namespace nuvel {

// open_url, get_auto_start, set_auto_start, show_records, show_update, current_update_payload,
// chat_layout and hide_chat.
std::span<const CommandEntry> core_commands();

}  // namespace nuvel
