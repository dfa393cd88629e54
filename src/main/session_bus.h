#pragma once

#include <functional>
#include <optional>
#include <string>

namespace nuvel {

// What the D-Bus libraries (GIO, libdbus) will connect to as the session bus. Both fall back to
// "autolaunch" when neither the environment nor the user bus socket names one: they then start a
// bus of their own for the X display, and its activation may start a keyring daemon that prompts
// for a new password. A desktop without a session bus has no secret service, so the program
// names an address that fails at once instead.
inline constexpr const char* kNoSessionBusAddress = "disabled:";

// The address to put into DBUS_SESSION_BUS_ADDRESS, or none to keep the environment as it is.
// `getenv` answers null for an unset variable; `is_socket` tells whether a path is a socket.
std::optional<std::string> session_bus_override(
    const std::function<const char*(const char*)>& getenv,
    const std::function<bool(const std::string&)>& is_socket);

// Applies the override to this process (and so to the web processes it starts). Runs before
// anything touches D-Bus.
void keep_session_bus_from_autolaunching();

}  // namespace nuvel
