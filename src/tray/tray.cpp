#include "tray/tray.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "tray/tray_actions.h"

namespace nuvel {

std::vector<fw::TrayMenuItem> tray_menu_items() {
  using fw::TrayMenuItem;
  return {
      TrayMenuItem::item("menu", "主菜单"),
      TrayMenuItem::item("show", "显示 / 隐藏桌宠"),
      TrayMenuItem::separator_item(),
      TrayMenuItem::item("cycle_size", "切换尺寸"),
      // Checked whatever the stored preference says; only clicks on it change the mark.
      TrayMenuItem::check("top", "置顶显示", true),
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
    std::_Exit(1);
  }
  fw::TraySpec config;
  config.icon = *icon;
  config.tooltip = app.context().product.display_name;
  config.items = tray_menu_items();
  config.menu_on_left_click = true;

  // The handler reads and sets the check mark through the tray it belongs to, which exists only
  // once create_tray has answered; clicks cannot arrive before that.
  auto tray = std::make_shared<std::optional<fw::Tray>>();
  Result<fw::Tray> built =
      app.create_tray(config, [tray](fw::App& app, const std::string& item_id) {
        if (*tray) handle_tray_click(app, **tray, item_id);
      });
  if (!built) return fail(built.error());
  *tray = *built;
  return built;
}

}  // namespace nuvel
