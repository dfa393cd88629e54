/*
 * Tests how starts of the program find each other through a shared runtime folder. The first
 * launch gets a running handle, which serves request words from later launches; those come back
 * with an exit code and no handle. Because a later launch blocks until it is answered, it runs on
 * its own thread while the test thread drains the main loop of the copy. The place is held for as
 * long as the first Launch keeps its handle.
 */
#include "main/single_copy.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <future>
#include <string>

#include "core_app.h"
#include "framework/headless/headless_system.h"

namespace nuvel {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// One user's folders: the runtime folder where copies meet, and the profile.
class SingleCopyTest : public ::testing::Test {
 protected:
  // The process id in the name keeps test processes that run side by side from meeting in one
  // folder. Both folders must be set before the first launch, because they decide which copy a
  // start belongs to.
  void SetUp() override {
    root_ = fs::path(::testing::TempDir()) / ("nuvel-single-copy-" + std::to_string(::getpid()));
    fs::create_directories(root_ / "runtime");
    system_.set_runtime_dir(root_ / "runtime");
    system_.set_user_data_dir(root_ / "data" / "nuvel-pet");
  }
  void TearDown() override { fs::remove_all(root_); }

  // A later start of the program with `request`, on a thread of its own, while the test plays the
  // running copy's main loop until it has answered.
  Launch later_start(LaunchRequest request) {
    // The async policy matters: a deferred task would never report ready, and the loop below would
    // spin forever. Capturing by reference is fine because get() returns before the request
    // parameter goes out of scope.
    std::future<Launch> started =
        std::async(std::launch::async, [&] { return launch(system_, request); });
    play_loop_until(started);
    return started.get();
  }

  // The running copy's main loop, until `started` has come back.
  void play_loop_until(const std::future<Launch>& started) {
    while (started.wait_for(5ms) != std::future_status::ready) copy_.backend().run_pending();
  }

  bool pet_visible() { return copy_.backend().window("pet")->visible; }

  fs::path root_;
  fw::HeadlessSystem system_;
  testing::CoreApp copy_;
};

TEST_F(SingleCopyTest, LaterStartsHandTheirRequestsToTheRunningCopyAndEndWithZero) {
  // This object has to live to the end of the test, as its handle is what later starts talk to.
  Launch first = launch(system_, LaunchRequest::show);
  ASSERT_FALSE(first.exit_code);
  ASSERT_TRUE(first.running);
  // The handler gets the bare request word, and what it returns is the answer to the later start.
  ASSERT_TRUE(first.running->serve(
      [&](const std::string& word) { return answer_launch_request(copy_.app(), word); }));
  ASSERT_TRUE(pet_visible());

  Launch toggle = later_start(LaunchRequest::toggle);
  EXPECT_EQ(toggle.exit_code, 0);
  EXPECT_FALSE(toggle.running);
  EXPECT_FALSE(pet_visible());

  Launch show = later_start(LaunchRequest::show);
  EXPECT_EQ(show.exit_code, 0);
  EXPECT_TRUE(pet_visible());
  EXPECT_EQ(later_start(LaunchRequest::show).exit_code, 0);
  EXPECT_TRUE(pet_visible());  // shown stays shown

  // Drops the events of the earlier requests so that the exact list below holds only what the
  // settings request sent.
  copy_.backend().clear_logs();
  EXPECT_EQ(later_start(LaunchRequest::settings).exit_code, 0);
  EXPECT_TRUE(copy_.backend().window("settings")->visible);
  EXPECT_EQ(
      copy_.backend().emitted("settings-open"),
      (std::vector<fw::HeadlessEvent>{{"settings-open", "settings", R"({"target":"main"})"}}));
  EXPECT_FALSE(copy_.backend().exit_code());
}

TEST_F(SingleCopyTest, QuitEndsTheRunningCopyWithZeroAndWaitsForIt) {
  Launch first = launch(system_, LaunchRequest::show);
  ASSERT_TRUE(first.running);
  ASSERT_TRUE(first.running->serve(
      [&](const std::string& word) { return answer_launch_request(copy_.app(), word); }));

  // later_start would not do here: it returns only when the launch is done, and this launch ends
  // only after the test releases the handle further down.
  std::future<Launch> quitting =
      std::async(std::launch::async, [&] { return launch(system_, LaunchRequest::quit); });
  ASSERT_TRUE(copy_.backend().run_until([&] { return copy_.backend().exit_code().has_value(); }));
  EXPECT_EQ(copy_.backend().exit_code(), 0);
  // The quit returns once the copy has gone, lock and all.
  EXPECT_EQ(quitting.wait_for(100ms), std::future_status::timeout);
  // Stands for the end of the running process: dropping the handle is what lets the waiting quit
  // return.
  first.running.reset();
  Launch quit = quitting.get();
  EXPECT_EQ(quit.exit_code, 0);
  EXPECT_FALSE(quit.running);
}

TEST_F(SingleCopyTest, QuitWithNoneRunningStartsNone) {
  Launch quit = launch(system_, LaunchRequest::quit);
  EXPECT_EQ(quit.exit_code, 0);
  EXPECT_FALSE(quit.running);
  // Nothing holds the place afterwards: the next start is the running copy.
  Launch next = launch(system_, LaunchRequest::show);
  EXPECT_FALSE(next.exit_code);
  EXPECT_TRUE(next.running);
}

TEST_F(SingleCopyTest, AnotherProfileRunsACopyOfItsOwn) {
  Launch first = launch(system_, LaunchRequest::show);
  ASSERT_TRUE(first.running);
  fw::HeadlessSystem other;
  other.set_runtime_dir(root_ / "runtime");
  other.set_user_data_dir(root_ / "other-data" / "nuvel-pet");
  // The runtime folder is the same as for the first copy and only the data folder differs, so the
  // profile is part of what identifies a copy.
  Launch second = launch(other, LaunchRequest::show);
  EXPECT_FALSE(second.exit_code);
  EXPECT_TRUE(second.running);
}

TEST_F(SingleCopyTest, WithoutARuntimeFolderTheProgramStartsAndAQuitEnds) {
  // Without a meeting place a start goes ahead with neither exit code nor handle, so it cannot be
  // reached by later starts. A quit has nobody to ask and still ends with zero.
  system_.set_runtime_dir(fail(std::string("no runtime folder")));
  Launch start = launch(system_, LaunchRequest::show);
  EXPECT_FALSE(start.exit_code);
  EXPECT_FALSE(start.running);
  EXPECT_EQ(launch(system_, LaunchRequest::quit).exit_code, 0);
}

TEST(LaunchRequestAnswer, AnUnknownWordIsRefusedWithoutTouchingTheCopy) {
  testing::CoreApp copy;
  copy.backend().clear_logs();
  EXPECT_EQ(answer_launch_request(copy.app(), "dance"), "unknown request dance");
  // A count of zero shows that the refused word queued no work for the main loop either.
  EXPECT_EQ(copy.backend().run_pending(), 0u);
  EXPECT_TRUE(copy.backend().operations("pet").empty());
}

}  // namespace
}  // namespace nuvel
