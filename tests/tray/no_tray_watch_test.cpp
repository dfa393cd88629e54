/*
 * Drives NoTrayWatch with a clock that the tests move by hand, so seconds of patience pass without
 * waiting. A list of looks is replayed through one watch, and the times at which it said to tell
 * the user are compared with the expected ones. A second test follows watching() through both ways
 * of ending: the user was told, or the icon was seen.
 */
#include "tray/no_tray_watch.h"

#include <gtest/gtest.h>

#include <vector>

namespace nuvel {
namespace {

using namespace std::chrono_literals;
using TimePoint = std::chrono::steady_clock::time_point;

// Looks at the tray at the given times after the start, with the tray shown or not.
struct Look {
  std::chrono::milliseconds at;
  bool shown;
};

// The times at which the watch said to tell the user.
std::vector<std::chrono::milliseconds> tells(const std::vector<Look>& looks) {
  const TimePoint start{};
  TimePoint now = start;
  // Reads `now` by reference, so changing the variable before a look is what moves the watch's
  // time.
  NoTrayWatch watch([&] { return now; });
  std::vector<std::chrono::milliseconds> told;
  for (const Look& look : looks) {
    now = start + look.at;
    if (watch.tell_now(look.shown)) told.push_back(look.at);
  }
  return told;
}

TEST(NoTrayWatch, TellsOnceWhenNoTrayShowedTheIconInTime) {
  using Told = std::vector<std::chrono::milliseconds>;
  struct Row {
    const char* what;
    std::vector<Look> looks;
    Told told;
  };
  // The looks at 4999 ms and 5 s pin the limit: one millisecond short stays silent, the limit
  // itself tells.
  const Row rows[] = {
      {"no tray at all",
       {{1s, false}, {4999ms, false}, {5s, false}, {6s, false}, {60s, false}},
       Told{5s}},
      {"the first look comes late", {{9s, false}, {10s, false}}, Told{9s}},
      {"a tray embeds the icon in time",
       {{1s, false}, {3s, true}, {5s, false}, {9s, false}},
       Told{}},
      {"a tray that shows it at once", {{0ms, true}, {6s, false}}, Told{}},
      {"a tray that comes after the telling", {{5s, false}, {7s, true}, {8s, false}}, Told{5s}},
      {"the tray shows it just at the end of the patience", {{5s, true}, {6s, false}}, Told{}},
  };
  for (const Row& row : rows) EXPECT_EQ(tells(row.looks), row.told) << row.what;
}

TEST(NoTrayWatch, StopsWatchingOnceDecided) {
  TimePoint now{};
  NoTrayWatch told([&] { return now; });
  EXPECT_TRUE(told.watching());
  EXPECT_FALSE(told.tell_now(false));
  EXPECT_TRUE(told.watching());
  now += NoTrayWatch::kPatience;
  EXPECT_TRUE(told.tell_now(false));
  EXPECT_FALSE(told.watching());

  NoTrayWatch found([&] { return now; });
  EXPECT_FALSE(found.tell_now(true));
  EXPECT_FALSE(found.watching());
}

}  // namespace
}  // namespace nuvel
