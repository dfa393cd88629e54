/*
 * Checks that a capability is allowed when it belongs to a default set that even an unknown label
 * gets, or was granted to that exact label.
 */
#include "framework/access.h"

#include <gtest/gtest.h>

namespace nuvel::fw {
namespace {

TEST(AccessTable, DefaultsForEveryWindowGrantsByLabelAndPrefixes) {
  AccessTable table;
  table.grant("pet", "window:set_position");
  // The star must stand for at least one character: `plugin:updater:check` passes, the bare
  // `plugin:updater:` does not.
  table.grant("update", "plugin:updater:*");

  struct Case {
    const char* label;
    const char* capability;
    bool allowed;
  };
  const Case cases[] = {
      {"chat", "window:outer_position", true},  // the default set
      {"chat", "event:emit_to", true},
      {"unknown", "app:info", true},
      {"pet", "window:set_position", true},
      {"chat", "window:set_position", false},
      {"chat", "window:hide", false},
      {"Pet", "window:set_position", false},  // labels match byte for byte
      {"update", "plugin:updater:check", true},
      {"update", "plugin:updater:", false},
      {"update", "plugin:updaterx:check", false},
      {"pet", "plugin:updater:check", false},
      {"pet", "window:set_position:extra", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(table.allows(c.label, c.capability), c.allowed) << c.label << " " << c.capability;
  }
}

}  // namespace
}  // namespace nuvel::fw
