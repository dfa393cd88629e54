#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "framework/result.h"

namespace nuvel {

// Auto-start at log-on through the XDG autostart entry <config>/autostart/NuvelPet.desktop.
// On exactly when the entry exists, whatever it holds.
class XdgAutostart {
 public:
  explicit XdgAutostart(const std::filesystem::path& config_dir);

  const std::filesystem::path& entry_path() const { return entry_; }
  bool enabled() const;
  // Writes the entry for `executable` atomically (a temporary file renamed over it).
  Status enable(const std::filesystem::path& executable, std::string_view product_name) const;
  // Removes the entry and fails when it is still there afterwards.
  Status disable() const;

 private:
  std::filesystem::path entry_;
};

// One Exec= argument, quoted by the desktop entry rules: always in double quotes, with '"', '`',
// '$' and '\' escaped by a backslash, '%' doubled.
std::string desktop_exec_argument(std::string_view argument);
// A desktop entry string value: '\', newline, tab and carriage return as escapes.
std::string desktop_string_value(std::string_view value);
// The whole entry file for `executable`.
std::string autostart_entry_text(const std::filesystem::path& executable,
                                 std::string_view product_name);

}  // namespace nuvel
