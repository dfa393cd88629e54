/*
 * Checks two functions against hand-built masks. decide_click_through answers true when clicks
 * pass, false when the window takes the mouse, and nothing when the cursor is not its concern; the
 * first table feeds it one cursor at a time. taken_region answers the same question for a whole
 * window as a list of rectangles, so its test asks the decision at every pixel and compares. Most
 * masks begin as grid_mask() with one edit by with(), and time is the constant kNow, so a report's
 * age is exact to the nanosecond.
 */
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

// Hours above zero, so that the reports dated an hour earlier still have a positive time.
const MonotonicTime kNow{std::chrono::hours(5)};
// The origin is not zero, so mixing up screen and window coordinates shows. With 96 x 50 cells the
// size gives cells of 10 x 10 pixels.
const HitRect kWindow{100, 200, 960, 500};

// 96 x 50 over the whole window: every cell empty except column 1 of each row and all of row 49.
HitMask grid_mask() {
  HitMask mask;
  mask.cols = 96;
  mask.rows = 50;
  // Cells lie row by row: row r, column c is at r * 96 + c.
  mask.data.assign(96 * 50, 0);
  for (std::uint32_t row = 0; row < 50; ++row) mask.data[row * 96 + 1] = 200;
  // The value is 1 here and 200 above, so the cases cover a barely set cell as well as a strong
  // one.
  for (std::uint32_t col = 0; col < 96; ++col) mask.data[49 * 96 + col] = 1;
  mask.win_rect = kWindow;
  // Age zero: the grid counts as fresh unless a case moves this back.
  mask.updated_at = kNow;
  return mask;
}

// The window is given apart from mask.win_rect, so a case can pass a live rectangle without area
// while the mask stays valid. An empty `expected` means no decision.
struct Case {
  std::string name;
  HitMask mask;
  HitRect window;
  fw::Position cursor;
  std::optional<bool> expected;
};

// Edits a fresh copy of the grid, so no case sees the changes of another.
template <class Edit>
HitMask with(Edit edit) {
  HitMask mask = grid_mask();
  edit(mask);
  return mask;
}

// Window-relative cursor.
fw::Position at(std::int32_t rx, std::int32_t ry) { return {kWindow.x + rx, kWindow.y + ry}; }

// The cases also pin the order of the rules. A press on a fresh or sticky report beats the
// window's edge; the window's edge and the region both beat staleness; staleness beats the cell.
// Swapping two of these changes the answer of at least one case.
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
         // Ten seconds is past the limit of 1.5 s, so the press is ignored and the cursor is
         // merely outside the window.
         m.interacting = true;
         m.updated_at = kNow - 10s;
       }),
       kWindow, at(-50, -50), std::nullopt},
      {"interacting on a stale report: outside the region passes", with([](HitMask& m) {
         m.interacting = true;
         m.updated_at = kNow - 10s;
         // The region holds rx 0 to 479, so rx 700 is outside it and passes, stale or not.
         m.region = HitRect{0, 0, 480, 500};
       }),
       kWindow, at(700, 10), true},
      {"interacting on a stale report: inside the region takes the mouse", with([](HitMask& m) {
         // The cell at (0, 0) is empty, and a press this old does not count, so it is the report's
         // age that makes the window take the mouse.
         m.interacting = true;
         m.updated_at = kNow - 10s;
       }),
       kWindow, at(0, 0), false},
      {"interacting on an old sticky report still counts", with([](HitMask& m) {
         // Sticky lifts the age limit for the press too, not just for the grid.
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
         // The region is relative to the window and half-open: it holds rx 100 to 299. A cursor at
         // ry 60 is within its rows, 50 to 149, so here and in the next case the horizontal edge
         // alone decides.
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
         // The column counts from the region's corner: (0 + 10) * 96 / 960 = 1, which is filled.
         // Counted from the window's corner it would be column 0, and the click would pass.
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
         // The same age without the flag would be stale and take the mouse.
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
         // One pixel a cell: rx 481 is column 1, filled. Spread over the whole window, the grid
         // would give 481 * 96 / 960 = column 48, which is empty.
         m.region = HitRect{480, 0, 96, 50};
       }),
       kWindow, at(481, 0), false},
  };
  for (const Case& c : cases) {
    // Compares the optionals themselves, so "no decision" is not mistaken for false.
    EXPECT_EQ(decide_click_through(c.mask, c.window, c.cursor, kNow), c.expected) << c.name;
  }
}

TEST(HitDecision, LastColumnAndRowAreReachable) {
  // rx 959 of 960 px is column 95; the column and row never pass the grid's last.
  HitMask mask = grid_mask();
  mask.data.assign(96 * 50, 1);
  // Only the last cell, index 4799, is empty, so a true answer must have read exactly that one.
  mask.data[49 * 96 + 95] = 0;
  EXPECT_EQ(decide_click_through(mask, kWindow, at(959, 499), kNow), true);
  // 949 * 96 / 960 rounds down to column 94, the filled neighbour.
  EXPECT_EQ(decide_click_through(mask, kWindow, at(949, 499), kNow), false);
}

TEST(HitDecision, CoordinatesFarApartDoNotWrap) {
  // In 32-bit arithmetic INT32_MIN - INT32_MAX wraps to 1, inside the window.
  const HitRect window{INT32_MAX - 100, 0, 200, 100};
  HitMask mask = grid_mask();
  // With this window's x the wrapped difference would be 101, still within the width of 200.
  EXPECT_EQ(decide_click_through(mask, window, {INT32_MIN, 0}, kNow), std::nullopt);
  // The right edge, INT32_MAX + 100, does not fit in 32 bits either, yet the window's first pixel
  // must count as inside and reach the empty first cell.
  EXPECT_EQ(decide_click_through(mask, window, {INT32_MAX - 100, 0}, kNow), true);
}

TEST(HitDecision, CellIndexDoesNotWrap) {
  // Row 4096 of a 2^20-column grid is index 2^32, which wraps to 0 in 32 bits.
  HitMask mask;
  mask.cols = 1u << 20;
  mask.rows = 8192;
  // One empty cell stands for the whole grid, so any other index is past the end and takes the
  // mouse.
  mask.data = {0};
  mask.updated_at = kNow;
  const HitRect window{0, 0, 1 << 20, 8192};
  EXPECT_EQ(decide_click_through(mask, window, {0, 0}, kNow), true);
  // A wrapped index would read cell 0 and answer true.
  EXPECT_EQ(decide_click_through(mask, window, {0, 4096}, kNow), false);
  // rx x cols exceeds 32 bits on the way to the last column.
  mask.data.assign(1u << 20, 1);
  // The product for the last column is (2^20 - 1) * 2^20. Cut to 32 bits it would lead to column
  // 4095, which is filled, so true proves the wide arithmetic.
  mask.data.back() = 0;
  EXPECT_EQ(decide_click_through(mask, window, {(1 << 20) - 1, 0}, kNow), true);
}

// The input region a shaped window gets must take the mouse exactly where the decision would:
// every pixel of the window lies in one rectangle when the decision takes the mouse there, and in
// none when clicks pass.
TEST(TakenRegion, HoldsExactlyThePixelsTheDecisionTakes) {
  HitMask uneven;  // cells that do not divide the pixels: 7 x 3 over 100 x 37
  uneven.cols = 7;
  uneven.rows = 3;
  uneven.data = {1, 0, 1, 1, 0, 0, 1, 0, 1, 0, 0, 1, 1, 0, 1, 1, 1, 0, 0, 0, 1};
  uneven.updated_at = kNow;
  HitMask more_cells_than_pixels = uneven;
  // Seven columns over five pixels: the pixels fall on columns 0, 1, 2, 4 and 5, so columns 3 and
  // 6 have none. They must not produce rectangles of zero width.
  more_cells_than_pixels.region = HitRect{3, 2, 5, 2};
  struct Case {
    std::string name;
    HitMask mask;
    std::int32_t width;
    std::int32_t height;
  };
  const std::vector<Case> cases = {
      {"grid over the whole window", grid_mask(), 960, 500},
      {"grid over a region", with([](HitMask& m) { m.region = HitRect{100, 50, 200, 100}; }), 960,
       500},
      {"region with a negative origin", with([](HitMask& m) { m.region = HitRect{-10, -5, 960, 500}; }),
       960, 500},
      {"region reaching past the window", with([](HitMask& m) { m.region = HitRect{900, 450, 200, 100}; }),
       960, 500},
      {"region wholly outside the window", with([](HitMask& m) { m.region = HitRect{2000, 0, 50, 50}; }),
       960, 500},
      {"stale report", with([](HitMask& m) { m.updated_at = kNow - 2s; }), 960, 500},
      {"stale report with a region", with([](HitMask& m) {
         m.updated_at = kNow - 2s;
         m.region = HitRect{100, 50, 200, 100};
       }),
       960, 500},
      {"press under way", with([](HitMask& m) { m.interacting = true; }), 960, 500},
      {"press on a stale report with a region", with([](HitMask& m) {
         // The press is too old to count, so the answer must be the region's rectangle and not
         // "everywhere".
         m.interacting = true;
         m.updated_at = kNow - 2s;
         m.region = HitRect{100, 50, 200, 100};
       }),
       960, 500},
      {"old sticky report", with([](HitMask& m) {
         m.sticky = true;
         m.updated_at = kNow - 1h;
       }),
       960, 500},
      {"no columns", with([](HitMask& m) { m.cols = 0; }), 960, 500},
      {"data shorter than the grid", with([](HitMask& m) { m.data.resize(96 * 10); }), 960, 500},
      {"grid of a smaller window than the live one", grid_mask(), 1000, 520},
      {"uneven cells", uneven, 100, 37},
      {"more cells than pixels", more_cells_than_pixels, 11, 6},
  };
  for (const Case& c : cases) {
    // The rectangles are relative to the window while the decision wants screen points, so the
    // origin is added to the cursor below.
    const HitRect window{100, 200, c.width, c.height};
    const std::optional<std::vector<HitRect>> region = taken_region(c.mask, c.width, c.height, kNow);
    // Counts instead of flags: a pixel in two overlapping rectangles gets 2 and fails the
    // comparison.
    std::vector<int> covered(static_cast<std::size_t>(c.width) * c.height, 0);
    if (region) {
      for (const HitRect& r : *region) {
        // These two checks come before the painting because a rectangle reaching outside the
        // window would write outside `covered`.
        ASSERT_TRUE(r.w > 0 && r.h > 0) << c.name;
        ASSERT_TRUE(r.x >= 0 && r.y >= 0 && r.x + r.w <= c.width && r.y + r.h <= c.height) << c.name;
        for (std::int32_t y = r.y; y < r.y + r.h; ++y) {
          for (std::int32_t x = r.x; x < r.x + r.w; ++x) ++covered[y * c.width + x];
        }
      }
    }
    int wrong = 0;
    for (std::int32_t y = 0; y < c.height; ++y) {
      for (std::int32_t x = 0; x < c.width; ++x) {
        // An empty decision is not equal to false, so it counts as not taking the mouse.
        const bool takes =
            decide_click_through(c.mask, window, {window.x + x, window.y + y}, kNow) == false;
        const int expected = takes ? 1 : 0;
        // No region at all means the window takes the mouse everywhere, hence the 1. The counter
        // moves on a mismatch only, and reporting stops after three pixels to keep a broken case
        // readable.
        if ((region ? covered[y * c.width + x] : 1) != expected && ++wrong <= 3) {
          ADD_FAILURE() << c.name << ": pixel " << x << "," << y << " should "
                        << (takes ? "take the mouse" : "let clicks pass");
        }
      }
    }
  }
}

// An absent list and an empty one are opposites: absent means everywhere, empty means nowhere.
TEST(TakenRegion, IsEverywhereOnlyWhileAPressHoldsOrTheWindowHasNoArea) {
  EXPECT_EQ(taken_region(with([](HitMask& m) { m.interacting = true; }), 960, 500, kNow),
            std::nullopt);
  EXPECT_EQ(taken_region(grid_mask(), 0, 500, kNow), std::nullopt);
  // Column 1 of every row and the last row: one rectangle a row above it, one for the row.
  const std::optional<std::vector<HitRect>> region = taken_region(grid_mask(), 960, 500, kNow);
  ASSERT_TRUE(region);
  ASSERT_EQ(region->size(), 50U);
  // Row 0, column 1 covers x 10 to 19 and y 0 to 9. Checking front and back also fixes the order,
  // top row first.
  EXPECT_EQ(region->front(), (HitRect{10, 0, 10, 10}));
  EXPECT_EQ(region->back(), (HitRect{0, 490, 960, 10}));
}

}  // namespace
}  // namespace nuvel
