#pragma once

#include <span>

#include "shared/command.h"

namespace nuvel {

// set_chat_layout, sync_chat_anchor, send_chat_cue, set_chat_state and show_chat.
std::span<const CommandEntry> chat_window_commands();

}  // namespace nuvel
