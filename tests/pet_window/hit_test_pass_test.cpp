#include "pet_window/hit_test_pass.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace nuvel {
namespace {

using namespace std::chrono_literals;

const MonotonicTime kStart{std::chrono::hours(3)};

TEST(CursorBroadcast, DueOnMoveOrOnceASecond) {
  const CursorBroadcast last{{10, 20}, kStart};
  struct Case {
    const char* name;
    fw::CursorReading cursor;
    MonotonicTime now;
    bool due;
  };
  const Case cases[] = {
      {"moved", {{11, 20}}, kStart + 16ms, true},
      {"moved, clock backwards", {{10, 21}}, kStart - 1s, true},
      {"at rest 999 ms", {{10, 20}}, kStart + 999ms, false},
      {"at rest one second", {{10, 20}}, kStart + 1s, true},
      {"at rest, clock backwards", {{10, 20}}, kStart - 5s, false},
      {"gone out of sight where it was last seen", {{10, 20}, false}, kStart + 16ms, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(cursor_broadcast_due(last, c.cursor, c.now), c.due) << c.name;
  // The start position differs from any real cursor, even one at the far corner.
  EXPECT_TRUE(
      cursor_broadcast_due(CursorBroadcast{.last_time = kStart}, {{INT32_MIN, 0}}, kStart));
  // Out of sight at rest: once a second, like a cursor at rest; back in sight at once.
  const CursorBroadcast away{{10, 20}, kStart, false};
  EXPECT_FALSE(cursor_broadcast_due(away, {{10, 20}, false}, kStart + 500ms));
  EXPECT_TRUE(cursor_broadcast_due(away, {{10, 20}, false}, kStart + 1s));
  EXPECT_TRUE(cursor_broadcast_due(away, {{10, 20}, true}, kStart + 16ms));
}

struct Request {
  std::string label;
  bool ignore;
  bool operator==(const Request&) const = default;
};

class FakeDesktop final : public HitTestDesktop {
 public:
  Result<fw::Position> cursor = fw::Position{0, 0};
  std::map<std::string, WindowPresence, std::less<>> presences;
  std::map<std::string, HitRect, std::less<>> rects;
  bool hand_over_works = true;
  std::vector<Request> requests;
  std::vector<fw::Position> broadcasts;
  bool input_regions = false;
  std::vector<std::string> reshaped;

  bool seen = true;
  std::vector<bool> broadcast_seen;

  Result<fw::CursorReading> read_cursor() override {
    if (!cursor) return fail(cursor.error());
    return fw::CursorReading{*cursor, seen};
  }
  WindowPresence presence(std::string_view label) override {
    auto found = presences.find(label);
    return found == presences.end() ? WindowPresence::Missing : found->second;
  }
  std::optional<HitRect> live_rect(std::string_view label) override {
    auto found = rects.find(label);
    if (found == rects.end()) return std::nullopt;
    return found->second;
  }
  bool request_click_through(std::string_view label, bool ignore) override {
    if (!hand_over_works) return false;
    requests.push_back({std::string(label), ignore});
    return true;
  }
  void broadcast_cursor(fw::CursorReading reading) override {
    broadcasts.push_back(reading.position);
    broadcast_seen.push_back(reading.seen);
  }
  bool shapes_input() override { return input_regions; }
  void reshape(std::string_view label) override { reshaped.emplace_back(label); }
};

// The pet window at (100, 100), 200 x 100, its grid empty on the left half, filled on the right.
class HitTestPassTest : public ::testing::Test {
 protected:
  HitTestPassTest()
      : masks_(std::make_shared<HitMaskMap>([this] { return now_; })),
        ledger_(std::make_shared<ClickThroughLedger>()),
        pass_(desktop_, masks_, ledger_) {
    desktop_.presences["pet"] = WindowPresence::Visible;
    desktop_.rects["pet"] = {100, 100, 200, 100};
    report("pet");
  }

  void report(const std::string& label, bool sticky = false) {
    HitMaskUpdate update;
    update.cols = 2;
    update.rows = 1;
    update.data = {0, 1};
    update.win_rect = {100, 100, 200, 100};
    update.label = label;
    update.sticky = sticky;
    masks_->upsert(std::move(update));
  }

  void pass_at(fw::Position cursor) {
    now_ += 16ms;
    desktop_.cursor = cursor;
    pass_.run();
  }

  std::vector<Request> take_requests() { return std::exchange(desktop_.requests, {}); }

  static constexpr fw::Position kEmpty{120, 150};
  static constexpr fw::Position kFilled{250, 150};
  static constexpr fw::Position kOutside{400, 150};

  MonotonicTime now_ = kStart;
  FakeDesktop desktop_;
  std::shared_ptr<HitMaskMap> masks_;
  std::shared_ptr<ClickThroughLedger> ledger_;
  HitTestPass pass_;
};

TEST_F(HitTestPassTest, SwitchesOnlyWhenTheDecisionChanges) {
  pass_at(kFilled);  // a new window already takes the mouse
  EXPECT_EQ(take_requests(), std::vector<Request>{});
  pass_at(kEmpty);
  EXPECT_EQ(take_requests(), (std::vector<Request>{{"pet", true}}));
  pass_at(kEmpty);
  pass_at({121, 151});
  EXPECT_EQ(take_requests(), std::vector<Request>{});
  pass_at(kOutside);  // off the window: it keeps its state
  EXPECT_EQ(take_requests(), std::vector<Request>{});
  pass_at(kFilled);
  EXPECT_EQ(take_requests(), (std::vector<Request>{{"pet", false}}));
}

TEST_F(HitTestPassTest, StaleReportTakesTheMouseAgain) {
  pass_at(kEmpty);
  EXPECT_EQ(take_requests(), (std::vector<Request>{{"pet", true}}));
  now_ += 1500ms;
  pass_at(kEmpty);
  EXPECT_EQ(take_requests(), (std::vector<Request>{{"pet", false}}));
  report("pet");
  pass_at(kEmpty);
  EXPECT_EQ(take_requests(), (std::vector<Request>{{"pet", true}}));
}

TEST_F(HitTestPassTest, FailedHandOverIsRetried) {
  desktop_.hand_over_works = false;
  pass_at(kEmpty);
  desktop_.hand_over_works = true;
  pass_at(kEmpty);
  EXPECT_EQ(take_requests(), (std::vector<Request>{{"pet", true}}));
}

TEST_F(HitTestPassTest, RequestFailingOnTheMainThreadIsAskedAgain) {
  pass_at(kEmpty);
  pass_at(kFilled);
  EXPECT_EQ(take_requests(), (std::vector<Request>{{"pet", true}, {"pet", false}}));
  // The switch back to taking the mouse failed: the window may still let clicks through.
  ledger_->set("pet", ClickThrough::Unknown);
  pass_at(kFilled);
  EXPECT_EQ(take_requests(), (std::vector<Request>{{"pet", false}}));
  pass_at(kFilled);
  EXPECT_EQ(take_requests(), std::vector<Request>{});
}

TEST_F(HitTestPassTest, UnreadableLiveRectangleFallsBackToTheReported) {
  desktop_.rects.erase("pet");
  pass_at(kEmpty);
  EXPECT_EQ(take_requests(), (std::vector<Request>{{"pet", true}}));
  // The live rectangle wins when it can be read: the window moved right by 100 px.
  desktop_.rects["pet"] = {200, 100, 200, 100};
  pass_at(kEmpty);
  EXPECT_EQ(take_requests(), std::vector<Request>{});
  pass_at({350, 150});
  EXPECT_EQ(take_requests(), (std::vector<Request>{{"pet", false}}));
}

TEST_F(HitTestPassTest, HiddenWindowTakesTheMouseAndHearsNoCursor) {
  pass_at(kEmpty);
  EXPECT_EQ(take_requests(), (std::vector<Request>{{"pet", true}}));
  desktop_.broadcasts.clear();
  desktop_.presences["pet"] = WindowPresence::Hidden;
  pass_at({130, 150});
  pass_at({140, 150});
  EXPECT_EQ(take_requests(), (std::vector<Request>{{"pet", false}}));
  EXPECT_EQ(desktop_.broadcasts, std::vector<fw::Position>{});
  // Shown again over an empty cell: click-through comes back with the next pass.
  desktop_.presences["pet"] = WindowPresence::Visible;
  pass_at(kEmpty);
  EXPECT_EQ(take_requests(), (std::vector<Request>{{"pet", true}}));
}

TEST_F(HitTestPassTest, HiddenWindowWithoutARecordIsNotCalled) {
  desktop_.presences["pet"] = WindowPresence::Hidden;
  pass_at(kEmpty);
  EXPECT_EQ(take_requests(), std::vector<Request>{});
  EXPECT_EQ(ledger_->get("pet"), ClickThrough::TakesMouse);
}

TEST_F(HitTestPassTest, BroadcastsOnMoveAndOnceASecondAtRest) {
  pass_at(kOutside);  // the first visible pass always sends
  pass_at(kOutside);
  pass_at({401, 150});
  pass_at({402, 150});
  EXPECT_EQ(desktop_.broadcasts, (std::vector<fw::Position>{kOutside, {401, 150}, {402, 150}}));
  desktop_.broadcasts.clear();
  now_ += 1000ms - 32ms;
  pass_at({402, 150});  // 984 ms after the last
  EXPECT_EQ(desktop_.broadcasts, std::vector<fw::Position>{});
  pass_at({402, 150});  // 1000 ms
  pass_at({402, 150});
  EXPECT_EQ(desktop_.broadcasts, (std::vector<fw::Position>{{402, 150}}));
}

// Under XWayland the server keeps answering the last point it saw while the pointer is over a
// Wayland window: the page hears that the pointer is out of sight, and hears it again as soon as
// the pointer is seen, even back at the same point.
TEST_F(HitTestPassTest, PointerOutOfSightIsBroadcastAtOnceAndBackInSightToo) {
  pass_at(kOutside);
  desktop_.seen = false;
  pass_at(kOutside);
  pass_at(kOutside);
  desktop_.seen = true;
  pass_at(kOutside);
  EXPECT_EQ(desktop_.broadcasts, (std::vector<fw::Position>{kOutside, kOutside, kOutside}));
  EXPECT_EQ(desktop_.broadcast_seen, (std::vector<bool>{true, false, true}));
}

TEST_F(HitTestPassTest, CursorUnreadableSkipsThePass) {
  desktop_.cursor = fail("no pointer");
  now_ += 16ms;
  pass_.run();
  EXPECT_EQ(desktop_.broadcasts, std::vector<fw::Position>{});
  EXPECT_EQ(take_requests(), std::vector<Request>{});
}

TEST_F(HitTestPassTest, ChatWindowFollowsItsStickyGridAndSendsNoCursor) {
  desktop_.presences.erase("pet");
  desktop_.presences["chat"] = WindowPresence::Visible;
  desktop_.rects["chat"] = {100, 100, 200, 100};
  pass_at(kEmpty);  // no chat report yet
  EXPECT_EQ(take_requests(), std::vector<Request>{});
  report("chat", true);
  now_ += 1h;
  pass_at(kEmpty);
  EXPECT_EQ(take_requests(), (std::vector<Request>{{"chat", true}}));
  EXPECT_EQ(desktop_.broadcasts, std::vector<fw::Position>{});
}

TEST_F(HitTestPassTest, MissingWindowKeepsItsRecord) {
  pass_at(kEmpty);
  take_requests();
  desktop_.presences.erase("pet");
  pass_at(kFilled);
  EXPECT_EQ(take_requests(), std::vector<Request>{});
  EXPECT_EQ(ledger_->get("pet"), ClickThrough::PassesThrough);
}

// Where windows take input regions the reports shape them: the cursor switches nothing, the
// cursor is still broadcast, and only a report going stale (or fresh again) asks for a reshape.
TEST_F(HitTestPassTest, ShapedWindowsAreReshapedOnlyWhenTheirReportGoesStale) {
  desktop_.input_regions = true;
  pass_at(kEmpty);
  pass_at(kFilled);
  EXPECT_EQ(take_requests(), std::vector<Request>{});
  EXPECT_EQ(desktop_.broadcasts.size(), 2U);
  EXPECT_EQ(desktop_.reshaped, std::vector<std::string>{});
  now_ += 1500ms;
  pass_at(kEmpty);
  EXPECT_EQ(desktop_.reshaped, std::vector<std::string>{"pet"});
  pass_at(kEmpty);
  EXPECT_EQ(desktop_.reshaped, std::vector<std::string>{"pet"});
  report("pet");
  pass_at(kEmpty);
  EXPECT_EQ(desktop_.reshaped, (std::vector<std::string>{"pet", "pet"}));
  EXPECT_EQ(take_requests(), std::vector<Request>{});
}

}  // namespace
}  // namespace nuvel
