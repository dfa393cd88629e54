#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "framework/geometry.h"
#include "framework/result.h"

namespace nuvel::fw {

struct TrayMenuItem {
  std::string id;  // empty for a separator
  std::string text;
  bool enabled = true;
  std::optional<bool> checked;  // set: a check item with this initial mark
  bool separator = false;

  static TrayMenuItem item(std::string id, std::string text) {
    return {std::move(id), std::move(text)};
  }
  static TrayMenuItem check(std::string id, std::string text, bool checked) {
    TrayMenuItem entry{std::move(id), std::move(text)};
    entry.checked = checked;
    return entry;
  }
  static TrayMenuItem separator_item() {
    TrayMenuItem entry;
    entry.separator = true;
    return entry;
  }
};

struct TraySpec {
  RgbaImage icon;
  std::string tooltip;
  std::vector<TrayMenuItem> items;
  bool menu_on_left_click = true;
};

// The backend's tray. Backends do not change a check mark on their own behalf: the framework keeps
// the checked flag and sets the mark after the handler has run (GTK flips the mark before the
// handler runs; the backend must undo that without re-entering the handler).
class TrayBackend {
 public:
  virtual ~TrayBackend() = default;
  virtual Status set_checked(const std::string& id, bool checked) = 0;
  // Any thread: whether a tray on the desktop shows the icon now.
  virtual bool shown() const = 0;
};

}  // namespace nuvel::fw
