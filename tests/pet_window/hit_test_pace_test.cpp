#include "pet_window/hit_test_pace.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace nuvel {
namespace {

using namespace std::chrono_literals;

// A rest is ended by the screen being seen again, never by time: a pace whose thread did not wake
// would hold this test until its time-out.
TEST(HitTestPace, AThreadRestingWhileUnseenGoesOnOnceTheScreenIsSeen) {
  HitTestPace pace(1ms);
  pace.set_unseen(true);
  std::atomic<int> passes = 0;
  std::thread thread([&] {
    for (int i = 0; i < 3; ++i) {
      pace.wait();
      passes += 1;
    }
  });
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(passes, 0);
  pace.set_unseen(false);
  thread.join();
  EXPECT_EQ(passes, 3);
}

TEST(HitTestPace, WhileSeenEachWaitIsOnePeriod) {
  HitTestPace pace(20ms);
  pace.set_unseen(true);
  pace.set_unseen(false);
  const auto start = std::chrono::steady_clock::now();
  pace.wait();
  pace.wait();
  EXPECT_GE(std::chrono::steady_clock::now() - start, 40ms);
}

}  // namespace
}  // namespace nuvel
