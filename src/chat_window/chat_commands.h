#pragma once

#include <span>

#include "shared/command.h"

namespace nuvel {

// set_chat_layout, sync_chat_anchor, send_chat_cue, set_chat_state, show_chat and
// load_chat_ahead.
std::span<const CommandEntry> chat_window_commands();

}  // namespace nuvel
