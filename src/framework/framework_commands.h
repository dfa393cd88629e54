#pragma once

#include <string_view>

#include "framework/app_core.h"
#include "framework/args.h"

// The framework's own page commands ("fw:..."), acting on the calling window.
namespace nuvel::fw {

struct FrameworkCommand {
  std::string_view name;  // without the "fw:" prefix; also the capability that gates it
  Result<JsonText> (*run)(AppCore& core, const std::shared_ptr<WindowSlot>& caller,
                          const Args& args);
};

// `name` with its "fw:" prefix; none for a name the framework does not know.
const FrameworkCommand* find_framework_command(std::string_view name);

}  // namespace nuvel::fw
