/*
 * Builds the chat's state payload for callers to send, and sends layouts itself, to the chat
 * window alone.
 */
#include "chat_window/chat_events.h"

#include "shared/bridge_names.h"

namespace nuvel {

void emit_chat_layout(fw::App& app, const ChatLayout& layout) {
  (void)app.emit_to_window("chat", event_names::kChatLayout, chat_layout_json(layout));
}

fw::JsonText chat_state_json(const ChatFlags& flags, bool open) {
  return fw::JsonText::of(
      nlohmann::json{{"busy", flags.busy}, {"open", open}, {"typing", flags.typing}});
}

}  // namespace nuvel
