#pragma once

#include <optional>

#include "framework/app.h"
#include "shared/chat_window.h"

// Where the chat window stands and whether it is open, for the chat window's own code and the
// program's window events and commands; others go through ChatWindow.
namespace nuvel {

class ChatRuntime;         // mutex-guarded chat window record (layout, pet bounds, flags)
class LocalPetAnchorSlot;  // mutex-guarded optional anchor inside the pet window

// Places the chat window for the pet window's current geometry (also while hidden); moves it only
// when its position or size changes. Logs its own failures.
void position_chat_window(fw::App& app, LocalPetAnchorSlot& anchor);
// Publishes the chat's open state ("chat-state" to all, "chat-window-state" to pet); open=false
// clears busy and typing.
void publish_chat_state(fw::App& app, ChatRuntime& runtime, bool open);

// The chat window over the app's ChatRuntime and LocalPetAnchorSlot.
class AppChatWindow final : public ChatWindow {
 public:
  void follow_pet(fw::App& app, std::optional<PetBounds> moving_to) override;
  void hide_with_pet(fw::App& app) override;
  void restore_with_pet(fw::App& app) override;
  void move_clear_of_pet(fw::App& app, const fw::Window& window) override;
};

}  // namespace nuvel
