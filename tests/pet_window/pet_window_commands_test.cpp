/*
 * Calls set_pet_bounds and update_hit_mask the way pages do, through the headless backend with the
 * caller's window label, and checks three things: the answer, the logged window operations and the
 * shared state. The fixture places the chat window beside the pet window and then empties the log,
 * so a test sees just what its own call caused. The tests for shaped windows build their own apps,
 * because input regions and the compositor are set per case.
 */
#include "pet_window/pet_window_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chat_window/chat_placement.h"
#include "headless_app.h"
#include "pet_window/pet_bounds.h"

namespace nuvel {
namespace {

using Operations = std::vector<std::string>;

class PetWindowCommandsTest : public ::testing::Test {
 protected:
  // The order matters: place the chat window, note where both windows are, then clear the log.
  // Noted earlier, start_chat_ would not be the spot that belongs to start_pet_; without the
  // clearing, the placement itself would show up in the expected operations.
  PetWindowCommandsTest() {
    // The chat window starts placed for the pet window as it is.
    position_chat_window(app_.app(), app_.anchor());
    start_chat_ = app_.backend().window("chat")->outer_position;
    start_pet_ = app_.backend().window("pet")->outer_position;
    app_.backend().clear_logs();
  }

  // A call that gets no answer fails the test but returns an empty one, so the checks after it
  // still run.
  fw::HeadlessAnswer invoke(std::string_view caller, std::string_view cmd, std::string_view args) {
    std::optional<fw::HeadlessAnswer> answer = app_.backend().invoke(caller, cmd, args);
    EXPECT_TRUE(answer) << cmd;
    return answer.value_or(fw::HeadlessAnswer{});
  }
  Operations ops(std::string_view label) { return app_.backend().operations(label); }
  // Spells the operation as the backend logs it; this and set_bounds must follow the log's format
  // exactly.
  static std::string set_position(fw::Position at) {
    return "set_position " + std::to_string(at.x) + " " + std::to_string(at.y);
  }
  static std::string set_bounds(fw::Position at, fw::Size size) {
    return "set_bounds " + std::to_string(at.x) + " " + std::to_string(at.y) + " " +
           std::to_string(size.width) + " " + std::to_string(size.height);
  }

  // The pet window in the middle of the screen, so the chat window is nowhere near an edge.
  static std::vector<fw::WindowSpec> centred_windows() {
    // Index 0 is the pet window in default_windows().
    std::vector<fw::WindowSpec> windows = testing::PetApp::default_windows();
    windows[0].center = true;
    return windows;
  }

  // Built before the constructor's body runs, which already needs both windows.
  testing::PetApp app_{pet_window_commands(), centred_windows()};
  fw::Position start_chat_;
  fw::Position start_pet_;
};

TEST_F(PetWindowCommandsTest, MovesThePetAndPlacesTheChatForTheNewBounds) {
  // The size stays 400 x 400, so the chat window has to move by the same (100, 50) as the pet
  // window.
  const fw::Position to{start_pet_.x + 100, start_pet_.y + 50};
  const fw::HeadlessAnswer answer = invoke("pet", "set_pet_bounds",
                                           R"({"x":)" + std::to_string(to.x) + R"(,"y":)" +
                                               std::to_string(to.y) + R"(,"w":400,"h":400})");
  EXPECT_TRUE(answer.ok) << answer.error;
  EXPECT_EQ(answer.value, "null");
  // One request: no one sees the window moved but not yet sized.
  EXPECT_EQ(ops("pet"), (Operations{set_bounds(to, {400, 400})}));
  // Placed once for the new bounds; the placement after the move finds it already there.
  EXPECT_EQ(ops("chat"), (Operations{"set_size 560 380",
                                     set_position({start_chat_.x + 100, start_chat_.y + 50})}));
  // No bounds may stay behind in the runtime once the command has answered.
  EXPECT_EQ(app_.runtime().pet_bounds(), std::nullopt);
}

// The chat window is placed before the pet window's move is known to work, so a refusal has to be
// undone: it goes to the new spot first and then back to where it started.
TEST_F(PetWindowCommandsTest, RefusedMoveClearsTheBoundsAndPlacesTheChatAgain) {
  const fw::Position to{start_pet_.x + 100, start_pet_.y + 50};
  const std::string chat_there = set_position({start_chat_.x + 100, start_chat_.y + 50});
  struct Case {
    const char* operation;
    Operations pet_ops;
    // First for the bounds being applied, then for where the pet window really is.
    Operations chat_ops;
  };
  const Case cases[] = {
      {"set_bounds",
       {set_bounds(to, {400, 400})},
       {"set_size 560 380", chat_there, "set_size 560 380", set_position(start_chat_)}},
  };
  for (const Case& c : cases) {
    // Makes the next such operation on the pet window fail with this text. The attempt is logged
    // all the same, so pet_ops still lists it.
    app_.backend().fail_next("pet", c.operation, "Invalid argument (os error 22)");
    const fw::HeadlessAnswer answer = invoke("pet", "set_pet_bounds",
                                             R"({"x":)" + std::to_string(to.x) + R"(,"y":)" +
                                                 std::to_string(to.y) + R"(,"w":400,"h":400})");
    EXPECT_FALSE(answer.ok) << c.operation;
    // The system's message reaches the page unchanged.
    EXPECT_EQ(answer.error, "Invalid argument (os error 22)") << c.operation;
    EXPECT_EQ(ops("pet"), c.pet_ops) << c.operation;
    EXPECT_EQ(ops("chat"), c.chat_ops) << c.operation;
    EXPECT_EQ(app_.runtime().pet_bounds(), std::nullopt) << c.operation;
    // Put everything back for the next case.
    ASSERT_TRUE(app_.app().find_window("pet")->set_position(start_pet_));
    position_chat_window(app_.app(), app_.anchor());
    // The restoring calls are logged as well and would otherwise count for the next case.
    app_.backend().clear_logs();
  }
}

// Monitors left of or above the primary one have negative coordinates, so these must be neither
// clamped nor refused.
TEST_F(PetWindowCommandsTest, NegativeCoordinatesPassUnchanged) {
  const fw::HeadlessAnswer answer =
      invoke("pet", "set_pet_bounds", R"({"x":-1500,"y":-20,"w":300,"h":310})");
  EXPECT_TRUE(answer.ok) << answer.error;
  EXPECT_EQ(ops("pet"), (Operations{"set_bounds -1500 -20 300 310"}));
}

TEST_F(PetWindowCommandsTest, RejectedCallsChangeNothing) {
  struct Case {
    const char* name;
    const char* caller;
    const char* args;
    // A part of the message is enough; for bad keys that is the key's name in backquotes.
    std::string error;
  };
  // Zero is a readable number and is refused as bounds, so its error names no key, while -1
  // already fails as `w` is read. With three bad keys the first one, `x`, is reported.
  const Case cases[] = {
      {"zero width", "pet", R"({"x":0,"y":0,"w":0,"h":10})", "invalid pet bounds"},
      {"zero height", "pet", R"({"x":0,"y":0,"w":10,"h":0})", "invalid pet bounds"},
      {"other window", "chat", R"({"x":0,"y":0,"w":10,"h":10})",
       "set_pet_bounds not allowed for window chat"},
      {"first bad key decides", "pet", R"({"x":"0","y":0.5,"w":-1})", "`x`"},
      {"negative size", "pet", R"({"x":0,"y":0,"w":-1,"h":10})", "`w`"},
  };
  for (const Case& c : cases) {
    const fw::HeadlessAnswer answer = invoke(c.caller, "set_pet_bounds", c.args);
    EXPECT_FALSE(answer.ok) << c.name;
    EXPECT_NE(answer.error.find(c.error), std::string::npos) << c.name << ": " << answer.error;
    // A refusal must come before the first window operation: neither window may have moved and no
    // bounds may be left over.
    EXPECT_EQ(ops("pet"), Operations{}) << c.name;
    EXPECT_EQ(ops("chat"), Operations{}) << c.name;
    EXPECT_EQ(app_.runtime().pet_bounds(), std::nullopt) << c.name;
  }
}

TEST_F(PetWindowCommandsTest, MissingPetWindow) {
  // Its page is gone with it, so only a direct call can meet this.
  app_.backend().inject_destroyed("pet");
  const Status moved = set_pet_bounds(app_.app(), 0, 0, 10, 10);
  ASSERT_FALSE(moved);
  // The text is Chinese for "the pet window does not exist".
  EXPECT_EQ(moved.error(), "pet 窗口不存在");
}

// The closing brace is left off so that cases can append keys; whoever uses it has to add the
// brace.
constexpr const char* kReport =
    R"({"cols":2,"rows":1,"data":[0,1],"interacting":false,"winX":0,"winY":0,"winW":10,"winH":10)";

TEST_F(PetWindowCommandsTest, PagesWriteOnlyTheirOwnMask) {
  struct Case {
    const char* name;
    const char* caller;
    std::string args;
    const char* stored;  // the label written, or none
  };
  // A report without a label is meant for "pet", so the chat page has to name itself. A write to
  // another window's mask is dropped without an error: these cases, too, expect ok and null.
  const Case cases[] = {
      {"pet without label", "pet", std::string(kReport) + "}", "pet"},
      {"chat with its label", "chat", std::string(kReport) + R"(,"label":"chat","sticky":true})",
       "chat"},
      {"chat without label would write pet", "chat", std::string(kReport) + "}", nullptr},
      {"settings naming pet", "settings", std::string(kReport) + R"(,"label":"pet"})", nullptr},
      {"pet naming chat", "pet", std::string(kReport) + R"(,"label":"chat"})", nullptr},
  };
  for (const Case& c : cases) {
    // A new app for each case, since a mask stored by an earlier one would still be found.
    testing::PetApp app{pet_window_commands()};
    std::optional<fw::HeadlessAnswer> answer =
        app.backend().invoke(c.caller, "update_hit_mask", c.args);
    ASSERT_TRUE(answer) << c.name;
    EXPECT_TRUE(answer->ok) << c.name << ": " << answer->error;
    EXPECT_EQ(answer->value, "null") << c.name;
    // Looks under both labels, so a mask filed under the wrong one is caught as well.
    for (const char* label : {"pet", "chat"}) {
      const bool stored = app.masks().read(label, [](const HitMask&) { return true; }).has_value();
      // The null check has to come first: building a std::string from a null pointer is undefined
      // behaviour.
      EXPECT_EQ(stored, c.stored != nullptr && std::string(c.stored) == label)
          << c.name << " / " << label;
    }
  }
}

TEST_F(PetWindowCommandsTest, PackedMaskReachesTheStoreAsCells) {
  const fw::HeadlessAnswer answer = invoke(
      "pet", "update_hit_mask",
      R"({"cols":3,"rows":3,"data":"oYA=","interacting":false,"winX":0,"winY":0,"winW":1,"winH":1})");
  ASSERT_TRUE(answer.ok) << answer.error;
  // The read gives an optional, so a missing entry fails the comparison too, not just different
  // cells.
  EXPECT_EQ(app_.masks().read("pet", [](const HitMask& mask) { return mask.data; }),
            (std::vector<std::uint8_t>{1, 0, 1, 0, 0, 0, 0, 1, 1}));
}

TEST_F(PetWindowCommandsTest, BadMaskIsRejectedBeforeTheStore) {
  const fw::HeadlessAnswer answer = invoke(
      "pet", "update_hit_mask",
      R"({"cols":2,"rows":1,"data":[0,256],"interacting":false,"winX":0,"winY":0,"winW":1,"winH":1})");
  // 256 does not fit a cell, and one bad element refuses the whole report: no part of it may be
  // stored.
  EXPECT_FALSE(answer.ok);
  EXPECT_NE(answer.error.find("`data`"), std::string::npos) << answer.error;
  EXPECT_FALSE(app_.masks().read("pet", [](const HitMask&) { return true; }));
}

// Where windows take input regions, each report shapes its window at once: the taken cells take
// the mouse, a press takes all of it, and without a compositing manager the window shows only
// the page's outline (its taken cells until the page sends one), which the answer asks for.
TEST(ShapedWindows, EachReportShapesItsWindow) {
  // The pet window is 400 x 400; one row of two cells, the right one taken.
  const std::string cells = R"({"cols":2,"rows":1,"data":[0,1],"winX":0,"winY":0,"winW":400,"winH":400)";
  // Two rectangles (10, 20, 30, 40) and (1, 2, 3, 4), little-endian 16-bit.
  const std::string outline = R"(,"outline":"CgAUAB4AKAABAAIAAwAEAA==")";
  struct Case {
    const char* name;
    bool input_regions;
    bool composited;
    std::string args;
    const char* answer;
    std::vector<std::string> ops;
  };
  // Two columns over 400 px are 200 px each, so the taken right cell is the rectangle
  // 200,0,200,400. The operations are compared in order, input region first and shape second. The
  // last case shows that the input region and the visible shape are independent: the press takes
  // the whole window while the outline limits what is seen. Its answer asks for an outline again
  // although one has just come.
  const std::vector<Case> cases = {
      {"no input regions: the cursor watch switches it", false, true,
       cells + R"(,"interacting":false})", "null", {}},
      {"the taken cells", true, true, cells + R"(,"interacting":false})", "null",
       {"set_input_region 200,0,200,400", "set_shape all"}},
      {"a press takes all of it", true, true, cells + R"(,"interacting":true})", "null",
       {"set_input_region all", "set_shape all"}},
      {"no compositor: the taken cells show until an outline comes", true, false,
       cells + R"(,"interacting":false})", R"({"outline":true})",
       {"set_input_region 200,0,200,400", "set_shape 200,0,200,400"}},
      {"no compositor: the outline shows", true, false,
       cells + R"(,"interacting":true)" + outline + "}", R"({"outline":true})",
       {"set_input_region all", "set_shape 10,20,30,40 1,2,3,4"}},
  };
  for (const Case& c : cases) {
    testing::PetApp app{pet_window_commands()};
    // The environment is set up before the log is cleared, so the expected operations are those of
    // the report alone.
    app.backend().set_input_regions(c.input_regions);
    if (!c.composited) app.backend().inject_composited(false);
    app.backend().clear_logs();
    std::optional<fw::HeadlessAnswer> answer = app.backend().invoke("pet", "update_hit_mask", c.args);
    ASSERT_TRUE(answer && answer->ok) << c.name << ": " << (answer ? answer->error : "");
    // "null" asks the page for nothing.
    EXPECT_EQ(answer->value, c.answer) << c.name;
    EXPECT_EQ(app.backend().operations("pet"), c.ops) << c.name;
  }
}

TEST(ShapedWindows, OutlineThatIsNotRectanglesIsRejectedBeforeTheStore) {
  testing::PetApp app{pet_window_commands()};
  // A rectangle is four 16-bit numbers, eight bytes. The first text is valid base64 but holds only
  // six, and the second is no base64 at all.
  for (const char* outline : {"CgAUAB4A", "not base64!"}) {
    std::optional<fw::HeadlessAnswer> answer = app.backend().invoke(
        "pet", "update_hit_mask",
        std::string(R"({"cols":1,"rows":1,"data":[1],"interacting":false,"winX":0,"winY":0,"winW":1,"winH":1,"outline":")") +
            outline + R"("})");
    ASSERT_TRUE(answer);
    EXPECT_FALSE(answer->ok) << outline;
    EXPECT_NE(answer->error.find("`outline`"), std::string::npos) << answer->error;
  }
  // The grid in these reports is valid by itself, so an empty store shows that a bad outline
  // refuses the report as a whole.
  EXPECT_FALSE(app.masks().read("pet", [](const HitMask&) { return true; }));
}

}  // namespace
}  // namespace nuvel
