/*
 * Checks where place_auxiliary_window puts a window beside the pet and its chat. A table of worked
 * cases covers the choice of side, clamping, narrowing and the cases that move nothing; a sweep
 * over pet positions then checks the general rules of no overlap and staying on screen.
 */
#include "chat_window/auxiliary_placement.h"

#include <gtest/gtest.h>

#include <vector>

namespace nuvel {
namespace {

const PixelRect kScreen{0, 0, 1920, 1040};
const fw::Size kSettings{380, 620};

// A placement without a size, meaning that the window keeps the one it has.
AuxiliaryPlacement at(std::int32_t x, std::int32_t y) { return {{x, y}, std::nullopt}; }

// Rows are filled by position, so the member order matters. `min_size` comes last and may be left
// out, which stands for a window that cannot be resized. An `expected` of nullopt means the window
// is not to be moved.
struct Row {
  const char* name;
  std::vector<PixelRect> avoid;
  fw::Size window = kSettings;
  std::optional<PixelRect> shown_at = std::nullopt;
  std::optional<PixelRect> work_area = kScreen;
  std::optional<AuxiliaryPlacement> expected;
  std::optional<fw::Size> min_size = std::nullopt;
};

// In the first row x is 100 + 300 + 16 = 416, and y centres 620 on the pet's middle at 450, giving
// 140. To the left of a pet at 1500, x is 1500 - 16 - 380 = 1104. With a chat panel the boxes
// count as one, here x 200 to 600 and y 100 to 900, giving 616 and 190.
TEST(PlaceAuxiliaryWindow, Table) {
  // For the narrowing row, the right side starts at 1200 + 16 = 1216 and leaves 1920 - 1216 = 704,
  // which is under 760 but over the minimum of 480. In the row after it the sides leave 544 and
  // 484, both under 600, so the window stays whole at the left edge.
  const Row rows[] = {
      {"room on both sides: the roomier right, centred on the pet",
       {{100, 200, 300, 500}},
       kSettings,
       std::nullopt,
       kScreen,
       at(416, 140)},
      {"pet near the right edge: to its left",
       {{1500, 200, 300, 500}},
       kSettings,
       std::nullopt,
       kScreen,
       at(1104, 140)},
      {"the chat panel under the pet widens what is avoided",
       {{300, 100, 200, 500}, {200, 520, 400, 380}},
       kSettings,
       std::nullopt,
       kScreen,
       at(616, 190)},
      {"held inside the work area vertically",
       {{100, 800, 300, 240}},
       kSettings,
       std::nullopt,
       kScreen,
       at(416, 420)},
      {"no room beside: above, centred and held inside",
       {{0, 600, 1920, 200}},
       fw::Size{400, 300},
       std::nullopt,
       kScreen,
       at(760, 284)},
      {"no room beside: below before above when roomier",
       {{0, 100, 1920, 200}},
       fw::Size{400, 300},
       std::nullopt,
       kScreen,
       at(760, 316)},
      {"no side has room: against the roomier edge",
       {{700, 100, 500, 800}},
       fw::Size{760, 680},
       std::nullopt,
       kScreen,
       at(1160, 160)},
      {"no room for the whole window: a resizable one narrows to the roomier side",
       {{700, 100, 500, 800}},
       fw::Size{760, 680},
       std::nullopt,
       kScreen,
       AuxiliaryPlacement{{1216, 160}, fw::Size{704, 680}},
       fw::Size{480, 420}},
      {"no side holds even its least size: against the roomier edge, whole",
       {{560, 100, 440, 800}},
       fw::Size{760, 680},
       std::nullopt,
       PixelRect{0, 0, 1500, 1040},
       at(0, 160),
       fw::Size{600, 420}},
      {"a resizable window that fits keeps its size",
       {{100, 200, 300, 500}},
       fw::Size{760, 680},
       std::nullopt,
       kScreen,
       at(416, 110),
       fw::Size{480, 420}},
      {"a window taller than the work area starts at its top",
       {{100, 200, 300, 500}},
       fw::Size{380, 1200},
       std::nullopt,
       kScreen,
       at(416, 0)},
      {"on a second monitor with a taskbar on top",
       {{2000, 100, 300, 500}},
       kSettings,
       std::nullopt,
       PixelRect{1920, 40, 1920, 1000},
       at(2316, 40)},
      {"already on screen and covered: moved",
       {{100, 200, 300, 500}},
       kSettings,
       PixelRect{150, 250, 380, 620},
       kScreen,
       at(416, 140)},
      {"already on screen clear of the pet: left where the user put it",
       {{100, 200, 300, 500}},
       kSettings,
       PixelRect{1400, 100, 380, 620},
       kScreen,
       std::nullopt},
      {"just touching the pet's edge is not covered",
       {{100, 200, 300, 500}},
       kSettings,
       PixelRect{400, 100, 380, 620},
       kScreen,
       std::nullopt},
      {"nothing to avoid", {}, kSettings, std::nullopt, kScreen, std::nullopt},
      {"an empty box is nothing to avoid",
       {{100, 200, 0, 500}},
       kSettings,
       std::nullopt,
       kScreen,
       std::nullopt},
      {"no work area", {{100, 200, 300, 500}}, kSettings, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Row& row : rows) {
    AuxiliaryPlacementInput input;
    input.window = row.window;
    input.shown_at = row.shown_at;
    input.avoid = row.avoid;
    input.work_area = row.work_area;
    // The expected positions in the table are worked out with this gap.
    input.gap = 16;
    input.min_size = row.min_size;
    EXPECT_EQ(place_auxiliary_window(input), row.expected) << row.name;
  }
}

TEST(PlaceAuxiliaryWindow, BesideThePetTheWindowNeverOverlapsIt) {
  // Every pet position across the screen that leaves room on one side.
  for (std::int32_t x = 0; x + 300 <= 1920; x += 97) {
    // Centring gives a y of the pet's y minus 60, so this range runs past both limits, 0 and 420,
    // and exercises the clamping at each end.
    for (std::int32_t y = -200; y + 500 <= 1240; y += 113) {
      const PixelRect pet{x, y, 300, 500};
      AuxiliaryPlacementInput input{kSettings, std::nullopt, {pet}, kScreen, 16};
      const std::optional<AuxiliaryPlacement> placed = place_auxiliary_window(input);
      // Stops the test here on failure, because the lines below dereference the placement.
      ASSERT_TRUE(placed) << x << "," << y;
      EXPECT_EQ(placed->size, std::nullopt);
      const PixelRect window{placed->position.x, placed->position.y, 380, 620};
      // Either side is accepted, as long as the full gap of 16 is kept.
      EXPECT_TRUE(window.x + window.w + 16 <= pet.x || pet.x + pet.w + 16 <= window.x)
          << x << "," << y << " -> " << placed->position.x;
      EXPECT_GE(window.x, 0);
      EXPECT_LE(window.x + window.w, 1920);
      EXPECT_GE(window.y, 0);
      EXPECT_LE(window.y + window.h, 1040);
    }
  }
}

}  // namespace
}  // namespace nuvel
