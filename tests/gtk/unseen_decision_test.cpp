/*
 * Runs screen_unseen over a table of what the screen saver, the display power and the session lock
 * say, any of which may be missing. One signal that speaks for unseen is enough, whatever the
 * others say, and a missing signal counts as seen.
 */
#include "framework/gtk/unseen_decision.h"

#include <gtest/gtest.h>

namespace nuvel::fw::gtk {
namespace {

TEST(ScreenUnseen, FromTheSaverThePowerAndTheLock) {
  struct Case {
    const char* name;
    ScreenSignals signals;
    bool unseen;
  };
  // The signals stand in the order saver, power, lock. In "display suspended" the saver is off and
  // the session unlocked, so the power level alone decides.
  const Case cases[] = {
      {"nothing told", {}, false},
      {"saver off", {SaverState::off, PowerLevel::on, false}, false},
      {"saver disabled", {SaverState::disabled, PowerLevel::on, false}, false},
      {"saver on", {SaverState::on, PowerLevel::on, false}, true},
      {"saver cycling", {SaverState::cycling, std::nullopt, std::nullopt}, true},
      {"display in standby", {SaverState::off, PowerLevel::standby, std::nullopt}, true},
      {"display suspended", {SaverState::off, PowerLevel::suspend, false}, true},
      {"display off", {std::nullopt, PowerLevel::off, std::nullopt}, true},
      {"display off under the saver", {SaverState::on, PowerLevel::off, false}, true},
      {"power management disabled", {SaverState::off, std::nullopt, false}, false},
      {"locked", {SaverState::off, PowerLevel::on, true}, true},
      {"locked, no X server word", {std::nullopt, std::nullopt, true}, true},
      {"unlocked, no X server word", {std::nullopt, std::nullopt, false}, false},
      {"lock unknown", {SaverState::off, PowerLevel::on, std::nullopt}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(screen_unseen(c.signals), c.unseen) << c.name;
}

}  // namespace
}  // namespace nuvel::fw::gtk
