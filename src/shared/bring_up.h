#pragma once

#include "framework/app.h"
#include "shared/chat_window.h"

namespace nuvel {

// Restores, shows and focuses an auxiliary window where the pet and chat do not cover it, each
// step tried whatever the one before answered: a window that cannot be focused is still worth
// showing.
inline void bring_up(fw::App& app, const fw::Window& window) {
  (void)window.unminimize();
  app.state<ChatWindow>().move_clear_of_pet(app, window);
  (void)window.show();
  (void)window.set_focus();
}

}  // namespace nuvel
