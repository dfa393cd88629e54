/*
 * Builds the tray icon and its menu. The item ids set here are the strings handle_tray_click
 * compares, and show_pet_on_top addresses "top" as well, so an id changed here must change there
 * too.
 */
#include "tray/tray.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

#include "tray/tray_actions.h"

namespace nuvel {

std::vector<fw::TrayMenuItem> tray_menu_items(bool pet_on_top) {
  using fw::TrayMenuItem;
  return {
      TrayMenuItem::item("menu", "主菜单"),
      TrayMenuItem::item("show", "显示 / 隐藏桌宠"),
      TrayMenuItem::separator_item(),
      TrayMenuItem::item("cycle_size", "切换尺寸"),
      // The mark shows the pet window's state and follows it (show_pet_on_top).
      TrayMenuItem::check("top", "置顶显示", pet_on_top),
      TrayMenuItem::item("reset_pos", "重置位置"),
      TrayMenuItem::separator_item(),
      TrayMenuItem::item("about", "关于"),
      TrayMenuItem::item("quit", "退出桌宠"),
  };
}

Result<fw::Tray> build_tray(fw::App& app) {
  const std::optional<fw::RgbaImage>& icon = app.context().default_window_icon;
  if (!icon) {
    std::fprintf(stderr,
                 "[tray] no default window icon: the bundle icon must be configured for "
                 "the tray\n");
    // Ends the process at once with status 1, running no destructors or atexit handlers; the
    // caller gets no error back.
    std::_Exit(1);
  }
  fw::TraySpec config;
  config.icon = *icon;
  config.tooltip = app.context().product.display_name;
  const std::optional<fw::Window> pet = app.find_window("pet");
  // A missing pet window or an unreadable state starts the mark unchecked.
  config.items = tray_menu_items(pet && pet->is_always_on_top().value_or(false));
  config.menu_on_left_click = true;
  return app.create_tray(config, &handle_tray_click);
}

}  // namespace nuvel
