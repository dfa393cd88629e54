#include "main/app_config.h"

#include <chrono>
#include <cstdio>
#include <string>

#include "main/build_settings.h"
#include "main/command_access.h"
#include "main/png_image.h"

namespace nuvel {
namespace {

// Hidden this long after use, a window's page gives its web process back.
constexpr std::chrono::seconds kReleaseAfter{30};

fw::WindowSpec window(std::string label, std::string page, std::string title, double width,
                      double height) {
  fw::WindowSpec config;
  config.label = std::move(label);
  config.page = std::move(page);
  config.title = std::move(title);
  config.width = width;
  config.height = height;
  return config;
}

}  // namespace

std::vector<fw::WindowSpec> configured_windows() {
  fw::WindowSpec pet =
      window("pet", "index.html", std::string(build_settings::product_name), 512, 768);
  pet.resizable = false;
  pet.focus = false;
  pet.transparent = true;
  pet.decorations = false;
  pet.shadow = false;
  pet.always_on_top = true;
  pet.skip_taskbar = true;
  pet.visible = true;

  fw::WindowSpec chat = window("chat", "chat.html", "Nuvel 聊天", 480, 400);
  chat.resizable = false;
  chat.focus = false;
  chat.transparent = true;
  chat.decorations = false;
  chat.shadow = false;
  chat.always_on_top = true;
  chat.skip_taskbar = true;
  chat.visible = false;

  fw::WindowSpec settings = window("settings", "settings.html", "Nuvel 设置", 380, 620);
  settings.min_width = 360;
  settings.min_height = 480;
  settings.always_on_top = true;
  settings.visible = false;

  fw::WindowSpec records = window("records", "records.html", "Nuvel · 聊天记录", 760, 680);
  records.min_width = 480;
  records.min_height = 420;
  records.always_on_top = false;
  records.visible = false;

  fw::WindowSpec update = window("update", "update.html", "Nuvel · 软件更新", 420, 520);
  update.resizable = false;
  update.always_on_top = true;
  update.visible = false;
  update.center = true;

  // The hidden windows' pages, and their web processes, come only when the window is first shown.
  // What a page took while shown goes back with its process once its windows have all been hidden
  // for a while; it loads again at the next show. The pet keeps hers: she is always on screen.
  for (fw::WindowSpec* hidden : {&chat, &settings, &records, &update}) {
    hidden->defer_page = true;
    hidden->release_hidden_after = kReleaseAfter;
  }
  pet.web_process = "pet";
  chat.web_process = "chat";
  // The settings, records and update pages share a process: the remote page that the settings
  // window frames cannot take the pet or the chat down with it. Their windows are opaque and
  // little animated: drawn on the CPU, they show at once.
  for (fw::WindowSpec* auxiliary : {&settings, &records, &update}) {
    auxiliary->web_process = "auxiliary";
    auxiliary->accelerated_compositing = false;
  }

  return {pet, chat, settings, records, update};
}

fw::AccessTable configured_access() {
  fw::AccessTable access;
  for (const char* capability :
       {"window:set_position", "window:set_size", "window:hold_frame", "window:release_frame",
        "window:set_always_on_top", "window:show", "window:hide", "window:start_dragging"}) {
    access.grant("pet", capability);
  }
  for (const char* capability :
       {"window:hide", "plugin:updater:check", "plugin:updater:download", "plugin:updater:install",
        "plugin:updater:download_and_install", "plugin:updater:installable"}) {
    access.grant("update", capability);
  }
  // The chat page says while it has anything running whether its window keeps it while hidden.
  access.grant("chat", "window:keep_page");
  // The pages that keep the Misskey token reach the secret store.
  for (const char* label : {"chat", "settings", "records"}) access.grant(label, "plugin:secrets:*");
  grant_page_events(access);
  return access;
}

fw::ProductInfo product_info() {
  return {
      .display_name = std::string(build_settings::product_name),
      .version = std::string(build_settings::version),
      .identifier = std::string(build_settings::identifier),
      .package_name = "nuvel-pet",
      .authors = {},
      .description = "Nuvel Pet: a desktop pet with a native shell and a web Live2D renderer",
  };
}

fw::UpdaterSettings updater_settings() {
  return {
      .endpoints = {std::string(build_settings::update_endpoint)},
      .public_key = std::string(build_settings::update_public_key),
      .windows_install_mode = std::string(build_settings::update_install_mode),
  };
}

std::optional<fw::RgbaImage> load_default_window_icon(const fw::AssetBundle& assets) {
  auto file = assets.get_asset("/icon.png");
  if (!file) {
    std::fprintf(stderr, "[app] default window icon unavailable: /icon.png is not in the bundle\n");
    return std::nullopt;
  }
  auto image = decode_png(*file);
  if (!image) {
    std::fprintf(stderr, "[app] default window icon unavailable: %s\n", image.error().c_str());
    return std::nullopt;
  }
  return std::move(*image);
}

fw::AppContext build_app_context(const fw::AssetBundle& assets) {
  return {
      .product = product_info(),
      .windows = configured_windows(),
      .access = configured_access(),
      .updater = updater_settings(),
      .default_window_icon = load_default_window_icon(assets),
      .assets = &assets,
  };
}

}  // namespace nuvel
