#pragma once

#include "framework/app.h"

namespace nuvel {

// Restores, shows and focuses an auxiliary window, each step tried whatever the one before
// answered: a window that cannot be focused is still worth showing.
inline void bring_up(const fw::Window& window) {
  (void)window.unminimize();
  (void)window.show();
  (void)window.set_focus();
}

}  // namespace nuvel
