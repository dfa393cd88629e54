#pragma once

#include <string_view>

#include "framework/app.h"

namespace nuvel {

enum class WindowShaping {
  // The backend has no input regions or the window no report: the hit-test thread's cursor watch
  // switches its click-through.
  Unshaped,
  // The window takes the mouse only where its report says, over a compositing manager.
  Shaped,
  // As Shaped, and the window shows only its outline (or its taken cells until the page sends
  // one): no compositing manager blends its transparent pixels.
  Outlined,
};

// Main thread. Gives the window `label` its input region from its click-through report in the
// HitMaskMap, and its shape where the desktop has no compositing manager, so that clicks land
// where the page draws whatever the cursor did, and nothing of the window shows around it.
WindowShaping shape_window(fw::App& app, std::string_view label);

}  // namespace nuvel
