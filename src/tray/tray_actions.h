#pragma once

#include <optional>
#include <span>
#include <string>

#include "framework/app.h"
#include "framework/result.h"
#include "shared/command.h"

namespace nuvel {

// A click on the tray menu entry `item_id`; unknown ids are ignored, and so is every failure.
void handle_tray_click(fw::App& app, const std::string& item_id);

// Shows and unminimizes the pet, and brings its chat window back when the tray hid it with the
// pet, as the tray's show/hide entry does for a hidden pet.
void show_pet(fw::App& app);

// The tray's always-on-top mark shows `on_top`: called whenever the pet window's state changed.
void show_pet_on_top(fw::App& app, bool on_top);

// Unminimizes, shows and focuses the settings window, then sends it "settings-open" with
// `target` ("main" when none).
Status show_settings(fw::App& app, const std::optional<std::string>& target);

// show_settings.
std::span<const CommandEntry> tray_commands();

}  // namespace nuvel
