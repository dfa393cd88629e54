/*
 * Runs session_bus_override against made-up environments and socket sets, so no real variable or
 * file is consulted. A usable address or a bus socket in the runtime folder yields no override;
 * otherwise the result is kNoSessionBusAddress.
 */
#include "main/session_bus.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace nuvel {
namespace {

struct Case {
  const char* what;
  std::map<std::string, std::string> env;
  std::set<std::string> sockets;
  // An empty optional means the environment is left as it is.
  std::optional<std::string> expected;
};

TEST(SessionBus, AutolaunchIsReplacedByAnAddressThatFailsAtOnce) {
  const std::string none = kNoSessionBusAddress;
  // The last row offers a socket at /bus, which an empty runtime folder joined with "/bus" would
  // wrongly find.
  const std::vector<Case> cases = {
      {"nothing set", {}, {}, none},
      {"empty address", {{"DBUS_SESSION_BUS_ADDRESS", ""}}, {}, none},
      {"named bus", {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/tmp/b"}}, {}, std::nullopt},
      {"user bus socket", {{"XDG_RUNTIME_DIR", "/run/user/7"}}, {"/run/user/7/bus"}, std::nullopt},
      {"runtime dir without bus", {{"XDG_RUNTIME_DIR", "/run/user/7"}}, {}, none},
      {"empty runtime dir", {{"XDG_RUNTIME_DIR", ""}}, {"/bus"}, none},
  };
  for (const Case& c : cases) {
    auto getenv = [&](const char* name) -> const char* {
      auto found = c.env.find(name);
      return found == c.env.end() ? nullptr : found->second.c_str();
    };
    auto is_socket = [&](const std::string& path) { return c.sockets.contains(path); };
    EXPECT_EQ(session_bus_override(getenv, is_socket), c.expected) << c.what;
  }
}

}  // namespace
}  // namespace nuvel
