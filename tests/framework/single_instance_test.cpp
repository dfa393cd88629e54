/*
 * Checks that one copy of the program runs per profile folder and that later starts pass their
 * request to it. instance_place() derives a lock and a socket path, claim() takes the lock, and
 * serve() starts answering requests at the socket. start_or_hand_over() either becomes the running
 * copy or hands its request over, while hand_over() does the latter alone. The copy is alive as
 * long as its RunningInstance object, so the scope of that object decides what the other calls
 * find.
 */
#include "framework/single_instance.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace nuvel::fw {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

class SingleInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the name gives each test process a folder of its own, so runs side by side
    // do not meet at the same lock.
    runtime_ = fs::path(::testing::TempDir()) / ("nuvel-instance-" + std::to_string(::getpid()));
    fs::create_directories(runtime_);
    Result<InstancePlace> place = instance_place(runtime_, "/home/u/.local/share/nuvel-pet");
    ASSERT_TRUE(place) << place.error();
    place_ = *place;
  }
  void TearDown() override { fs::remove_all(runtime_); }

  // The requests the running copy heard, answered with `reply`.
  RunningInstance::Handler recorder(std::string reply = kRequestDone) {
    // The lock lets a request be recorded on one thread while the test reads the list on another.
    // The handler keeps a pointer to the fixture; the copies it is given to are locals of the test
    // body and are gone before the fixture is.
    return [this, reply](const std::string& request) {
      std::lock_guard lock(mutex_);
      heard_.push_back(request);
      return reply;
    };
  }
  std::vector<std::string> heard() {
    std::lock_guard lock(mutex_);
    return heard_;
  }

  fs::path runtime_;
  InstancePlace place_;
  std::mutex mutex_;
  std::vector<std::string> heard_;
};

TEST_F(SingleInstanceTest, ASecondStartHandsItsRequestToTheFirstAndEnds) {
  Result<InstanceStart> first = start_or_hand_over(place_, "show", 5s);
  ASSERT_TRUE(first) << first.error();
  ASSERT_TRUE(first->running);
  // Without this the next start would find a copy that does not answer and wait for its full 5 s.
  ASSERT_TRUE(first->running->serve(recorder()));

  Result<InstanceStart> second = start_or_hand_over(place_, "settings", 5s);
  ASSERT_TRUE(second) << second.error();
  // A success without a running copy means that the request was handed over and this start should
  // end.
  EXPECT_FALSE(second->running);
  EXPECT_EQ(heard(), std::vector<std::string>{"settings"});

  // The first still runs: nobody else gets the lock.
  Result<std::unique_ptr<RunningInstance>> third = RunningInstance::claim(place_);
  // claim() has three outcomes: an error, a null pointer when another copy holds the lock, and an
  // instance when the lock was free. The held lock is thus no error.
  ASSERT_TRUE(third) << third.error();
  EXPECT_FALSE(*third);
}

TEST_F(SingleInstanceTest, RequestsWaitForACopyThatIsNotServingYet) {
  Result<InstanceStart> first = start_or_hand_over(place_, "show", 5s);
  ASSERT_TRUE(first && first->running);
  // The copy is still starting: its loop serves a moment after the second start asked.
  std::thread late([&] {
    // Short against the 5 s that hand_over() allows, so the request is waiting when serving
    // begins.
    std::this_thread::sleep_for(200ms);
    ASSERT_TRUE(first->running->serve(recorder()));
  });
  Result<bool> handed = hand_over(place_, "toggle", 5s);
  // Joined before the assertions: a failed ASSERT leaves the function, and destroying a thread
  // that is still joinable ends the whole process.
  late.join();
  ASSERT_TRUE(handed) << handed.error();
  EXPECT_TRUE(*handed);
  EXPECT_EQ(heard(), std::vector<std::string>{"toggle"});
}

TEST_F(SingleInstanceTest, AStaleLockOfACopyKilledHardDoesNotStopAStart) {
  // The child reports through this pipe that it has claimed the place, so it is not killed too
  // early.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t crashed = ::fork();
  ASSERT_GE(crashed, 0);
  // The child then sleeps until SIGKILL, which runs no destructors, so its files stay behind as
  // after a hard crash.
  if (crashed == 0) {
    Result<std::unique_ptr<RunningInstance>> claimed = RunningInstance::claim(place_);
    const char got = claimed && *claimed ? 'y' : 'n';
    (void)!::write(ready[1], &got, 1);
    ::pause();
    ::_exit(0);
  }
  char got = 0;
  const ssize_t read = ::read(ready[0], &got, 1);
  ::close(ready[0]);
  ::close(ready[1]);
  ::kill(crashed, SIGKILL);
  ::waitpid(crashed, nullptr, 0);
  // Checked only after the child is killed and reaped, so a failure here leaves no sleeping
  // process behind.
  ASSERT_EQ(read, 1);
  ASSERT_EQ(got, 'y');
  // The file outlives its owner, so its mere existence must not be taken for a running copy.
  ASSERT_TRUE(fs::exists(place_.lock));
  ASSERT_TRUE(fs::exists(place_.socket));  // left behind by the killed copy

  Result<InstanceStart> start = start_or_hand_over(place_, "show", 5s);
  ASSERT_TRUE(start) << start.error();
  ASSERT_TRUE(start->running);
  ASSERT_TRUE(start->running->serve(recorder()));
  // and the new copy is reached at the old address
  Result<bool> handed = hand_over(place_, "settings", 5s);
  ASSERT_TRUE(handed) << handed.error();
  EXPECT_TRUE(*handed);
  EXPECT_EQ(heard(), std::vector<std::string>{"settings"});
}

TEST_F(SingleInstanceTest, HandingOverWithNoneRunningStartsNone) {
  Result<bool> handed = hand_over(place_, "quit", 5s);
  ASSERT_TRUE(handed) << handed.error();
  // No running copy is a plain false, not an error, and asking leaves no socket behind.
  EXPECT_FALSE(*handed);
  EXPECT_FALSE(fs::exists(place_.socket));
  Result<std::unique_ptr<RunningInstance>> claimed = RunningInstance::claim(place_);
  // Claiming succeeds, so the attempt to hand over did not keep the lock either. From here on this
  // object is the running copy, and a wait of 0 ms gives up at once.
  ASSERT_TRUE(claimed && *claimed);
  EXPECT_FALSE(wait_until_none_runs(place_, 0ms));
}

TEST_F(SingleInstanceTest, AnEndedCopyLeavesThePlaceFree) {
  {
    Result<InstanceStart> first = start_or_hand_over(place_, "show", 5s);
    ASSERT_TRUE(first && first->running);
    EXPECT_FALSE(wait_until_none_runs(place_, 0ms));
  }
  // The copy ended with the block above, which freed the lock and removed the socket, so no
  // waiting is needed.
  EXPECT_TRUE(wait_until_none_runs(place_, 0ms));
  EXPECT_FALSE(fs::exists(place_.socket));
  Result<InstanceStart> next = start_or_hand_over(place_, "show", 5s);
  ASSERT_TRUE(next) << next.error();
  EXPECT_TRUE(next->running);
}

TEST_F(SingleInstanceTest, ARefusalOrNoAnswerIsAnErrorNotAHandOver) {
  Result<InstanceStart> first = start_or_hand_over(place_, "show", 5s);
  ASSERT_TRUE(first && first->running);
  // Not serving yet, and the second start does not wait: nobody answers.
  Result<InstanceStart> unanswered = start_or_hand_over(place_, "show", 0ms);
  // The lock is held but nobody answers. The start fails here and does not run as a second copy
  // beside the first.
  ASSERT_FALSE(unanswered);
  EXPECT_EQ(unanswered.error(), "the running copy does not answer");

  // Any reply other than kRequestDone counts as a refusal, and its text becomes part of the error.
  ASSERT_TRUE(first->running->serve(recorder("unknown request")));
  Result<bool> refused = hand_over(place_, "later", 5s);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "the running copy refused the request: unknown request");
}

TEST(InstancePlace, OneCopyPerProfileFolder) {
  const fs::path runtime = "/run/user/1000/nuvel-pet";
  auto place = [&](const fs::path& profile) { return instance_place(runtime, profile).value(); };
  const InstancePlace base = place("/home/u/.local/share/nuvel-pet");
  EXPECT_EQ(base.lock.parent_path(), runtime);
  EXPECT_EQ(base.socket.parent_path(), runtime);
  EXPECT_NE(base.lock, base.socket);
  struct Row {
    const char* profile;
    bool same;
  };
  // Spellings of one folder, with a slash at the end or a "." inside, must give the same place.
  // The last two share the final name nuvel-pet with the base, so the names have to come from the
  // whole path.
  const Row rows[] = {
      {"/home/u/.local/share/nuvel-pet", true},   {"/home/u/.local/share/nuvel-pet/", true},
      {"/home/u/.local/share/./nuvel-pet", true}, {"/home/u/other-data/nuvel-pet", false},
      {"/home/v/.local/share/nuvel-pet", false},
  };
  for (const Row& row : rows) {
    const InstancePlace other = place(row.profile);
    EXPECT_EQ(other.lock == base.lock, row.same) << row.profile;
    EXPECT_EQ(other.socket == base.socket, row.same) << row.profile;
  }
}

TEST(InstancePlace, AFolderTooLongForASocketAddressIsRefused) {
  // A Unix socket address on Linux holds 108 bytes. The folder alone takes 5 + 120 = 125, so the
  // length is refused up front and not cut to a wrong path.
  Result<InstancePlace> place = instance_place(fs::path("/tmp") / std::string(120, 'r'), "/p");
  ASSERT_FALSE(place);
  EXPECT_NE(place.error().find("too long"), std::string::npos) << place.error();
}

}  // namespace
}  // namespace nuvel::fw
