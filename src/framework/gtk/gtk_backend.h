#pragma once

#include <memory>
#include <string>

#include "framework/backend.h"

namespace nuvel::fw::gtk {

struct BackendOptions {
  // Folder name under the XDG data and runtime folders; also the indicator's id and WM class.
  std::string app_name = "nuvel-pet";
  // All web views in one web process (related views) rather than one process each.
  bool share_web_process = true;
  // Lets a WebDriver session drive the web views; only test runs turn it on.
  bool automation = false;
};

// The GTK3 + WebKitGTK backend on X11. Call on the main thread, before anything else touches
// GTK; ends the process with a message when no X11 display can be opened.
std::unique_ptr<Backend> make_backend(BackendOptions options = {});

}  // namespace nuvel::fw::gtk
