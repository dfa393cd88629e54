#pragma once

#include <optional>

#include "framework/app.h"
#include "shared/pet_bounds.h"

namespace nuvel {

// The chat window as the pet window, the tray and the bring-up of other windows see it. The
// program registers the chat window folder's implementation as app state.
class ChatWindow {
 public:
  virtual ~ChatWindow() = default;
  // Places the chat window for the pet window at `moving_to` while set_pet_bounds moves it there
  // (until a call without), else for where the pet window stands.
  virtual void follow_pet(fw::App& app, std::optional<PetBounds> moving_to) = 0;
  // Tray show/hide of the pet: the chat window goes and comes back with it.
  virtual void hide_with_pet(fw::App& app) = 0;
  virtual void restore_with_pet(fw::App& app) = 0;
  // Moves a window that is about to be shown (or one on screen under them) beside the pet and its
  // chat on the pet's monitor, so that neither covers it.
  virtual void move_clear_of_pet(fw::App& app, const fw::Window& window) = 0;
};

}  // namespace nuvel
