/*
 * Carries out tray menu clicks and the show_settings command. Showing, hiding and always-on-top
 * are done on the windows directly, while size and position changes are only forwarded to the pet
 * page as "tray-action" events. The menu and the command share show_settings, but only the command
 * passes its failure on.
 */
#include "tray/tray_actions.h"

#include <array>
#include <nlohmann/json.hpp>
#include <utility>

#include "framework/json_text.h"
#include "shared/bridge_names.h"
#include "shared/bring_up.h"
#include "shared/chat_window.h"

namespace nuvel {

namespace {

void send_tray_action(fw::App& app, const nlohmann::json& action) {
  (void)app.emit_to_window("pet", event_names::kTrayAction, fw::JsonText::of(action));
}

// Shared by show_pet and toggle_pet, so that both ways of showing the pet also bring its chat
// window back.
void show_pet_window(fw::App& app, const fw::Window& pet) {
  (void)pet.show();
  (void)pet.unminimize();
  app.state<ChatWindow>().restore_with_pet(app);
}

// Hides the pet with its chat window, or brings both back.
void toggle_pet(fw::App& app) {
  const std::optional<fw::Window> pet = app.find_window("pet");
  if (!pet) return;
  const Result<bool> visible = pet->is_visible();
  // An unreadable visibility counts as hidden, so the click then shows the pet instead of hiding
  // it.
  if (visible && *visible) {
    app.state<ChatWindow>().hide_with_pet(app);
    (void)pet->hide();
  } else {
    show_pet_window(app, *pet);
  }
}

// Flips the pet window's real state, whatever the toolkit did to the mark on this click; the mark
// then shows the window's state.
void toggle_always_on_top(fw::App& app) {
  const std::optional<fw::Window> pet = app.find_window("pet");
  if (!pet) return;
  // An unreadable state counts as on top, so the click then asks for not on top.
  const bool next = !pet->is_always_on_top().value_or(true);
  (void)pet->set_always_on_top(next);
  // Reads the state back because the result of setting it is ignored; `next` stands in only when
  // that read fails.
  show_pet_on_top(app, pet->is_always_on_top().value_or(next));
  send_tray_action(app, {{"action", "always-on-top"}, {"value", next}});
}

Result<fw::JsonText> show_settings_command(CommandCall& call) {
  auto target = call.args.optional_string("target");
  // An unreadable target rejects the command before any window is touched.
  if (!target) return fail(target.error());
  if (Status shown = show_settings(call.app, *target); !shown) {
    return fail(shown.error());
  }
  return fw::JsonText::null();
}

// Needs static storage: tray_commands returns a span into this array, and a dispatcher keeps such
// spans.
constexpr std::array kCommands{CommandEntry{command_names::kShowSettings, &show_settings_command}};

}  // namespace

void handle_tray_click(fw::App& app, const std::string& item_id) {
  if (item_id == "menu") {
    (void)show_settings(app, std::nullopt);
  } else if (item_id == "about") {
    (void)show_settings(app, "about");
  } else if (item_id == "show") {
    toggle_pet(app);
  } else if (item_id == "top") {
    toggle_always_on_top(app);
  } else if (item_id == "cycle_size") {
    send_tray_action(app, {{"action", "cycle-size"}});
  } else if (item_id == "reset_pos") {
    send_tray_action(app, {{"action", "reset-position"}});
  } else if (item_id == "quit") {
    app.exit_app(0);
  }
}

void show_pet(fw::App& app) {
  if (const std::optional<fw::Window> pet = app.find_window("pet")) show_pet_window(app, *pet);
}

void show_pet_on_top(fw::App& app, bool on_top) {
  if (std::optional<fw::Tray> tray = app.tray()) (void)tray->set_checked("top", on_top);
}

Status show_settings(fw::App& app, const std::optional<std::string>& target) {
  const std::optional<fw::Window> settings = app.find_window("settings");
  // The settings window is not created on demand; it must already exist by the time this is
  // called.
  if (!settings) return fail("settings 窗口未预创建");
  bring_up(app, *settings);
  (void)app.emit_to_window("settings", event_names::kSettingsOpen,
                           fw::JsonText::of(nlohmann::json{{"target", target.value_or("main")}}));
  return {};
}

std::span<const CommandEntry> tray_commands() { return kCommands; }

}  // namespace nuvel
