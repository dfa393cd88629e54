/*
 * Feeds CrashRecovery a series of crash times and checks, crash by crash, whether the page is to
 * reload at once or wait until its window is shown. Each decision depends on the reloads already
 * granted, so the crashes must be passed in order to one object.
 */
#include "framework/page_recovery.h"

#include <gtest/gtest.h>

#include <vector>

namespace nuvel::fw {
namespace {

using namespace std::chrono_literals;
using Decision = CrashRecovery::Decision;
constexpr Decision kReload = Decision::reload_now;
constexpr Decision kWait = Decision::wait_for_show;

TEST(CrashRecovery, APageReloadsAfterACrashUntilItKeepsCrashing) {
  struct Case {
    const char* name;
    std::vector<std::chrono::seconds> crashes;  // since the first
    std::vector<Decision> decisions;
  };
  // Three reloads fit in a minute. In the fourth case the crash at 59 s waits because those at 0,
  // 10 and 20 s still count; at 60 s the first is exactly a minute old and drops out, which makes
  // room.
  const Case cases[] = {
      {"one crash", {0s}, {kReload}},
      {"crashes far apart",
       {0s, 61s, 122s, 183s, 244s},
       {kReload, kReload, kReload, kReload, kReload}},
      {"a crash loop stops at the limit",
       {0s, 2s, 4s, 6s, 8s},
       {kReload, kReload, kReload, kWait, kWait}},
      {"the limit counts within the last minute",
       {0s, 10s, 20s, 59s, 60s, 70s, 80s},
       {kReload, kReload, kReload, kWait, kReload, kReload, kReload}},
      {"a crash that waited counts no reload",
       {0s, 1s, 2s, 3s, 30s, 61s},
       {kReload, kReload, kReload, kWait, kWait, kReload}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CrashRecovery recovery;
    // Times are handed in and not read from the clock, so minutes pass without waiting.
    const CrashRecovery::Clock::time_point start{100h};
    std::vector<Decision> decided;
    for (auto at : c.crashes) decided.push_back(recovery.after_crash(start + at));
    EXPECT_EQ(decided, c.decisions);
  }
}

}  // namespace
}  // namespace nuvel::fw
