#pragma once

#include <filesystem>
#include <string>

#include "framework/result.h"

namespace nuvel::fw {

// Desktop services outside the windows. The GTK backend talks to the real desktop; the headless
// backend records calls and uses folders the tests choose.
class SystemServices {
 public:
  virtual ~SystemServices() = default;

  // Hands the URL to the user's browser as one argument, never through a shell.
  virtual Status open_url(const std::string& url) = 0;
  // Absolute path of the running executable.
  virtual Result<std::filesystem::path> executable_path() = 0;
  // $XDG_CONFIG_HOME, or ~/.config.
  virtual std::filesystem::path user_config_dir() = 0;
  // $XDG_DATA_HOME/<app>, or ~/.local/share/<app>, for persistent web storage.
  virtual std::filesystem::path user_data_dir() = 0;
  // A private per-user runtime folder (mode 0700), e.g. for the tray icon file.
  virtual Result<std::filesystem::path> runtime_dir() = 0;
};

}  // namespace nuvel::fw
