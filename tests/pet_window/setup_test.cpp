#include "main/setup.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "headless_app.h"
#include "pet_window/pet_window_commands.h"
#include "tray/tray_actions.h"

namespace nuvel {
namespace {

using namespace std::chrono_literals;

TEST(OwnerChange, ZeroIsAFailureOnlyWithALastError) {
  EXPECT_EQ(owner_change_error(0, 0), std::nullopt);  // there was no owner before
  EXPECT_EQ(owner_change_error(0x10a2, 0), std::nullopt);
  EXPECT_EQ(owner_change_error(0x10a2, 5), std::nullopt);
  EXPECT_EQ(owner_change_error(0, 1400), 1400u);
}

TEST(SetupStep, MissingWindowsOrOwnershipFailBeforeAnythingStarts) {
  struct Case {
    const char* name;
    std::vector<fw::WindowSpec> windows;
    const char* failing_operation;  // on the chat window
    std::string error;
  };
  const Case cases[] = {
      {"no pet", {testing::window_spec("chat", 560, 380, false)}, nullptr, "pet 窗口未预创建"},
      {"no chat",
       {testing::window_spec("pet", 400, 400, true),
        testing::window_spec("settings", 800, 600, false)},
       nullptr,
       "chat 窗口未预创建"},
      {"owner refused", testing::PetApp::default_windows(), "set_owner", "BadWindow"},
  };
  for (const Case& c : cases) {
    testing::PetApp app{pet_window_commands(), c.windows};
    if (c.failing_operation) app.backend().fail_next("chat", c.failing_operation, c.error);
    const Status status = setup_app(app.app(), std::make_shared<HitMaskMap>());
    ASSERT_FALSE(status) << c.name;
    EXPECT_EQ(status.error(), c.error) << c.name;
    EXPECT_FALSE(app.backend().has_tray()) << c.name;
  }
}

// The hit-test thread runs until the process ends and holds the application: the apps below
// stay alive for the rest of the run, and main ends the process without destructors.
testing::PetApp& lasting_app() { return *new testing::PetApp(pet_window_commands()); }

TEST(SetupStep, TrayFailureFailsTheStepAfterTheThreadStarted) {
  testing::PetApp& app = lasting_app();
  app.backend().fail_next("tray", "create_tray", "no status area");
  const Status status = setup_app(app.app(), std::make_shared<HitMaskMap>());
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error(), "no status area");
  EXPECT_EQ(app.backend().window("chat")->owner, "pet");
}

// The map the page writes is the one the thread reads: a report of a pet whose left half is
// empty lets clicks through there, the right half takes them, and once the report is older than
// 1.5 s the whole window takes the mouse again.
TEST(SetupStep, HitTestThreadFollowsThePetPageReport) {
  testing::PetApp& app = lasting_app();
  fw::HeadlessBackend& backend = app.backend();
  ASSERT_TRUE(setup_app(app.app(), app.masks_handle()));
  EXPECT_EQ(backend.window("chat")->owner, "pet");
  EXPECT_TRUE(backend.has_tray());

  const fw::HeadlessWindowState pet = *backend.window("pet");
  const fw::Position left{pet.outer_position.x + 10, pet.outer_position.y + 10};
  const fw::Position right{pet.outer_position.x + 390, pet.outer_position.y + 10};
  const auto click_through = [&] { return backend.window("pet")->ignore_cursor_events; };
  const auto report = [&] {
    const std::string args = R"({"cols":2,"rows":1,"data":[0,1],"interacting":false,"winX":)" +
                             std::to_string(pet.outer_position.x) + R"(,"winY":)" +
                             std::to_string(pet.outer_position.y) + R"(,"winW":400,"winH":400})";
    std::optional<fw::HeadlessAnswer> answer = backend.invoke("pet", "update_hit_mask", args);
    ASSERT_TRUE(answer && answer->ok);
  };

  // Reports keep coming while the page is there, however slowly this machine runs.
  const auto with_reports = [&](const std::function<bool()>& done) {
    return backend.run_until([&] {
      report();
      return done();
    });
  };

  backend.set_cursor(left);
  ASSERT_TRUE(with_reports(click_through));
  const std::string at_left =
      R"({"x":)" + std::to_string(left.x) + R"(,"y":)" + std::to_string(left.y) + "}";
  EXPECT_TRUE(backend.run_until([&] {
    const std::vector<fw::HeadlessEvent> sent = backend.emitted("global-mouse");
    return !sent.empty() && sent.back() == fw::HeadlessEvent{"global-mouse", std::nullopt, at_left};
  }));

  backend.set_cursor(right);
  ASSERT_TRUE(with_reports([&] { return !click_through(); }));
  backend.set_cursor(left);
  ASSERT_TRUE(with_reports(click_through));
  // No further reports: the grid goes stale.
  const auto since = std::chrono::steady_clock::now();
  ASSERT_TRUE(backend.run_until([&] { return !click_through(); }));
  EXPECT_GE(std::chrono::steady_clock::now() - since, 1s);
}

// The pet page hears, in its own window, each time nobody can see the screen any more and each
// time someone can again.
TEST(SetupStep, PetPageHearsWhenTheScreenGoesUnseenAndComesBack) {
  testing::PetApp& app = lasting_app();
  fw::HeadlessBackend& backend = app.backend();
  ASSERT_TRUE(setup_app(app.app(), app.masks_handle()));
  ASSERT_TRUE(backend.inject_screen_unseen(true));
  ASSERT_TRUE(backend.inject_screen_unseen(false));
  ASSERT_TRUE(backend.inject_screen_unseen(true));
  backend.run_pending();
  std::vector<fw::HeadlessEvent> heard;
  for (const fw::HeadlessEvent& event : backend.received_events("pet")) {
    if (event.event != "global-mouse") heard.push_back(event);
  }
  const std::vector<fw::HeadlessEvent> expected = {
      {"screen-unseen", "pet", R"({"unseen":true})"},
      {"screen-unseen", "pet", R"({"unseen":false})"},
      {"screen-unseen", "pet", R"({"unseen":true})"},
  };
  EXPECT_EQ(heard, expected);
  for (const char* other : {"chat", "settings"}) {
    for (const fw::HeadlessEvent& event : backend.received_events(other)) {
      EXPECT_NE(event.event, "screen-unseen") << other;
    }
  }
}

// While nobody can see the screen the hit-test thread rests: a pointer that moves meanwhile is
// not sent to the pages; seen again, the thread goes on at once and sends where it is.
TEST(SetupStep, HitTestThreadRestsWhileNobodyCanSeeTheScreen) {
  testing::PetApp& app = lasting_app();
  fw::HeadlessBackend& backend = app.backend();
  ASSERT_TRUE(setup_app(app.app(), app.masks_handle()));
  const auto sent_at = [&](fw::Position at) {
    const std::string payload =
        R"({"x":)" + std::to_string(at.x) + R"(,"y":)" + std::to_string(at.y) + "}";
    for (const fw::HeadlessEvent& event : backend.emitted("global-mouse")) {
      if (event.payload == payload) return true;
    }
    return false;
  };
  const fw::Position first{11, 12};
  backend.set_cursor(first);
  ASSERT_TRUE(backend.run_until([&] { return sent_at(first); }));

  ASSERT_TRUE(backend.inject_screen_unseen(true));
  backend.run_pending();
  const fw::Position moved{31, 32};
  backend.set_cursor(moved);
  // Many periods of the pass.
  EXPECT_FALSE(backend.run_until([&] { return sent_at(moved); }, 400ms));

  ASSERT_TRUE(backend.inject_screen_unseen(false));
  EXPECT_TRUE(backend.run_until([&] { return sent_at(moved); }));
}

}  // namespace
}  // namespace nuvel
