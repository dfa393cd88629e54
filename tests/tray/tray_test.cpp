/*
 * Runs the tray menu against a headless backend that records window operations and emitted events.
 * The fixture builds an app and its tray for each test and then clears the logs, so a test sees
 * only what its own clicks and commands caused. Clicks go in by entry id; the outcome is read back
 * as operation strings, events, window state and the check mark of the always-on-top entry. The
 * last tests build their own app to cover a missing settings window, a tray that can't be created
 * and a missing icon.
 */
#include "tray/tray.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "headless_app.h"
#include "tray/tray_actions.h"

namespace nuvel {
namespace {

using Operations = std::vector<std::string>;
using Events = std::vector<fw::HeadlessEvent>;

fw::HeadlessEvent to_pet(std::string payload) { return {"tray-action", "pet", std::move(payload)}; }
fw::HeadlessEvent settings_open(std::string payload) {
  return {"settings-open", "settings", std::move(payload)};
}

class TrayMenuTest : public ::testing::Test {
 protected:
  // ASSERT can't be used in a constructor, so a failed build is only recorded here and leaves
  // tray_ empty.
  TrayMenuTest() {
    Result<fw::Tray> tray = build_tray(app_.app());
    EXPECT_TRUE(tray);
    if (tray) tray_ = std::move(*tray);
    // Drops what the setup logged, since the tests compare whole logs and not just their last
    // entries.
    app_.backend().clear_logs();
  }

  fw::HeadlessBackend& backend() { return app_.backend(); }
  Operations ops(std::string_view label) { return backend().operations(label); }
  // The ASSERT leaves only this helper: after an id the backend doesn't accept, the test is marked
  // failed but goes on.
  void click(std::string_view id) { ASSERT_TRUE(backend().click_tray(id)) << id; }
  // Gives no value both when the entry is missing and when it has no check mark, so a comparison
  // with true or false fails in either case.
  std::optional<bool> top_mark() {
    for (const fw::TrayMenuItem& item : backend().tray_items()) {
      if (item.id == "top") return item.checked;
    }
    return std::nullopt;
  }

  testing::PetApp app_{tray_commands()};
  // Declared after app_, so the tray is destroyed before the app it was built from.
  std::optional<fw::Tray> tray_;
};

TEST_F(TrayMenuTest, MenuHasTheNineEntriesInOrder) {
  struct Expected {
    const char* id;
    const char* text;
    bool separator;
    std::optional<bool> checked;
  };
  // No value in `checked` means an entry without a mark, which is not the same as an unchecked
  // one. Only "top" has a mark, and it starts out on.
  const Expected expected[] = {
      {"menu", "主菜单", false, std::nullopt},
      {"show", "显示 / 隐藏桌宠", false, std::nullopt},
      {"", "", true, std::nullopt},
      {"cycle_size", "切换尺寸", false, std::nullopt},
      {"top", "置顶显示", false, true},
      {"reset_pos", "重置位置", false, std::nullopt},
      {"", "", true, std::nullopt},
      {"about", "关于", false, std::nullopt},
      {"quit", "退出桌宠", false, std::nullopt},
  };
  const std::vector<fw::TrayMenuItem> items = backend().tray_items();
  // Has to stop the test on a mismatch, because the loop below indexes `expected` by the position
  // in `items`.
  ASSERT_EQ(items.size(), std::size(expected));
  for (std::size_t i = 0; i < items.size(); ++i) {
    EXPECT_EQ(items[i].id, expected[i].id) << i;
    EXPECT_EQ(items[i].text, expected[i].text) << i;
    EXPECT_EQ(items[i].separator, expected[i].separator) << i;
    EXPECT_EQ(items[i].checked, expected[i].checked) << i;
    EXPECT_TRUE(items[i].enabled) << i;
  }
}

TEST_F(TrayMenuTest, IconIsTheDefaultWindowIconWithTheProductTooltip) {
  const std::optional<fw::TraySpec> config = backend().tray_spec();
  ASSERT_TRUE(config);
  EXPECT_EQ(config->tooltip, "Nuvel Pet");
  EXPECT_EQ(config->icon.width, 1u);
  // Width 1 and four RGBA bytes make a single pixel, so this compares the whole image.
  EXPECT_EQ(config->icon.rgba, (std::vector<std::uint8_t>{9, 8, 7, 255}));
  EXPECT_TRUE(config->menu_on_left_click);
}

TEST_F(TrayMenuTest, SimpleEntriesSendTheirActions) {
  struct Case {
    const char* id;
    Events events;
  };
  const Case cases[] = {
      {"cycle_size", {to_pet(R"({"action":"cycle-size"})")}},
      {"reset_pos", {to_pet(R"({"action":"reset-position"})")}},
      {"menu", {settings_open(R"({"target":"main"})")}},
      {"about", {settings_open(R"({"target":"about"})")}},
  };
  for (const Case& c : cases) {
    click(c.id);
    EXPECT_EQ(backend().emitted(), c.events) << c.id;
    // These entries leave the pet window itself alone; what they cause is the one event and, for
    // two of them, work on the settings window.
    EXPECT_EQ(ops("pet"), Operations{}) << c.id;
    // The logs add up over clicks, so without this the next case would also see this one's event.
    backend().clear_logs();
  }
}

TEST_F(TrayMenuTest, SettingsWindowIsRestoredShownAndFocusedBeforeItHears) {
  // Starts from a minimized window, so that the state checks at the end show it was really
  // restored.
  backend().set_minimized("settings", true);
  click("about");
  // Beside the 400 x 400 pet in the top-left corner, 16 px clear of it.
  EXPECT_EQ(ops("settings"), (Operations{"unminimize", "set_position 416 0", "show", "set_focus"}));
  EXPECT_EQ(backend().received_events("settings"), Events{settings_open(R"({"target":"about"})")});
  const auto settings = backend().window("settings");
  EXPECT_TRUE(settings->visible);
  EXPECT_FALSE(settings->minimized);
}

TEST_F(TrayMenuTest, AlwaysOnTopFlipsThePetWindowsState) {
  click("top");
  EXPECT_EQ(ops("pet"), Operations{"set_always_on_top false"});
  EXPECT_EQ(backend().emitted(), Events{to_pet(R"({"action":"always-on-top","value":false})")});
  EXPECT_EQ(top_mark(), false);
  backend().clear_logs();
  // The second click must go the other way, which shows that the entry toggles and doesn't just
  // switch the state off.
  click("top");
  EXPECT_EQ(ops("pet"), Operations{"set_always_on_top true"});
  EXPECT_EQ(backend().emitted(), Events{to_pet(R"({"action":"always-on-top","value":true})")});
  EXPECT_EQ(top_mark(), true);
}

TEST_F(TrayMenuTest, AlwaysOnTopTogglesTheWindowEvenWhereTheMarkSaidOtherwise) {
  // Turned off elsewhere while the mark still shows it on.
  ASSERT_TRUE(app_.app().find_window("pet")->set_always_on_top(false));
  backend().clear_logs();
  click("top");
  // The new state is the opposite of the window's own false. Had it been derived from the mark,
  // which still said true, the click would have set false again.
  EXPECT_EQ(ops("pet"), Operations{"set_always_on_top true"});
  EXPECT_TRUE(backend().window("pet")->always_on_top);
  EXPECT_EQ(top_mark(), true);
  EXPECT_EQ(backend().emitted(), Events{to_pet(R"({"action":"always-on-top","value":true})")});
}

TEST_F(TrayMenuTest, WithoutThePetWindowShowAndTopDoNothing) {
  backend().inject_destroyed("pet");
  backend().clear_logs();
  click("top");
  click("show");
  // The mark keeps its old value, since no window changed state for it to follow.
  EXPECT_EQ(top_mark(), true);
  EXPECT_EQ(backend().emitted(), Events{});
  EXPECT_EQ(ops("chat"), Operations{});
}

TEST_F(TrayMenuTest, ShowHidesThePetWithItsChatAndBringsBothBack) {
  // The chat has to be open before the first click; only then is there something to hide with the
  // pet and bring back later.
  ASSERT_TRUE(app_.app().find_window("chat")->show());
  backend().clear_logs();
  click("show");
  EXPECT_EQ(ops("pet"), Operations{"hide"});
  EXPECT_EQ(ops("chat"), Operations{"hide"});
  backend().clear_logs();
  click("show");
  EXPECT_EQ(ops("pet"), (Operations{"show", "unminimize"}));
  EXPECT_TRUE(backend().window("chat")->visible);
  EXPECT_TRUE(backend().window("pet")->visible);
  // The logs were cleared before the second click, so this says that bringing the chat back sends
  // no chat-state event.
  EXPECT_EQ(backend().emitted("chat-state"), Events{});
}

// The counterpart of the test above: the chat was not visible when the pet was hidden, so the
// second click must not open it.
TEST_F(TrayMenuTest, ShowWithTheChatClosedBringsOnlyThePetBack) {
  click("show");
  click("show");
  EXPECT_TRUE(backend().window("pet")->visible);
  EXPECT_FALSE(backend().window("chat")->visible);
}

TEST_F(TrayMenuTest, UnreadableVisibilityCountsAsHidden) {
  // The pet is visible at this point, so a successful query would have led to "hide". The failed
  // one takes the other branch and shows the window.
  backend().fail_next("pet", "is_visible", "no answer");
  click("show");
  EXPECT_EQ(ops("pet"), (Operations{"show", "unminimize"}));
}

TEST_F(TrayMenuTest, QuitEndsTheLoopWithCodeZero) {
  click("quit");
  // Lets queued work run before the exit code is read.
  backend().run_pending();
  EXPECT_EQ(backend().exit_code(), 0);
}

TEST_F(TrayMenuTest, UnknownIdChangesNothing) {
  // Ids match exactly: "Quit" is not "quit", and the empty string is the id the separators carry.
  handle_tray_click(app_.app(), "Quit");
  handle_tray_click(app_.app(), "");
  // Gives a quit that was wrongly queued the chance to show up in the exit code below.
  backend().run_pending();
  EXPECT_EQ(backend().emitted(), Events{});
  EXPECT_EQ(backend().exit_code(), std::nullopt);
  EXPECT_EQ(ops("pet"), Operations{});
  EXPECT_EQ(top_mark(), true);
}

TEST_F(TrayMenuTest, ShowSettingsCommand) {
  struct Case {
    const char* name;
    const char* args;
    std::string payload;
  };
  // A missing target and a null one both become "main". Any other string is passed on, and its
  // quotes must come out escaped again in the payload.
  const Case cases[] = {
      {"no target", "{}", R"({"target":"main"})"},
      {"null target", R"({"target":null})", R"({"target":"main"})"},
      {"agent control", R"({"target":"session-control"})", R"({"target":"session-control"})"},
      {"unknown target passes unchanged", R"({"target":"Main \"x\""})",
       R"({"target":"Main \"x\""})"},
  };
  for (const Case& c : cases) {
    const std::optional<fw::HeadlessAnswer> answer =
        backend().invoke("chat", "show_settings", c.args);
    ASSERT_TRUE(answer) << c.name;
    EXPECT_TRUE(answer->ok) << c.name << ": " << answer->error;
    EXPECT_EQ(answer->value, "null") << c.name;
    EXPECT_EQ(backend().emitted(), Events{settings_open(c.payload)}) << c.name;
    backend().clear_logs();
  }
  // A target of the wrong type is refused with an error that names the field, and no event goes
  // out.
  const std::optional<fw::HeadlessAnswer> bad =
      backend().invoke("chat", "show_settings", R"({"target":5})");
  ASSERT_TRUE(bad);
  EXPECT_FALSE(bad->ok);
  EXPECT_NE(bad->error.find("`target`"), std::string::npos) << bad->error;
  EXPECT_EQ(backend().emitted(), Events{});
}

TEST(TrayWithoutSettings, ShowSettingsNamesTheMissingWindow) {
  // Only the pet window is declared, so there is no settings window to open.
  testing::PetApp app{tray_commands(), {testing::window_spec("pet", 400, 400, true)}};
  const std::optional<fw::HeadlessAnswer> answer =
      app.backend().invoke("pet", "show_settings", "{}");
  ASSERT_TRUE(answer);
  EXPECT_FALSE(answer->ok);
  EXPECT_EQ(answer->error, "settings 窗口未预创建");
  // From the tray the error goes nowhere.
  ASSERT_TRUE(build_tray(app.app()));
  EXPECT_TRUE(app.backend().click_tray("menu"));
  EXPECT_EQ(app.backend().emitted(), Events{});
}

TEST(TrayBuild, FailureIsTheSetupError) {
  testing::PetApp app{tray_commands()};
  // The backend's own error text must come back from build_tray unchanged.
  app.backend().fail_next("tray", "create_tray", "no status area");
  const Result<fw::Tray> tray = build_tray(app.app());
  ASSERT_FALSE(tray);
  EXPECT_EQ(tray.error(), "no status area");
}

// A function of its own, so the death test can run both the setup and the fatal call in its child
// process. The nullopt leaves the app without a default icon.
void build_tray_without_icon() {
  testing::PetApp app{tray_commands(), testing::PetApp::default_windows(), std::nullopt};
  (void)build_tray(app.app());
}

TEST(TrayBuildDeathTest, NoDefaultIconStopsTheProgram) {
  // In this style the child runs the test binary afresh instead of going on from a bare fork,
  // which matters once other threads exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(build_tray_without_icon(), ::testing::ExitedWithCode(1),
              "the bundle icon must be configured for the tray");
}

}  // namespace
}  // namespace nuvel
