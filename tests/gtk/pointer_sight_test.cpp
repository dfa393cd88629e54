#include "framework/gtk/pointer_sight.h"

#include <gtest/gtest.h>

namespace nuvel::fw::gtk {
namespace {

using namespace std::chrono_literals;

TEST(InputElsewhere, WhenTheDesktopSawInputTheXServerDidNot) {
  struct Case {
    const char* name;
    std::chrono::milliseconds x_idle;
    std::chrono::milliseconds desktop_idle;
    bool elsewhere;
  };
  const Case cases[] = {
      {"the same input seen by both", 500ms, 500ms, false},
      {"the desktop a little later", 500ms, 500ms - kSameInputSpread, false},
      {"the desktop later than the spread", 500ms, 500ms - kSameInputSpread - 1ms, true},
      {"the desktop just now, the X server long ago", 30s, 0ms, true},
      {"the X server later than the desktop", 100ms, 2s, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(input_elsewhere(c.x_idle, c.desktop_idle), c.elsewhere) << c.name;
  }
}

TEST(PointerSight, UnseenFromGoingElsewhereUntilTheXServerSeesItMove) {
  PointerSight sight;
  EXPECT_TRUE(sight.seen({10, 20}));
  sight.went_elsewhere();
  // The X server goes on reporting the last point it saw.
  EXPECT_FALSE(sight.seen({10, 20}));
  EXPECT_FALSE(sight.seen({10, 20}));
  EXPECT_TRUE(sight.seen({11, 20}));
  EXPECT_TRUE(sight.seen({11, 20}));
  // Gone elsewhere again: unseen again until the X server sees it move.
  sight.went_elsewhere();
  EXPECT_FALSE(sight.seen({11, 20}));
  EXPECT_TRUE(sight.seen({40, 2}));
}

}  // namespace
}  // namespace nuvel::fw::gtk
