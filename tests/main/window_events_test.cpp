/*
 * Feeds window events into a headless CoreApp and checks what the program does to its windows, its
 * tray mark and its exit code. Injected events enter through the backend, commands through invoke,
 * and the results are read from the window states and the logs of operations and emitted events.
 * Many tests clear those logs after setup, so that later checks see only what the event under test
 * caused. inject_close_requested returns true when the program vetoed the close.
 */
#include <gtest/gtest.h>

#include "core_app.h"
#include "test_signer.h"
#include "tray/tray.h"

namespace nuvel {
namespace {

using testing::CoreApp;
using testing::describe;

// The program's configuration as a release build has it: with a key that verifies installers.
fw::AppContext context_with_update_key() {
  // The public key is the one difference from the plain fixture, and it decides whether closing a
  // mandatory update quits or hides.
  fw::AppContext context = testing::fixture_context();
  context.updater.public_key = testing::public_key_setting(testing::make_test_key(3));
  return context;
}

// The payload is pasted in unquoted, so it must be JSON text itself: "7" gives {"payload":7}.
std::string show_update_with(const std::string& payload) {
  return R"({"payload":)" + payload + "}";
}

TEST(WindowEvents, AuxiliaryWindowsHideInsteadOfClosing) {
  for (const char* label : {"settings", "records"}) {
    CoreApp core;
    ASSERT_TRUE(core.app().find_window(label)->show());
    // The veto alone would leave the window on screen, so the checks below look separately for a
    // window that is hidden, not destroyed, and a program that goes on.
    EXPECT_TRUE(core.backend().inject_close_requested(label)) << label;
    const auto state = core.backend().window(label);
    EXPECT_FALSE(state->destroyed) << label;
    EXPECT_FALSE(state->visible) << label;
    EXPECT_EQ(core.backend().exit_code(), std::nullopt);
  }
}

TEST(WindowEvents, HideFailureStillKeepsTheWindow) {
  CoreApp core;
  // Makes the next hide of this window fail. The veto must not depend on the hide working, or a
  // failure would destroy a window that is needed again.
  core.backend().fail_next("settings", "hide", "busy");
  EXPECT_TRUE(core.backend().inject_close_requested("settings"));
  EXPECT_FALSE(core.backend().window("settings")->destroyed);
}

TEST(WindowEvents, ClosingAMandatoryUpdateQuitsWithZero) {
  CoreApp core(&context_with_update_key);
  ASSERT_TRUE(core.invoke("pet", "show_update", show_update_with(R"({"mandatory":true})")).ok);
  // No veto here: the close goes through and the program asks to exit with zero.
  EXPECT_FALSE(core.backend().inject_close_requested("update"));
  EXPECT_EQ(core.backend().exit_code(), 0);
}

// Such a build could never leave the window but by quitting.
TEST(WindowEvents, AMandatoryUpdateThatCannotBeInstalledOnlyHides) {
  // The payload is the same as in the test above; with these keys the close is vetoed and no exit
  // is requested.
  for (const char* key : {"", "bm90IGEga2V5"}) {
    CoreApp core([key] {
      fw::AppContext context = testing::fixture_context();
      context.updater.public_key = key;
      return context;
    });
    ASSERT_TRUE(core.invoke("pet", "show_update", show_update_with(R"({"mandatory":true})")).ok);
    EXPECT_TRUE(core.backend().inject_close_requested("update")) << key;
    EXPECT_FALSE(core.backend().window("update")->visible);
    EXPECT_EQ(core.backend().exit_code(), std::nullopt) << key;
  }
}

TEST(WindowEvents, UpdateIsOnlyHiddenUnlessTheLastPayloadIsMandatory) {
  // Each entry lists the payloads sent in turn to a fresh program before the close. They vary the
  // type of the flag, leave it out, wrap it in an array, or follow a mandatory payload with
  // another one; the empty entry closes the window without any payload.
  const std::vector<std::vector<std::string>> sequences = {
      {},
      {R"({"mandatory":false})"},
      {R"({"mandatory":"true"})"},
      {R"({"mandatory":1})"},
      {R"({"version":"0.3.0"})"},
      {R"([{"mandatory":true}])"},
      {R"({"mandatory":true})", R"({"mandatory":false})"},
      {R"({"mandatory":true})", "7"},
  };
  for (const auto& payloads : sequences) {
    CoreApp core;
    for (const auto& payload : payloads) {
      ASSERT_TRUE(core.invoke("settings", "show_update", show_update_with(payload)).ok);
    }
    EXPECT_TRUE(core.backend().inject_close_requested("update"))
        << ::testing::PrintToString(payloads);
    EXPECT_FALSE(core.backend().window("update")->visible);
    EXPECT_EQ(core.backend().exit_code(), std::nullopt);
  }
}

TEST(WindowEvents, PetGeometryChangesPlaceTheChatWindow) {
  CoreApp core;
  core.backend().set_geometry_events(false);
  const fw::Position pet_at = core.backend().window("pet")->outer_position;

  // The first move only gives the chat window a place to measure from. The pet then goes 100
  // further right at the same height, from 40 to 140, and the chat has to follow by exactly that.
  // Comparing two placements keeps the gap between the windows out of the test.
  core.backend().inject_moved("pet", {pet_at.x + 40, pet_at.y + 30});
  const fw::Position first = core.backend().window("chat")->outer_position;
  core.backend().inject_moved("pet", {pet_at.x + 140, pet_at.y + 30});
  const fw::Position second = core.backend().window("chat")->outer_position;
  EXPECT_EQ(second.x - first.x, 100);
  EXPECT_EQ(second.y, first.y);
  EXPECT_EQ(core.backend().window("chat")->inner_size, (fw::Size{560, 380}));

  core.backend().clear_logs();
  // Clearing the log before each event shows that a resize and a scale change each cause a
  // placement of their own, not one left over from the move.
  core.backend().inject_resized("pet", {600, 900});
  EXPECT_FALSE(core.backend().operations("chat").empty());
  core.backend().clear_logs();
  core.backend().inject_scale_changed("pet", 2.0, {1024, 1536});
  EXPECT_FALSE(core.backend().operations("chat").empty());
}

// A smaller screen: the chat panel is pulled up into the work area that is left.
TEST(WindowEvents, AWorkAreaChangeOfThePetsMonitorPlacesTheChatWindowAgain) {
  CoreApp core;
  core.backend().set_geometry_events(false);
  const fw::Position pet_at = core.backend().window("pet")->outer_position;
  // A move to the place where the pet already is makes the program place the chat window on the
  // old monitor, which gives the position to compare with.
  core.backend().inject_moved("pet", pet_at);
  const fw::Position before = core.backend().window("chat")->outer_position;
  // The work area is 560 high on a screen of 600. The monitors are swapped before the log is
  // cleared, so the operations checked below come from the event.
  core.backend().set_monitors(
      {fw::Monitor{"small", {0, 0}, {1024, 600}, 1.0, {{0, 0}, {1024, 560}}}});
  core.backend().clear_logs();
  core.backend().inject_event("pet", fw::WindowEvent{fw::WindowEventKind::WorkAreaChanged});
  EXPECT_FALSE(core.backend().operations("chat").empty());
  const fw::Position after = core.backend().window("chat")->outer_position;
  EXPECT_LT(after.y, before.y);
}

TEST(WindowEvents, TheTrayMarkShowsThePetWindowsAlwaysOnTopState) {
  CoreApp core;
  ASSERT_TRUE(build_tray(core.app()));
  // Gives no value when the menu has no "top" item, so a missing item fails the comparisons
  // instead of passing as unchecked.
  auto mark = [&]() -> std::optional<bool> {
    for (const fw::TrayMenuItem& item : core.backend().tray_items()) {
      if (item.id == "top") return item.checked;
    }
    return std::nullopt;
  };
  auto above = [&] { return core.backend().window("pet")->always_on_top; };
  ASSERT_EQ(mark(), true);

  // The settings window turned it off: the pet page tells its window, the mark follows.
  EXPECT_EQ(describe(core.invoke("pet", "fw:window:set_always_on_top", R"({"value":false})")),
            "ok null");
  EXPECT_EQ(mark(), false);
  EXPECT_FALSE(above());

  // The next tray click turns it on for real, and says so to the pet.
  core.backend().clear_logs();
  // The click has to flip the current state of the window. A toggle kept apart from it would still
  // think the window is on top and turn it off again.
  ASSERT_TRUE(core.backend().click_tray("top"));
  EXPECT_TRUE(above());
  EXPECT_EQ(mark(), true);
  EXPECT_EQ(core.backend().emitted("tray-action"),
            (std::vector<fw::HeadlessEvent>{
                {"tray-action", "pet", R"({"action":"always-on-top","value":true})"}}));

  // Setting a value that already holds must not count as a toggle, so the next click still turns
  // it off.
  EXPECT_EQ(describe(core.invoke("pet", "fw:window:set_always_on_top", R"({"value":true})")),
            "ok null");
  EXPECT_EQ(mark(), true);
  ASSERT_TRUE(core.backend().click_tray("top"));
  EXPECT_FALSE(above());
  EXPECT_EQ(mark(), false);
}

TEST(WindowEvents, OtherEventsChangeNothing) {
  CoreApp core;
  core.backend().set_geometry_events(false);
  core.backend().clear_logs();
  // These are near misses of what the program reacts to: a move and a resize, but not of the pet,
  // and focus changes, one of them on the pet.
  core.backend().inject_moved("chat", {5, 5});
  core.backend().inject_resized("settings", {400, 700});
  core.backend().inject_focus("pet", true);
  core.backend().inject_focus("records", true);
  for (const char* label : {"pet", "chat", "settings", "records", "update"}) {
    EXPECT_TRUE(core.backend().operations(label).empty()) << label;
  }
  // The framework's own "fw:" window events go out as always; the program sends nothing.
  for (const fw::HeadlessEvent& sent : core.backend().emitted()) {
    EXPECT_TRUE(sent.event.starts_with("fw:")) << sent.event;
  }
}

// A compositing manager that stops while she runs: the pet and chat windows show only what their
// reports say they draw, and when one starts again the whole windows show.
TEST(WindowEvents, CompositorComingAndGoingReshapesThePetAndChatWindows) {
  CoreApp core;
  core.backend().set_input_regions(true);
  // One row of two cells, the left empty and the right drawn. The closing brace is left off so
  // that the chat call can add its label and sticky fields.
  const char* cells = R"({"cols":2,"rows":1,"data":[0,1],"interacting":false,"winX":0,"winY":0,"winW":2,"winH":2)";
  // Both masks are reported while compositing is still on, so the program has to remember them for
  // the moment it stops.
  ASSERT_EQ(describe(core.invoke("pet", "update_hit_mask", std::string(cells) + "}")), "ok null");
  ASSERT_EQ(describe(core.invoke("chat", "update_hit_mask",
                                 std::string(cells) + R"(,"label":"chat","sticky":true})")),
            "ok null");
  const auto shape = [&](const char* label) { return core.backend().window(label)->shape; };
  core.backend().inject_composited(false);
  for (const char* label : {"pet", "chat"}) {
    const fw::Size size = core.backend().window(label)->inner_size;
    // The left cell takes half the width, rounded up, and the drawn cell gets the rest. A width of
    // 560 gives 280 and 280, one of 561 gives 281 and 280, so the two always add up to the window.
    const std::int32_t half = static_cast<std::int32_t>((size.width + 1) / 2);
    EXPECT_EQ(shape(label), (std::vector<fw::Rect>{{{half, 0}, {size.width - half, size.height}}}))
        << label;
  }
  core.backend().inject_composited(true);
  // No shape at all, as opposed to an empty list of rectangles, means the whole window shows.
  EXPECT_EQ(shape("pet"), std::nullopt);
  EXPECT_EQ(shape("chat"), std::nullopt);
  EXPECT_EQ(core.backend().window("settings")->shape, std::nullopt);
}

TEST(WindowEvents, PetAndChatCloseIsNotVetoedAndADestroyedChatIsPublishedClosed) {
  CoreApp core;
  EXPECT_FALSE(core.backend().inject_close_requested("chat"));
  EXPECT_TRUE(core.backend().window("chat")->destroyed);
  // Closing the chat sends two events: the full state with no target window, and a shorter one
  // addressed to the pet.
  EXPECT_EQ(core.backend().emitted("chat-state"),
            (std::vector<fw::HeadlessEvent>{
                {"chat-state", std::nullopt, R"({"busy":false,"open":false,"typing":false})"}}));
  EXPECT_EQ(core.backend().emitted("chat-window-state"),
            (std::vector<fw::HeadlessEvent>{{"chat-window-state", "pet", R"({"open":false})"}}));
  EXPECT_FALSE(core.backend().inject_close_requested("pet"));
  EXPECT_TRUE(core.backend().window("pet")->destroyed);
}

}  // namespace
}  // namespace nuvel
