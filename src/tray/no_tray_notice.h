#pragma once

#include "framework/app.h"

namespace nuvel {

// The payload action of "tray-action" that asks the pet to say how to reach settings and quit
// without the tray.
inline constexpr const char* kTrayMissingAction = "tray-missing";

// Watches `tray` for a few seconds on a thread of its own; when no tray on the desktop has shown
// the icon by then, sends the pet "tray-action" {"action": "tray-missing"}, once.
void start_no_tray_notice(fw::App& app, fw::Tray tray);

}  // namespace nuvel
