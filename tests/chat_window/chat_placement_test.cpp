/*
 * Runs placement against the headless backend, where pet and chat windows have real positions,
 * sizes and injected failures. Placing reads the pet's geometry, the anchor and the stored layout,
 * derives and announces a layout if none is stored, and touches the chat window only when its
 * bounds differ. Further tests cover the chat following the pet, being hidden and restored with
 * it, and the publishing of its open state. Tests clear the logs after their preparations, so that
 * the expected lists hold only the calls under test.
 */
#include "chat_window/chat_placement.h"

#include <gtest/gtest.h>

#include "chat_app_harness.h"

namespace nuvel {
namespace {

using Ops = std::vector<std::string>;

// The worked example: pet (1000, 300, 768, 1152) at scale 1.5, anchor (0.25, 0.1, 0.5, 0.8).
struct WorkedExample : ::testing::Test {
  // The anchor goes straight into its slot, and no layout is stored, so the first placement has to
  // derive one. Clearing the logs removes the pet's own move.
  void SetUp() override {
    harness.start();
    ASSERT_TRUE(harness.window("pet").set_position({1000, 300}));
    harness.anchor->offer({0.25, 0.1, 0.5, 0.8, 1});
    harness.backend->clear_logs();
  }
  testing::ChatAppHarness harness{1.5};
};

// The second call finds the layout stored and the chat window already in place, so it adds neither
// an operation nor an event.
TEST_F(WorkedExample, PlacesOnceStoresAndEmitsTheDefaultLayoutOnce) {
  position_chat_window(*harness.app, *harness.anchor);
  position_chat_window(*harness.app, *harness.anchor);
  EXPECT_EQ(harness.backend->operations("chat"), (Ops{"set_size 840 570", "set_position 964 494"}));
  EXPECT_EQ(
      harness.backend->emitted("chat-layout"),
      (std::vector<fw::HeadlessEvent>{{"chat-layout", "chat", R"({"zoom":0.795,"width":380.0})"}}));
  EXPECT_EQ(harness.runtime->layout(), (ChatLayout{0.795, 380}));
}

// Bounds handed to follow_pet replace the live ones until it is called with nullopt. For a pet at
// x 0 the target's centre is 192 + 192 = 384, and 384 - 420 = -36.
TEST_F(WorkedExample, FollowsThePetToTheBoundsSetPetBoundsApplies) {
  harness.chat->follow_pet(*harness.app, PetBounds{0, 0, 768, 1152});
  // The live pet window still stands at (1000, 300); a placement meanwhile (an anchor report)
  // holds to the bounds being applied.
  position_chat_window(*harness.app, *harness.anchor);
  EXPECT_EQ(harness.backend->operations("chat"), (Ops{"set_size 840 570", "set_position -36 494"}));
  // Dropping the bounds places the chat again at once, from the live pet window, without a
  // separate placement call.
  harness.chat->follow_pet(*harness.app, std::nullopt);
  EXPECT_EQ(harness.backend->window("chat")->outer_position, (fw::Position{964, 494}));
}

TEST_F(WorkedExample, PlacesTheChatWindowAlsoWhileHidden) {
  ASSERT_FALSE(harness.backend->window("chat")->visible);
  position_chat_window(*harness.app, *harness.anchor);
  EXPECT_EQ(harness.backend->window("chat")->outer_size, (fw::Size{840, 570}));
}

// If the current size cannot be read, there is nothing to compare with, so both operations are
// repeated although the window already stands right.
TEST_F(WorkedExample, UnreadableChatGeometryCountsAsChange) {
  position_chat_window(*harness.app, *harness.anchor);
  harness.backend->fail_next("chat", "outer_size", "gone");
  position_chat_window(*harness.app, *harness.anchor);
  EXPECT_EQ(harness.backend->operations("chat"), (Ops{"set_size 840 570", "set_position 964 494",
                                                      "set_size 840 570", "set_position 964 494"}));
}

// At the pet's real scale of 1.5 the size would be 840 x 570; the unscaled 560 x 380 shows that
// the fallback was used.
TEST_F(WorkedExample, UnreadableScaleCountsAsOne) {
  harness.runtime->replace_layout({1, 560});
  harness.backend->fail_next("pet", "scale_factor", "no scale");
  position_chat_window(*harness.app, *harness.anchor);
  EXPECT_EQ(harness.backend->window("chat")->outer_size, (fw::Size{560, 380}));
}

// A failed read of the pet's geometry ends the placement before the chat window is touched, and a
// failed set_size keeps set_position from being tried. The failing operation itself still appears
// in the log.
TEST_F(WorkedExample, FailuresAreLoggedAndNothingMoves) {
  struct Row {
    const char* label;
    const char* operation;
    std::string log;
    Ops chat_ops;
  };
  const Row rows[] = {
      {"pet", "outer_position", "[chat] pet geometry snapshot failed: no rect\n", {}},
      {"pet", "outer_size", "[chat] pet geometry snapshot failed: no rect\n", {}},
      {"chat", "set_size", "[chat] set bounds failed: no rect\n", {"set_size 840 570"}},
      {"chat",
       "set_position",
       "[chat] set bounds failed: no rect\n",
       {"set_size 840 570", "set_position 964 494"}},
  };
  for (const Row& row : rows) {
    // The odd size makes sure each row has a change to apply; with matching bounds no operation
    // would run and the injected failure would never be met. It must come before fail_next, which
    // would otherwise hit this call.
    ASSERT_TRUE(harness.window("chat").set_size({1, 1}));
    harness.backend->clear_logs();
    harness.backend->fail_next(row.label, row.operation, "no rect");
    ::testing::internal::CaptureStderr();
    position_chat_window(*harness.app, *harness.anchor);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), row.log) << row.operation;
    EXPECT_EQ(harness.backend->operations("chat"), row.chat_ops) << row.operation;
  }
}

// An empty layout afterwards shows that the placement gave up before deriving and storing one,
// whichever of the two windows was missing.
TEST(ChatPlacement, NothingHappensWithoutChatOrPetWindow) {
  testing::ChatAppHarness without_chat(1.0, /*with_chat=*/false);
  without_chat.start();
  position_chat_window(*without_chat.app, *without_chat.anchor);
  EXPECT_EQ(without_chat.runtime->layout(), std::nullopt);

  testing::ChatAppHarness harness;
  harness.start();
  harness.backend->inject_destroyed("pet");  // takes the owned chat window only when owned
  position_chat_window(*harness.app, *harness.anchor);
  EXPECT_EQ(harness.runtime->layout(), std::nullopt);
  EXPECT_TRUE(harness.backend->emitted("chat-layout").empty());
}

TEST(ChatWithPet, TrayHideAndRestoreBringBackAnOpenChat) {
  testing::ChatAppHarness harness;
  harness.start();
  harness.runtime->replace_layout({1, 560});
  ASSERT_TRUE(harness.window("chat").show());
  harness.backend->clear_logs();

  harness.chat->hide_with_pet(*harness.app);
  EXPECT_FALSE(harness.backend->window("chat")->visible);
  harness.chat->restore_with_pet(*harness.app);
  EXPECT_TRUE(harness.backend->window("chat")->visible);
  EXPECT_FALSE(harness.backend->window("chat")->focused);
  // Restoring places the window before showing it, since the pet may have moved meanwhile, and
  // leaves out set_focus. No chat-state event follows, because the chat counted as open
  // throughout.
  EXPECT_EQ(harness.backend->operations("chat"),
            (Ops{"hide", "set_size 560 380", "set_position 0 444", "show"}));
  EXPECT_TRUE(harness.backend->emitted("chat-state").empty());
}

// A chat that was not visible is not remembered as open, so neither call touches its window, not
// even with a redundant hide.
TEST(ChatWithPet, ClosedChatStaysHidden) {
  testing::ChatAppHarness harness;
  harness.start();
  harness.chat->hide_with_pet(*harness.app);
  harness.chat->restore_with_pet(*harness.app);
  EXPECT_FALSE(harness.backend->window("chat")->visible);
  EXPECT_EQ(harness.backend->operations("chat"), Ops{});
}

// The open state comes from the argument, not from the window, which is never shown here. Closing
// resets busy and typing before the event is built, so the third event already carries false for
// both.
TEST(PublishChatState, ClosedClearsFlagsAndTellsThePet) {
  testing::ChatAppHarness harness;
  harness.start();
  harness.runtime->update_flags(true, true);
  publish_chat_state(*harness.app, *harness.runtime, true);
  publish_chat_state(*harness.app, *harness.runtime, false);
  EXPECT_EQ(harness.runtime->flags(), ChatFlags{});
  EXPECT_EQ(harness.backend->emitted(),
            (std::vector<fw::HeadlessEvent>{
                {"chat-state", std::nullopt, R"({"busy":true,"open":true,"typing":true})"},
                {"chat-window-state", "pet", R"({"open":true})"},
                {"chat-state", std::nullopt, R"({"busy":false,"open":false,"typing":false})"},
                {"chat-window-state", "pet", R"({"open":false})"},
            }));
}

}  // namespace
}  // namespace nuvel
