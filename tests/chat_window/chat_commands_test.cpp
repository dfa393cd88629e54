/*
 * Invokes the chat window's commands by name with JSON arguments on a headless backend, then
 * checks what each leaves behind. The fixture starts the application with the chat commands
 * registered, and its call helper folds value and error into one string. The tests compare that
 * answer with the state held in the runtime and the anchor slot, and with the backend's logs of
 * window operations and emitted events. Those logs grow through a test, so the expected event
 * lists hold the results of earlier calls too. The case without a chat window builds its own
 * harness.
 */
#include "chat_window/chat_commands.h"

#include <gtest/gtest.h>

#include "chat_app_harness.h"
#include "chat_window/chat_placement.h"

namespace nuvel {
namespace {

using Events = std::vector<fw::HeadlessEvent>;

// GoogleTest builds a new fixture for each test, so stored layout, flags, anchor and logs start
// afresh. Commands can only be invoked after SetUp has started the harness with them.
struct ChatCommands : ::testing::Test {
  void SetUp() override { harness.start(chat_window_commands()); }

  // The answer's value on success, "error: <text>" otherwise.
  std::string call(std::string_view cmd, std::string_view args = "{}",
                   std::string_view label = "pet") {
    std::optional<fw::HeadlessAnswer> answer = harness.backend->invoke(label, cmd, args);
    // An invocation that yields no answer becomes plain text, so the comparison fails with a
    // readable message instead of dereferencing an empty optional.
    if (!answer) return "no answer";
    return answer->ok ? answer->value : "error: " + answer->error;
  }

  testing::ChatAppHarness harness;
};

// Four calls give three events: the repeated 300 changes nothing and stays silent. The event
// carries the derived layout, not the request: 300 / 380 = 0.789 and 310 / 380 = 0.816 at width
// 380, while 1000 is cut to 560 at zoom 1.
TEST_F(ChatCommands, SetChatLayoutStoresEmitsAndPlacesOnlyOnChange) {
  EXPECT_EQ(call("set_chat_layout", R"({"width":300})"), "null");
  EXPECT_EQ(harness.backend->operations("chat").size(), 2u);  // size and position
  EXPECT_EQ(call("set_chat_layout", R"({"width":300})"), "null");
  EXPECT_EQ(call("set_chat_layout", R"({"width":310})"), "null");
  EXPECT_EQ(call("set_chat_layout", R"({"width":1000})"), "null");
  EXPECT_EQ(harness.backend->emitted("chat-layout"),
            (Events{{"chat-layout", "chat", R"({"zoom":0.789,"width":380.0})"},
                    {"chat-layout", "chat", R"({"zoom":0.816,"width":380.0})"},
                    {"chat-layout", "chat", R"({"zoom":1.0,"width":560.0})"}}));
  EXPECT_EQ(harness.runtime->layout(), (ChatLayout{1, 560}));
}

TEST_F(ChatCommands, SetChatLayoutRefusesWidthsThatAreNotPositive) {
  // Negative zero belongs here because it compares equal to zero, so a test for "less than zero"
  // alone would let it through.
  for (const char* args : {R"({"width":0})", R"({"width":-3})", R"({"width":-0.0})"}) {
    EXPECT_EQ(call("set_chat_layout", args), "error: invalid chat width") << args;
  }
  EXPECT_EQ(call("set_chat_layout", R"({"width":1e-320})"), "null");  // subnormal is positive
  // The tiny width is accepted and then raised to the lower limit, giving the same layout as a
  // request for 250: 250 / 380 = 0.658.
  EXPECT_EQ(harness.runtime->layout(), (ChatLayout{0.658, 380}));
  // A width of the wrong type or a missing one must also fail, but only the prefix is compared, so
  // the wording of these errors is free to change.
  EXPECT_TRUE(call("set_chat_layout", R"({"width":"300"})").starts_with("error: "));
  EXPECT_TRUE(call("set_chat_layout", "{}").starts_with("error: "));
  // The single event comes from the subnormal width; the refused calls emitted nothing.
  EXPECT_EQ(harness.backend->emitted("chat-layout").size(), 1u);
}

TEST_F(ChatCommands, SyncChatAnchorKeepsTheNewestRevision) {
  // With a layout already stored, the placement has none to derive, so the anchor alone decides
  // what happens to the chat window.
  harness.runtime->replace_layout({1, 560});
  EXPECT_EQ(call("sync_chat_anchor", R"({"x":-0.2,"y":0.1,"w":0.5,"h":0.8,"revision":7})"), "null");
  std::size_t placed = harness.backend->operations("chat").size();
  EXPECT_EQ(placed, 2u);
  // An older revision and an equal one are both dropped, yet the command still answers null: a
  // late report is no error for the page. The stored anchor and the chat window stay as they were.
  EXPECT_EQ(call("sync_chat_anchor", R"({"x":0.3,"y":0.1,"w":0.5,"h":0.8,"revision":5})"), "null");
  EXPECT_EQ(call("sync_chat_anchor", R"({"x":0.3,"y":0.1,"w":0.5,"h":0.8,"revision":7})"), "null");
  EXPECT_EQ(harness.anchor->get(), (LocalPetAnchor{-0.2, 0.1, 0.5, 0.8, 7}));
  EXPECT_EQ(harness.backend->operations("chat").size(), placed);

  // Revision 9 is newer than the stored 7, so only the size check can refuse these. The last
  // assertion of the test shows that a refused anchor does not use up its revision.
  for (const char* args : {R"({"x":0,"y":0,"w":0,"h":0.8,"revision":9})",
                           R"({"x":0,"y":0,"w":0.5,"h":-1,"revision":9})"}) {
    EXPECT_EQ(call("sync_chat_anchor", args), "error: invalid local chat anchor") << args;
  }
  EXPECT_TRUE(call("sync_chat_anchor", R"({"x":0,"y":0,"w":0.5,"h":0.5,"revision":-1})")
                  .starts_with("error: "));
  EXPECT_EQ(harness.anchor->get()->revision, 7u);
}

// Zero is the lowest revision, so an empty slot must take it without comparing; treating "empty"
// as a stored revision 0 would drop this first report.
TEST_F(ChatCommands, SyncChatAnchorFillsAnEmptySlotWithRevisionZero) {
  EXPECT_EQ(call("sync_chat_anchor", R"({"x":0.2,"y":0.1,"w":0.5,"h":0.8,"revision":0})"), "null");
  EXPECT_EQ(harness.anchor->get(), (LocalPetAnchor{0.2, 0.1, 0.5, 0.8, 0}));
}

// The cue goes to all windows (no target label) with its unknown member "extra" intact. A string,
// an array, null and a missing cue share one error and emit nothing.
TEST_F(ChatCommands, SendChatCueBroadcastsObjectsOnly) {
  EXPECT_EQ(call("send_chat_cue", R"({"cue":{"expression":"happy","extra":[1]}})", "chat"), "null");
  EXPECT_EQ(harness.backend->emitted("chat-cue"),
            (Events{{"chat-cue", std::nullopt, R"({"expression":"happy","extra":[1]})"}}));
  for (const char* args : {R"({"cue":"happy"})", R"({"cue":[]})", R"({"cue":null})", "{}"}) {
    EXPECT_EQ(call("send_chat_cue", args, "chat"), "error: cue 必须是对象（PerformanceCue）")
        << args;
  }
  EXPECT_EQ(harness.backend->emitted("chat-cue").size(), 1u);
}

// "open" is read from the window, so it turns true only after show(). A member left out keeps its
// stored value: the third call sends only typing, and busy remains true. The numeric busy is
// refused without an event, which leaves three.
TEST_F(ChatCommands, SetChatStateRepublishesWithTheWindowsVisibility) {
  EXPECT_EQ(call("set_chat_state", "{}", "chat"), "null");
  EXPECT_EQ(call("set_chat_state", R"({"busy":true,"typing":null})", "chat"), "null");
  ASSERT_TRUE(harness.window("chat").show());
  EXPECT_EQ(call("set_chat_state", R"({"typing":true})", "chat"), "null");
  EXPECT_TRUE(call("set_chat_state", R"({"busy":1})", "chat").starts_with("error: "));
  EXPECT_EQ(harness.backend->emitted("chat-state"),
            (Events{{"chat-state", std::nullopt, R"({"busy":false,"open":false,"typing":false})"},
                    {"chat-state", std::nullopt, R"({"busy":true,"open":false,"typing":false})"},
                    {"chat-state", std::nullopt, R"({"busy":true,"open":true,"typing":true})"}}));
}

// While the chat is hidden together with the pet, its window is invisible but "open" must still be
// true, since it will come back.
TEST_F(ChatCommands, ChatHiddenWithThePetStillCountsAsOpen) {
  ASSERT_TRUE(harness.window("chat").show());
  harness.chat->hide_with_pet(*harness.app);
  EXPECT_EQ(call("set_chat_state", R"({"busy":true})", "chat"), "null");
  harness.chat->restore_with_pet(*harness.app);
  // Closed for good afterwards: the tray no longer keeps it open.
  ASSERT_TRUE(harness.window("chat").hide());
  publish_chat_state(*harness.app, *harness.runtime, false);
  // The chat is already closed at this point, so hiding the pet again must not mark it as open.
  // The busy flag is gone as well, because publishing the closed state cleared it.
  harness.chat->hide_with_pet(*harness.app);
  EXPECT_EQ(call("set_chat_state", "{}", "chat"), "null");
  Events states = harness.backend->emitted("chat-state");
  ASSERT_EQ(states.size(), 3u);
  EXPECT_EQ(states[0].payload, R"({"busy":true,"open":true,"typing":false})");
  EXPECT_EQ(states[2].payload, R"({"busy":false,"open":false,"typing":false})");
}

TEST_F(ChatCommands, ShowChatPlacesShowsFocusesAndPublishes) {
  // Setting busy beforehand shows that the published state carries the stored flags rather than
  // defaults.
  harness.runtime->update_flags(true, false);
  EXPECT_EQ(call("show_chat"), "null");
  // The order matters: the window gets its size and position before it is shown, so it does not
  // appear at an old place first, and focus comes last.
  EXPECT_EQ(harness.backend->operations("chat"),
            (std::vector<std::string>{"unminimize", "set_size 560 380", "set_position 0 444",
                                      "show", "set_focus"}));
  EXPECT_EQ(harness.backend->emitted(),
            (Events{{"chat-layout", "chat", R"({"zoom":1.0,"width":560.0})"},
                    {"chat-state", std::nullopt, R"({"busy":true,"open":true,"typing":false})"},
                    {"chat-window-state", "pet", R"({"open":true})"}}));
}

// Even with show refused, the command answers null and the pet is still told about the chat
// window's state.
TEST_F(ChatCommands, ShowChatFailuresOfWindowOperationsAreIgnored) {
  harness.backend->fail_next("chat", "show", "refused");
  harness.backend->fail_next("chat", "unminimize", "refused");
  EXPECT_EQ(call("show_chat"), "null");
  EXPECT_EQ(harness.backend->emitted("chat-window-state").size(), 1u);
}

// A missing chat window is an error, unlike a failing operation on an existing one, and no event
// goes out.
TEST(ChatCommandsWithoutChat, ShowChatAnswersTheMissingWindow) {
  testing::ChatAppHarness harness(1.0, /*with_chat=*/false);
  harness.start(chat_window_commands());
  std::optional<fw::HeadlessAnswer> answer = harness.backend->invoke("pet", "show_chat");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->error, "chat 窗口未预创建");
  EXPECT_TRUE(harness.backend->emitted().empty());
}

}  // namespace
}  // namespace nuvel
