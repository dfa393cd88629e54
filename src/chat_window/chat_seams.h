#pragma once

#include <memory>

#include "framework/app.h"

// What other subsystems call in the chat window logic. Implemented in src/chat_window.
namespace nuvel {

class ChatRuntime;         // mutex-guarded chat window record (layout, pet bounds, flags)
class LocalPetAnchorSlot;  // mutex-guarded optional anchor inside the pet window

// Places the chat window for the pet window's current geometry (also while hidden); moves it only
// when its position or size changes. Logs its own failures.
void position_chat_window(fw::App& app, LocalPetAnchorSlot& anchor);
// Publishes the chat's open state ("chat-state" to all, "chat-window-state" to pet); open=false
// clears busy and typing.
void publish_chat_state(fw::App& app, ChatRuntime& runtime, bool open);
// Tray show/hide of the pet: the chat window goes and comes back with it.
void hide_chat_with_pet(fw::App& app);
void restore_chat_with_pet(fw::App& app);
// Moves a window that is about to be shown (or one on screen under them) beside the pet and its
// chat on the pet's monitor, so that neither covers it.
void move_clear_of_pet(fw::App& app, const fw::Window& window);

}  // namespace nuvel
