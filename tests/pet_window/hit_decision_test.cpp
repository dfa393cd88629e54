#include "pet_window/hit_decision.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace nuvel {
namespace {

using namespace std::chrono_literals;

const MonotonicTime kNow{std::chrono::hours(5)};
const HitRect kWindow{100, 200, 960, 500};

// 96 x 50 over the whole window: every cell empty except column 1 of each row and all of row 49.
HitMask grid_mask() {
  HitMask mask;
  mask.cols = 96;
  mask.rows = 50;
  mask.data.assign(96 * 50, 0);
  for (std::uint32_t row = 0; row < 50; ++row) mask.data[row * 96 + 1] = 200;
  for (std::uint32_t col = 0; col < 96; ++col) mask.data[49 * 96 + col] = 1;
  mask.win_rect = kWindow;
  mask.updated_at = kNow;
  return mask;
}

struct Case {
  std::string name;
  HitMask mask;
  HitRect window;
  fw::Position cursor;
  std::optional<bool> expected;
};

template <class Edit>
HitMask with(Edit edit) {
  HitMask mask = grid_mask();
  edit(mask);
  return mask;
}

// Window-relative cursor.
fw::Position at(std::int32_t rx, std::int32_t ry) { return {kWindow.x + rx, kWindow.y + ry}; }

TEST(HitDecision, FirstMatchingRuleDecides) {
  const std::vector<Case> cases = {
      {"empty cell passes through", grid_mask(), kWindow, at(0, 0), true},
      {"filled cell takes the mouse", grid_mask(), kWindow, at(10, 0), false},
      {"any non-zero value takes the mouse", grid_mask(), kWindow, at(0, 495), false},
      {"interacting takes the mouse over an empty cell",
       with([](HitMask& m) { m.interacting = true; }), kWindow, at(0, 0), false},
      {"interacting takes the mouse even outside the window",
       with([](HitMask& m) { m.interacting = true; }), kWindow, at(-50, -50), false},
      {"interacting on a stale report no longer holds the region", with([](HitMask& m) {
         m.interacting = true;
         m.updated_at = kNow - 10s;
       }),
       kWindow, at(-50, -50), std::nullopt},
      {"interacting on a stale report: outside the region passes", with([](HitMask& m) {
         m.interacting = true;
         m.updated_at = kNow - 10s;
         m.region = HitRect{0, 0, 480, 500};
       }),
       kWindow, at(700, 10), true},
      {"interacting on a stale report: inside the region takes the mouse", with([](HitMask& m) {
         m.interacting = true;
         m.updated_at = kNow - 10s;
       }),
       kWindow, at(0, 0), false},
      {"interacting on an old sticky report still counts", with([](HitMask& m) {
         m.interacting = true;
         m.sticky = true;
         m.updated_at = kNow - 1h;
       }),
       kWindow, at(0, 0), false},
      {"zero width takes the mouse", grid_mask(), HitRect{100, 200, 0, 500}, at(0, 0), false},
      {"negative height takes the mouse", grid_mask(), HitRect{100, 200, 960, -1}, at(0, 0), false},
      {"one pixel right of the window: no decision", grid_mask(), kWindow, at(960, 0),
       std::nullopt},
      {"one pixel below the window: no decision", grid_mask(), kWindow, at(0, 500), std::nullopt},
      {"one pixel left of the window: no decision", grid_mask(), kWindow, at(-1, 0), std::nullopt},
      {"one pixel above the window: no decision", grid_mask(), kWindow, at(0, -1), std::nullopt},
      {"outside the window wins over a stale report",
       with([](HitMask& m) { m.updated_at = kNow - 10s; }), kWindow, at(0, -1), std::nullopt},
      {"left of the region passes through", with([](HitMask& m) {
         m.region = HitRect{100, 50, 200, 100};
       }),
       kWindow, at(99, 60), true},
      {"right edge of the region passes through", with([](HitMask& m) {
         m.region = HitRect{100, 50, 200, 100};
       }),
       kWindow, at(300, 60), true},
      {"outside the region passes even when stale", with([](HitMask& m) {
         m.region = HitRect{100, 50, 200, 100};
         m.updated_at = kNow - 10s;
       }),
       kWindow, at(10, 10), true},
      {"negative region origin shifts the grid", with([](HitMask& m) {
         m.region = HitRect{-10, 0, 960, 500};
       }),
       kWindow, at(0, 0), false},
      {"report 1.5 s old is used", with([](HitMask& m) { m.updated_at = kNow - 1500ms; }), kWindow,
       at(0, 0), true},
      {"report 1.5 s and 1 ns old is stale",
       with([](HitMask& m) { m.updated_at = kNow - 1500ms - 1ns; }), kWindow, at(0, 0), false},
      {"report from the future is fresh", with([](HitMask& m) { m.updated_at = kNow + 1h; }),
       kWindow, at(0, 0), true},
      {"sticky report of an hour ago is used", with([](HitMask& m) {
         m.sticky = true;
         m.updated_at = kNow - 1h;
       }),
       kWindow, at(0, 0), true},
      {"zero columns take the mouse", with([](HitMask& m) { m.cols = 0; }), kWindow, at(0, 0),
       false},
      {"zero rows take the mouse", with([](HitMask& m) { m.rows = 0; }), kWindow, at(0, 0), false},
      {"empty grid takes the mouse", with([](HitMask& m) { m.data.clear(); }), kWindow, at(0, 0),
       false},
      {"cell past the end of data takes the mouse",
       with([](HitMask& m) { m.data.resize(96 * 10); }), kWindow, at(500, 300), false},
      {"96 columns over 960 px: rx 9 is column 0", grid_mask(), kWindow, at(9, 0), true},
      {"96 columns over 960 px: rx 10 is column 1", grid_mask(), kWindow, at(10, 0), false},
      {"96 columns over 960 px: rx 19 is column 1", grid_mask(), kWindow, at(19, 0), false},
      {"96 columns over 960 px: rx 20 is column 2", grid_mask(), kWindow, at(20, 0), true},
      {"50 rows over 500 px: ry 489 is row 48", grid_mask(), kWindow, at(500, 489), true},
      {"50 rows over 500 px: ry 490 is row 49", grid_mask(), kWindow, at(500, 490), false},
      {"region scales the grid", with([](HitMask& m) {
         m.region = HitRect{480, 0, 96, 50};
       }),
       kWindow, at(481, 0), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decide_click_through(c.mask, c.window, c.cursor, kNow), c.expected) << c.name;
  }
}

TEST(HitDecision, LastColumnAndRowAreReachable) {
  // rx 959 of 960 px is column 95; the column and row never pass the grid's last.
  HitMask mask = grid_mask();
  mask.data.assign(96 * 50, 1);
  mask.data[49 * 96 + 95] = 0;
  EXPECT_EQ(decide_click_through(mask, kWindow, at(959, 499), kNow), true);
  EXPECT_EQ(decide_click_through(mask, kWindow, at(949, 499), kNow), false);
}

TEST(HitDecision, CoordinatesFarApartDoNotWrap) {
  // In 32-bit arithmetic INT32_MIN - INT32_MAX wraps to 1, inside the window.
  const HitRect window{INT32_MAX - 100, 0, 200, 100};
  HitMask mask = grid_mask();
  EXPECT_EQ(decide_click_through(mask, window, {INT32_MIN, 0}, kNow), std::nullopt);
  EXPECT_EQ(decide_click_through(mask, window, {INT32_MAX - 100, 0}, kNow), true);
}

TEST(HitDecision, CellIndexDoesNotWrap) {
  // Row 4096 of a 2^20-column grid is index 2^32, which wraps to 0 in 32 bits.
  HitMask mask;
  mask.cols = 1u << 20;
  mask.rows = 8192;
  mask.data = {0};
  mask.updated_at = kNow;
  const HitRect window{0, 0, 1 << 20, 8192};
  EXPECT_EQ(decide_click_through(mask, window, {0, 0}, kNow), true);
  EXPECT_EQ(decide_click_through(mask, window, {0, 4096}, kNow), false);
  // rx x cols exceeds 32 bits on the way to the last column.
  mask.data.assign(1u << 20, 1);
  mask.data.back() = 0;
  EXPECT_EQ(decide_click_through(mask, window, {(1 << 20) - 1, 0}, kNow), true);
}

}  // namespace
}  // namespace nuvel
