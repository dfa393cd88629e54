#include "framework/gtk/desktop_system.h"

#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "framework/os_error.h"

namespace nuvel::fw::gtk {
namespace {

std::filesystem::path home_dir() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && *home == '/') return home;
  return g_get_home_dir();
}

// XDG variables count only when they hold an absolute path.
std::optional<std::filesystem::path> xdg_dir(const char* variable) {
  const char* value = std::getenv(variable);
  if (value == nullptr || *value != '/') return std::nullopt;
  return std::filesystem::path(value);
}

// A folder only this user can enter: created 0700, or an existing one that is a real folder
// owned by this user and not open to others.
Status ensure_private_dir(const std::filesystem::path& dir) {
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return fail(os_error_text(errno));
  struct stat info {};
  if (::lstat(dir.c_str(), &info) != 0) return fail(os_error_text(errno));
  if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid()) {
    return fail(dir.string() + " is not a folder of this user");
  }
  if ((info.st_mode & 077) != 0 && ::chmod(dir.c_str(), 0700) != 0)
    return fail(os_error_text(errno));
  return {};
}

}  // namespace

Status DesktopSystem::open_url(const std::string& url) {
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) {
    std::string message = error != nullptr ? error->message : "no handler for " + url;
    g_clear_error(&error);
    return fail(message);
  }
  return {};
}

Result<std::filesystem::path> DesktopSystem::executable_path() {
  std::error_code error;
  std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return fail(error.message() + " (os error " + std::to_string(error.value()) + ")");
  return path;
}

std::filesystem::path DesktopSystem::user_config_dir() {
  return xdg_dir("XDG_CONFIG_HOME").value_or(home_dir() / ".config");
}

std::filesystem::path DesktopSystem::user_data_dir() {
  return xdg_dir("XDG_DATA_HOME").value_or(home_dir() / ".local" / "share") / app_name_;
}

Result<std::filesystem::path> DesktopSystem::runtime_dir() {
  std::lock_guard lock(runtime_mutex_);
  if (runtime_dir_) return *runtime_dir_;
  if (auto base = xdg_dir("XDG_RUNTIME_DIR")) {
    std::filesystem::path dir = *base / app_name_;
    if (ensure_private_dir(dir)) {
      runtime_dir_ = dir;
      return dir;
    }
  }
  // No usable runtime folder: one of this user's under the temporary folder, the same for every
  // run (so that a later start finds the running copy), or failing that a fresh one.
  std::filesystem::path base = xdg_dir("TMPDIR").value_or("/tmp");
  std::filesystem::path own = base / (app_name_ + "-" + std::to_string(::getuid()));
  if (ensure_private_dir(own)) {
    runtime_dir_ = own;
    return own;
  }
  std::string pattern = (base / (app_name_ + "-XXXXXX")).string();
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (::mkdtemp(buffer.data()) == nullptr) return fail(os_error_text(errno));
  runtime_dir_ = std::filesystem::path(buffer.data());
  return *runtime_dir_;
}

}  // namespace nuvel::fw::gtk
