/*
 * Decides whether this process needs a replacement session bus address and, if so, puts it into
 * the environment. The decision gets its environment and socket lookups as functions, so it can be
 * run without the real system.
 */
#include "main/session_bus.h"

#include <sys/stat.h>

#include <cstdlib>

namespace nuvel {

std::optional<std::string> session_bus_override(
    const std::function<const char*(const char*)>& getenv,
    const std::function<bool(const std::string&)>& is_socket) {
  const char* address = getenv("DBUS_SESSION_BUS_ADDRESS");
  // A variable that is set but empty counts as unset, here and for the runtime directory.
  if (address != nullptr && *address != '\0') return std::nullopt;
  // The user bus of a systemd session: both libraries look there before autolaunching.
  const char* runtime = getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && *runtime != '\0' && is_socket(std::string(runtime) + "/bus")) {
    return std::nullopt;
  }
  return std::string(kNoSessionBusAddress);
}

void keep_session_bus_from_autolaunching() {
  std::optional<std::string> address =
      session_bus_override([](const char* name) { return std::getenv(name); },
                           [](const std::string& path) {
                             struct stat info {};
                             return ::stat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
                           });
  // The 1 overwrites, since the variable may exist with an empty value.
  if (address) ::setenv("DBUS_SESSION_BUS_ADDRESS", address->c_str(), 1);
}

}  // namespace nuvel
