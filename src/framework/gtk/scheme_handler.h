#pragma once

#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace nuvel::fw::gtk {

// Looks a bundle path up; called on worker threads, so it must be thread-safe.
using AssetSource = std::function<std::optional<std::vector<std::uint8_t>>(std::string_view path)>;

// Serves the app scheme of `context` from `assets` and nothing else (never the file system).
void register_app_scheme(WebKitWebContext* context, AssetSource assets);

}  // namespace nuvel::fw::gtk
