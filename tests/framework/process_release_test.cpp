/*
 * Checks when the page process may be ended, given the state of all windows at once. Small
 * builders describe windows relative to a fixed moment, and release_time() turns a list of them
 * into a point in time, or into nothing while the process has to stay.
 */
#include "framework/process_release.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace nuvel::fw {
namespace {

using namespace std::chrono_literals;
using Clock = ReleasableWindow::Clock;

// A fixed moment, so the expected times are exact and do not depend on when the tests run.
const Clock::time_point kStart{100h};

// Arguments say how long ago the window was hidden; the 30 s default is the wait before release.
ReleasableWindow hidden(std::chrono::seconds ago_hidden, bool shown, bool loaded = true,
                        std::optional<std::chrono::seconds> after = 30s) {
  return {.visible = false,
          .page_loaded = loaded,
          .shown_since_load = shown,
          .hidden_since = kStart - ago_hidden,
          .release_after = after};
}

// Loaded ahead of a show that has not come, `ago` since.
ReleasableWindow ahead(std::chrono::seconds ago) {
  ReleasableWindow window = hidden(ago, false);
  // Makes up for shown_since_load being false: a page loaded ahead counts as a reason to release
  // without having been shown.
  window.loaded_ahead = true;
  return window;
}

ReleasableWindow visible() {
  return {.visible = true, .page_loaded = true, .shown_since_load = true, .release_after = 30s};
}

TEST(ProcessRelease, TheProcessEndsOnceEveryWindowHasBeenHiddenLongEnoughAfterUse) {
  struct Case {
    const char* name;
    std::vector<ReleasableWindow> windows;
    std::optional<Clock::time_point> due;
  };
  // The latest hide decides: with windows hidden 50, 5 and 20 s ago, the time is 30 s after the
  // second, so kStart + 25 s. One window shown since its load is enough for the whole group. A
  // window without a loaded page is left out, which gives kStart - 20 s in that case; a time
  // already past is a valid result and means release is due.
  const Case cases[] = {
      {"one window used, hidden 10 s ago", {hidden(10s, true)}, kStart + 20s},
      {"the last to hide sets the time",
       {hidden(50s, true), hidden(5s, false), hidden(20s, false)},
       kStart + 25s},
      {"a window on screen keeps it", {hidden(50s, true), visible()}, std::nullopt},
      {"nothing shown since the pages loaded",
       {hidden(50s, false), hidden(50s, false)},
       std::nullopt},
      {"a page that never gives its process back",
       {hidden(50s, true), hidden(50s, false, true, std::nullopt)},
       std::nullopt},
      {"a window whose page is not loaded does not count",
       {hidden(50s, true), hidden(1s, false, false)},
       kStart - 20s},
      {"no page loaded at all", {hidden(50s, true, false)}, std::nullopt},
      {"a page loaded ahead and not shown, 10 s ago", {ahead(10s)}, kStart + 20s},
      {"a page loaded ahead counts the others' pages as asked for too",
       {hidden(50s, false), ahead(5s)},
       kStart + 25s},
      {"a page loaded ahead waits for the window on screen", {ahead(50s), visible()}, std::nullopt},
      {"no windows", {}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(release_time(c.windows), c.due);
  }
}

}  // namespace
}  // namespace nuvel::fw
