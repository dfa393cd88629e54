#pragma once

#include <optional>
#include <vector>

#include "framework/access.h"
#include "framework/app_context.h"
#include "framework/bundle.h"
#include "framework/geometry.h"
#include "framework/window_config.h"

namespace nuvel {

// The five windows in creation order: pet, chat, settings, records, update.
std::vector<fw::WindowSpec> configured_windows();
// What each window may call of the framework and its plug-ins beyond the default set.
fw::AccessTable configured_access();
fw::ProductInfo product_info();
fw::UpdaterSettings updater_settings();
// The bundle's /icon.png, decoded; none (with a diagnostic) when it is missing or unreadable.
std::optional<fw::RgbaImage> load_default_window_icon(const fw::AssetBundle& assets);

// The whole immutable configuration; `assets` must outlive the context.
fw::AppContext build_app_context(const fw::AssetBundle& assets);

}  // namespace nuvel
