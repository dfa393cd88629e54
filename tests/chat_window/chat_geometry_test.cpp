/*
 * Checks the pure arithmetic behind the chat window with tables of inputs and exact results; no
 * application or window is involved. Rounding to pixels comes first, then the layout derived from
 * a requested width, then the whole placement, which builds on both. The placement rows cover the
 * work area's edges and unusable numbers as well as ordinary positions.
 */
#include "chat_window/chat_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace nuvel {
namespace {

constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

// Halves move away from zero on both sides, so -2.5 gives -3 where adding 0.5 and flooring would
// give -2. Not-a-number becomes 0, and values beyond 32 bits stop at the limits, because
// converting them directly would be undefined behaviour.
TEST(RoundPx, HalvesAwayFromZeroAndSaturates) {
  EXPECT_EQ(round_px(2.5), 3);
  EXPECT_EQ(round_px(-2.5), -3);
  EXPECT_EQ(round_px(2.4999), 2);
  EXPECT_EQ(round_px(std::nan("")), 0);
  EXPECT_EQ(round_px(1e20), kMax);
  EXPECT_EQ(round_px(-1e20), kMin);
  EXPECT_EQ(round_px(std::numeric_limits<double>::infinity()), kMax);
}

TEST(DeriveChatLayout, Table) {
  struct Row {
    double requested;
    ChatLayout expected;
  };
  // Requests are held to 250 through 560. Below 380 the zoom shrinks instead of the width: 251 /
  // 380 rounds to 0.661, and 251 / 0.661 = 379.73 comes out as 379.5. From 380 up the zoom is 1,
  // so 400 stays 400.
  for (const Row& row : {Row{300, {0.789, 380}}, Row{310, {0.816, 380}}, Row{251, {0.661, 379.5}},
                         Row{250, {0.658, 380}}, Row{5, {0.658, 380}}, Row{400, {1, 400}},
                         Row{1000, {1, 560}}, Row{302.08, {0.795, 380}}}) {
    ChatLayout layout = derive_chat_layout(row.requested);
    // The doubles are compared exactly, so the rounded zoom must be the very value the literal
    // stands for.
    EXPECT_EQ(layout.zoom, row.expected.zoom) << row.requested;
    EXPECT_EQ(layout.width, row.expected.width) << row.requested;
  }
}

struct PlacementRow {
  const char* name;
  // The rows fill this in order: pet rectangle, anchor, scale factor, stored layout, work area.
  ChatPlacementInput input;
  fw::Position position;
  fw::Size size;
  // Set only in rows that pass no stored layout; elsewhere it stays empty, and the placement must
  // then report no derived layout.
  std::optional<ChatLayout> derived;
};

TEST(PlaceChatWindow, Table) {
  // With the pet at x -250, the target starts at -250 + 102 = -148 and is 307 wide, so its centre
  // is 5. The 300 wide panel would start at -145; moving it to 0 shifts the window from -275 to
  // -130. With the pet at -400 the centre is -145, outside the area, and x stays -145 - 280 =
  // -425.
  const LocalPetAnchor clamp_anchor{0.2, 0.15, 0.6, 0.8, 1};
  const ChatLayout clamp_layout{0.789, 380};  // pw 300, m 17 at K 1
  const PixelRect screen{0, 0, 1920, 1040};
  // For the right edge: a pet at 900, 200 wide, has its centre at 1000, which still counts as
  // inside. The panel moves to 700..1000 and the window to 850 - 280 = 570. At 901 the centre is
  // outside, so x is 1001 - 280 = 721.
  const ChatLayout narrow{1, 300};  // pw 300, m 6 at K 1
  const double nan = std::nan("");

  // In the first row the target starts at 1000 + 192 and is 384 wide, so its centre is 1384; the
  // window is 560 * 1.5 = 840 wide and starts at 1384 - 420 = 964. In the saturated row the offset
  // stops at 2147483647, and adding 10 + 50 - 280 wraps around 32 bits to 2147483427.
  const PlacementRow rows[] = {
      {"worked example: default layout, bottom lift, odd negative halving",
       {{1000, 300, 768, 1152}, LocalPetAnchor{0.25, 0.1, 0.5, 0.8, 1}, 1.5, std::nullopt, screen},
       {964, 494},
       {840, 570},
       ChatLayout{0.795, 380}},
      {"centre inside the work area: panel clamped to its left edge",
       {{-250, 200, 512, 768}, clamp_anchor, 1, clamp_layout, screen},
       {-130, 605},
       {560, 380}},
      {"centre outside the work area: not clamped",
       {{-400, 200, 512, 768}, clamp_anchor, 1, clamp_layout, screen},
       {-425, 605},
       {560, 380}},
      {"no work area: no clamp",
       {{-250, 200, 512, 768}, clamp_anchor, 1, clamp_layout, std::nullopt},
       {-275, 605},
       {560, 380}},
      {"work area without height counts as none",
       {{-250, 200, 512, 768}, clamp_anchor, 1, clamp_layout, PixelRect{0, 0, 1920, 0}},
       {-275, 605},
       {560, 380}},
      {"centre exactly on the right edge: clamped; the top is never pushed down",
       {{900, 0, 200, 100}, std::nullopt, 1, narrow, PixelRect{0, 0, 1000, 1000}},
       {570, -224},
       {560, 380}},
      {"centre one pixel past the right edge: not clamped",
       {{901, 0, 200, 100}, std::nullopt, 1, narrow, PixelRect{0, 0, 1000, 1000}},
       {721, -224},
       {560, 380}},
      {"panel wider than the work area: no horizontal clamp, bottom rule still lifts",
       {{100, 0, 200, 100}, std::nullopt, 1, narrow, PixelRect{0, 0, 250, 100}},
       {-80, -274},
       {560, 380}},
      {"zero target width: top-left corner of the target, full size",
       {{100, 200, 512, 768},
        LocalPetAnchor{0.5, 0.5, 0.0001, 0.5, 1},
        1,
        ChatLayout{1, 560},
        screen},
       {356, 584},
       {560, 380}},
      {"default layout for a wide pet window without anchor",
       {{0, 0, 768, 768}, std::nullopt, 1, std::nullopt, std::nullopt},
       {104, 444},
       {560, 380},
       ChatLayout{1, 560}},
      {"scale factor not a number counts as 1",
       {{0, 0, 768, 768}, std::nullopt, nan, std::nullopt, std::nullopt},
       {104, 444},
       {560, 380},
       ChatLayout{1, 560}},
      {"negative scale factor counts as 1",
       {{0, 0, 768, 768}, std::nullopt, -2, ChatLayout{1, 560}, std::nullopt},
       {104, 444},
       {560, 380}},
      {"saturated anchor offset wraps the integer arithmetic",
       {{10, 0, 100, 100}, LocalPetAnchor{1e300, 0, 1, 1, 1}, 1, ChatLayout{1, 100}, std::nullopt},
       {2147483427, -224},
       {560, 380}},
      {"anchor member not a number counts as 0",
       {{10, 0, 100, 100}, LocalPetAnchor{nan, 0, 1, 1, 1}, 1, ChatLayout{1, 100}, std::nullopt},
       {-220, -224},
       {560, 380}},
  };
  for (const PlacementRow& row : rows) {
    ChatPlacement placement = place_chat_window(row.input);
    EXPECT_EQ(placement.position, row.position) << row.name;
    EXPECT_EQ(placement.size, row.size) << row.name;
    EXPECT_EQ(placement.derived_layout, row.derived) << row.name;
  }
}

}  // namespace
}  // namespace nuvel
