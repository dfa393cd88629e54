#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "framework/result.h"

namespace nuvel {

// What a start of the program asks for; a copy that already runs carries it out in its place.
// The launcher entry's desktop actions start the program with these options.
enum class LaunchRequest {
  show,      // no option: start, or show the pet of the running copy
  settings,  // --settings: open the settings window, as the tray's main-menu entry
  toggle,    // --toggle: show or hide the pet, as the tray's show/hide entry
  quit,      // --quit: end the running copy, as the tray's quit entry; starts none
};

// How to start the program, shown with every option error.
inline constexpr std::string_view kLaunchUsage =
    "用法：nuvel-pet [选项]\n"
    "  （无选项）  启动桌宠；她已在运行时，让她显示出来\n"
    "  --settings  打开设置窗口\n"
    "  --toggle    显示或隐藏桌宠\n"
    "  --quit      让正在运行的桌宠退出";

// The request of the command-line arguments after the program's name. The error text names what
// was wrong and ends with the usage.
Result<LaunchRequest> parse_launch_arguments(std::span<const std::string_view> arguments);

// The word that carries a request to the running copy, and back.
std::string_view request_word(LaunchRequest request);
std::optional<LaunchRequest> request_from_word(std::string_view word);

}  // namespace nuvel
