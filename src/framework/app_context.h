#pragma once

#include <optional>
#include <string>
#include <vector>

#include "framework/access.h"
#include "framework/bundle.h"
#include "framework/geometry.h"
#include "framework/window_config.h"

namespace nuvel::fw {

struct ProductInfo {
  std::string display_name;
  std::string version;
  std::string identifier;
  std::string package_name;
  std::vector<std::string> authors;
  std::string description;
};

struct UpdaterSettings {
  std::vector<std::string> endpoints;
  std::string public_key;
  std::string windows_install_mode;
};

// The immutable application configuration, built once at start-up.
struct AppContext {
  ProductInfo product;
  std::vector<WindowSpec> windows;  // in creation order
  AccessTable access;
  UpdaterSettings updater;
  std::optional<RgbaImage> default_window_icon;
  const AssetBundle* assets = nullptr;  // never null in a built context
};

}  // namespace nuvel::fw
