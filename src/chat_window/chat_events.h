#pragma once

#include "chat_window/chat_runtime.h"
#include "framework/app.h"

namespace nuvel {

// "chat-layout" to the chat window; the callers ignore a failure.
void emit_chat_layout(fw::App& app, const ChatLayout& layout);

// The "chat-state" payload {"busy", "open", "typing"}.
fw::JsonText chat_state_json(const ChatFlags& flags, bool open);

}  // namespace nuvel
