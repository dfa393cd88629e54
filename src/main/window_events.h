#pragma once

#include "framework/app.h"
#include "framework/window_event.h"

namespace nuvel {

// The program's one window-event handler: the auxiliary windows hide instead of closing (the
// update window quits while its update is mandatory and this build can install it), pet
// geometry changes re-place the chat window, and a destroyed chat window is published as closed.
void handle_window_event(fw::App& app, const fw::Window& window, fw::WindowEvent& event);

}  // namespace nuvel
