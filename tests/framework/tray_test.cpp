/*
 * Runs the tray through the headless backend: the app creates it from a TraySpec, clicks go from
 * the backend to the handler, and the handler may change a check item through the Tray object. A
 * check item has two states that can differ for a while, the flag that Tray keeps and the mark
 * that the backend shows. Creation happens on the main thread after start(), and a run has one
 * tray at most.
 */
#include <gtest/gtest.h>

#include <thread>

#include "framework/app.h"
#include "tests/framework/app_harness.h"

namespace nuvel::fw {
namespace {

using testing::start;

// Holds plain items, a separator and one check item, "topmost", which starts out checked.
TraySpec menu() {
  TraySpec config;
  config.tooltip = "Nuvel Pet";
  config.items = {TrayMenuItem::item("toggle", "显示/隐藏"),
                  TrayMenuItem::check("topmost", "始终置顶", true), TrayMenuItem::separator_item(),
                  TrayMenuItem::item("quit", "退出")};
  return config;
}

// Reads the mark as the backend shows it, in contrast to Tray::is_checked(). An unknown id and an
// item without a check state both give false.
bool shown_mark(const HeadlessBackend& backend, const std::string& id) {
  for (const TrayMenuItem& item : backend.tray_items()) {
    if (item.id == id) return item.checked.value_or(false);
  }
  return false;
}

TEST(Tray, ClicksReachTheHandlerOnTheMainThread) {
  HeadlessApp harness;
  App& app = start(harness);
  std::vector<std::string> clicks;
  // The handler runs within click_tray(), so the clicks can be compared right after it without
  // running pending work.
  auto tray = app.create_tray(menu(), [&](App& handler_app, const std::string& id) {
    EXPECT_EQ(&handler_app, &app);
    EXPECT_TRUE(handler_app.on_main_thread());
    clicks.push_back(id);
  });
  ASSERT_TRUE(tray);
  EXPECT_TRUE(harness.backend().click_tray("quit"));
  EXPECT_FALSE(harness.backend().click_tray(""));  // the separator
  EXPECT_FALSE(harness.backend().click_tray("nope"));
  EXPECT_EQ(clicks, (std::vector<std::string>{"quit"}));
}

TEST(Tray, TheHandlerAloneDecidesTheCheckedFlag) {
  HeadlessApp harness;
  App& app = start(harness);
  // Declared ahead of the handler, which holds it by reference. It is empty until create_tray()
  // returns, and the handler reads it only once clicks arrive after that.
  std::optional<Tray> tray;
  bool flip = false;
  tray = *app.create_tray(menu(), [&](App&, const std::string& id) {
    if (flip) {
      ASSERT_TRUE(tray->set_checked(id, !tray->is_checked(id)));
    }
  });
  EXPECT_TRUE(tray->is_checked("topmost"));

  // A handler that decides nothing leaves flag and mark as they were.
  ASSERT_TRUE(harness.backend().click_tray("topmost"));
  EXPECT_TRUE(tray->is_checked("topmost"));
  EXPECT_TRUE(shown_mark(harness.backend(), "topmost"));

  flip = true;
  // The same click as before, but now the handler flips the flag. The change is made once, by the
  // handler, and flag and mark agree when the click returns.
  ASSERT_TRUE(harness.backend().click_tray("topmost"));
  EXPECT_FALSE(tray->is_checked("topmost"));
  EXPECT_FALSE(shown_mark(harness.backend(), "topmost"));
}

TEST(Tray, SetCheckedRefusesItemsThatAreNotCheckItems) {
  HeadlessApp harness;
  App& app = start(harness);
  Tray tray = *app.create_tray(menu(), nullptr);
  EXPECT_FALSE(tray.set_checked("quit", true));
  EXPECT_FALSE(tray.set_checked("missing", true));
  EXPECT_FALSE(tray.is_checked("quit"));
  // Refusals are settled from the tray's own items; nothing was sent to the backend.
  EXPECT_TRUE(harness.backend().tray_operations().empty());
}

TEST(Tray, SetCheckedFromAnotherThreadKeepsTheFlagAtOnceAndPostsTheMark) {
  HeadlessApp harness;
  App& app = start(harness);
  Tray tray = *app.create_tray(menu(), nullptr);
  // Joined at once, so the flag is already changed when it is read. The mark belongs to the main
  // thread and keeps its old state until run_pending() carries out the posted update.
  std::thread([&] { EXPECT_TRUE(tray.set_checked("topmost", false)); }).join();
  EXPECT_FALSE(tray.is_checked("topmost"));
  EXPECT_TRUE(shown_mark(harness.backend(), "topmost"));
  harness.backend().run_pending();
  EXPECT_FALSE(shown_mark(harness.backend(), "topmost"));
}

TEST(Tray, OnePerRunAndBuildFailuresComeBack) {
  HeadlessApp harness;
  App& app = start(harness);
  harness.backend().fail_next("tray", "create_tray", "no tray host");
  auto failed = app.create_tray(menu(), nullptr);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "no tray host");
  // The failed attempt does not use up the one tray of the run, so a retry succeeds; the attempt
  // after that is refused.
  ASSERT_TRUE(app.create_tray(menu(), nullptr));
  EXPECT_FALSE(app.create_tray(menu(), nullptr));
  Result<Tray> off_main = fail("not asked");
  std::thread([&] { off_main = app.create_tray(menu(), nullptr); }).join();
  EXPECT_FALSE(off_main);
}

TEST(Tray, TearDownRemovesTheTrayAndHidesTheWindows) {
  HeadlessApp harness;
  App& app = start(harness);
  ASSERT_TRUE(app.create_tray(menu(), nullptr));
  // Shown first, so that the hiding below is a real change.
  ASSERT_TRUE(app.find_window("pet")->show());
  harness.backend().tear_down_visible();
  EXPECT_TRUE(harness.backend().tray_removed());
  EXPECT_FALSE(harness.backend().window("pet")->visible);
  // The item was in the menu, but with the tray removed a click finds nothing.
  EXPECT_FALSE(harness.backend().click_tray("quit"));
}

}  // namespace
}  // namespace nuvel::fw
