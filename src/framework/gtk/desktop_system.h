/*
 * Gives the framework the user's folders, the program's own path and a way to open links.
 */
#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "framework/system.h"

namespace nuvel::fw::gtk {

// The freedesktop services: XDG folders, the default browser, /proc for the executable.
class DesktopSystem final : public SystemServices {
 public:
  explicit DesktopSystem(std::string app_name) : app_name_(std::move(app_name)) {}

  Status open_url(const std::string& url) override;
  Result<std::filesystem::path> executable_path() override;
  std::filesystem::path user_config_dir() override;
  std::filesystem::path user_data_dir() override;
  Result<std::filesystem::path> runtime_dir() override;

 private:
  std::string app_name_;
  std::mutex runtime_mutex_;
  // Set only on success, so a failed call is tried afresh; guarded by runtime_mutex_.
  std::optional<std::filesystem::path> runtime_dir_;
};

}  // namespace nuvel::fw::gtk
