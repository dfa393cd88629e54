#pragma once

#include <vector>

#include "framework/app.h"
#include "framework/result.h"
#include "framework/tray.h"

namespace nuvel {

// The nine menu entries in menu order; the always-on-top item starts with the pet window's state.
std::vector<fw::TrayMenuItem> tray_menu_items(bool pet_on_top);

// Builds the tray icon (the default window icon) with its menu and click handler; the framework
// keeps the tray for the rest of the run. Without a default window icon the program stops.
Result<fw::Tray> build_tray(fw::App& app);

}  // namespace nuvel
