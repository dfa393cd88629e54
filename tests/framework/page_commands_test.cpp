/*
 * Sends commands to the framework as a page would and checks the text of the answer along with
 * what reached the window. A call passes from the headless backend through the frame, label,
 * access and argument checks to a framework command, a plugin or the program's dispatcher. The
 * fixture grants access per window label, and each test starts the app itself, because
 * dispatchers, plugins and window specs are set before start(). Refused calls are checked twice:
 * by their error, and by the absence of a window operation.
 */
#include <gtest/gtest.h>

#include "framework/app.h"
#include "framework/args.h"
#include "tests/framework/app_harness.h"

namespace nuvel::fw {
namespace {

using nlohmann::json;
using testing::start;

// Folds the three outcomes into one string, so that a call that got no answer at all stays
// distinct from one answered with an error.
std::string describe(const std::optional<HeadlessAnswer>& answer) {
  if (!answer) return "no answer";
  return answer->ok ? "ok " + answer->value : "error " + answer->error;
}

class PageCommands : public ::testing::Test {
 protected:
  // "chat" gets no grant here and so serves as the refused caller. "update" may hide but not show,
  // and holds a wildcard for the commands of one plugin.
  PageCommands() : harness({"pet", "chat", "update"}) {
    harness.context().access.grant("pet", "window:set_position");
    harness.context().access.grant("pet", "window:set_size");
    harness.context().access.grant("pet", "window:set_always_on_top");
    harness.context().access.grant("pet", "window:show");
    harness.context().access.grant("pet", "window:hide");
    harness.context().access.grant("pet", "window:start_dragging");
    harness.context().access.grant("update", "window:hide");
    harness.context().access.grant("update", "plugin:rec:*");
  }

  // The label is the window the backend says the call came from, apart from anything in the
  // arguments. Most tests leave the frame at top, where answers are given.
  std::string call(std::string_view label, std::string_view cmd, std::string_view args = "{}",
                   PageFrame frame = PageFrame::top) {
    return describe(harness.backend().invoke(label, cmd, args, frame));
  }

  HeadlessApp harness;
};

TEST_F(PageCommands, WindowCommandsAreGatedByTheCallingWindowsLabel) {
  start(harness);
  EXPECT_EQ(call("pet", "fw:window:set_position", R"({"x":3,"y":-4})"), "ok null");
  // The label inside the arguments names a window that has the grant. Were it believed, chat could
  // move pet; the refusal names chat, and pet's operations below show one move, its own.
  EXPECT_EQ(call("chat", "fw:window:set_position", R"({"x":9,"y":9,"label":"pet"})"),
            "error fw:window:set_position not allowed for window chat");
  // A label the page claims inside the message changes nothing either.
  harness.backend().send_page_message(
      "chat", R"({"kind":"invoke","id":99,"cmd":"fw:window:hide","args":{},"label":"pet"})");
  // The raw message is answered under its own id, 99. The earlier refused call may have left a
  // message too, so the last one is read.
  EXPECT_EQ(
      harness.backend().page_messages("chat").back(),
      R"({"kind":"answer","id":99,"ok":false,"error":"fw:window:hide not allowed for window chat"})");
  EXPECT_EQ(call("update", "fw:window:hide"), "ok null");
  EXPECT_EQ(call("update", "fw:window:show"), "error fw:window:show not allowed for window update");

  EXPECT_EQ(harness.backend().operations("pet"), (std::vector<std::string>{"set_position 3 -4"}));
  EXPECT_TRUE(harness.backend().operations("chat").empty());
}

// Deferred pages load when their window is first shown; until then events to all windows pass
// them by and those addressed to their window wait for them.
TEST_F(PageCommands, DeferredPagesLoadWhenShown) {
  // Must be set before start(), which loads the pages that are not deferred: here pet's alone.
  for (WindowSpec& window : harness.context().windows) window.defer_page = window.label != "pet";
  App& app = start(harness);
  ASSERT_TRUE(app.emit_to_all("chat-state", JsonText::of(json{{"open", false}})));
  ASSERT_TRUE(app.emit_to_window("update", "update-open", JsonText::null()));
  ASSERT_TRUE(app.find_window("update")->show());
  // pet has the broadcast. update has just the event addressed to it, delivered once show() loaded
  // its page; the broadcast sent before that was not kept for it.
  EXPECT_EQ(harness.backend().received_events("pet").size(), 1U);
  EXPECT_TRUE(harness.backend().received_events("chat").empty());
  EXPECT_EQ(harness.backend().received_events("update"),
            (std::vector<HeadlessEvent>{{"update-open", "update", "null"}}));
  // Showing a window is what loads its page; a page has no command to load the others.
  EXPECT_EQ(call("pet", "fw:app:load_pages"), "error unknown command: fw:app:load_pages");
  EXPECT_TRUE(harness.backend().operations("chat").empty());
  EXPECT_EQ(harness.backend().operations("update"), (std::vector<std::string>{"show"}));

  ASSERT_TRUE(app.find_window("chat")->show());
  ASSERT_TRUE(app.emit_to_all("chat-state", JsonText::of(json{{"open", true}})));
  // One event, not two: the broadcast sent before chat was shown is lost to it, and the one sent
  // after arrives.
  EXPECT_EQ(harness.backend().received_events("chat").size(), 1U);
}

// A page says whether its window keeps it while hidden, where its access allows it.
TEST_F(PageCommands, APageKeepsItsProcessWhereAllowed) {
  harness.context().access.grant("chat", "window:keep_page");
  start(harness);
  EXPECT_EQ(call("chat", "fw:window:keep_page", R"({"keep":true})"), "ok null");
  EXPECT_EQ(call("chat", "fw:window:keep_page", R"({"keep":false})"), "ok null");
  // rfind with position 0 tests for a prefix, so the wording of the error is left open here. A
  // string in place of a boolean is refused, not read as true.
  EXPECT_EQ(call("chat", "fw:window:keep_page", R"({"keep":"yes"})").rfind("error ", 0), 0U);
  EXPECT_EQ(call("update", "fw:window:keep_page", R"({"keep":true})"),
            "error fw:window:keep_page not allowed for window update");
  // The call with the wrong type left no operation behind, so arguments are checked before the
  // window is touched.
  EXPECT_EQ(harness.backend().operations("chat"),
            (std::vector<std::string>{"keep_page true", "keep_page false"}));
}

TEST_F(PageCommands, SubframesForeignDocumentsAndUnknownWindowsGetNothing) {
  int dispatched = 0;
  // This dispatcher accepts whatever it is given, so a count of zero shows that the calls were
  // stopped before it and not turned down by it.
  harness.builder().set_command_dispatcher([&](CommandRequest& request) {
    ++dispatched;
    request.resolve(JsonText::null());
    return true;
  });
  start(harness);
  for (PageFrame frame : {PageFrame::subframe, PageFrame::foreign_origin}) {
    // pet holds the grant for this command and the arguments are valid, which leaves the frame as
    // the reason for the silence.
    EXPECT_EQ(call("pet", "fw:window:set_position", R"({"x":1,"y":1})", frame), "no answer");
    EXPECT_EQ(call("pet", "open_url", R"({"url":"https://a.example/"})", frame), "no answer");
    EXPECT_EQ(call("pet", "fw:event:emit", R"({"event":"x","payload":1})", frame), "no answer");
  }
  // No window of this label was created by the fixture.
  EXPECT_EQ(call("records", "open_url"), "no answer");
  EXPECT_EQ(dispatched, 0);
  EXPECT_TRUE(harness.backend().operations("pet").empty());
  EXPECT_TRUE(harness.backend().page_messages("pet").empty());
  EXPECT_TRUE(harness.backend().emitted().empty());
}

TEST_F(PageCommands, MalformedMessagesAreDropped) {
  start(harness);
  // In turn: text that does not parse, a call without an id, and a command that is null. The last
  // has an id that could be answered, yet it is dropped as silently as the others.
  for (const char* text :
       {"{", R"({"kind":"invoke","cmd":"open_url"})", R"({"kind":"invoke","id":1,"cmd":null})"}) {
    harness.backend().send_page_message("pet", text);
  }
  EXPECT_TRUE(harness.backend().page_messages("pet").empty());
}

TEST_F(PageCommands, ProgramCommandsReachTheDispatcherWithTheCallerLabel) {
  std::vector<std::string> calls;
  // Returning true claims the command and false passes it on as unknown. A rejected command is
  // claimed too, so its own error text reaches the page.
  harness.builder().set_command_dispatcher([&](CommandRequest& request) {
    if (request.name() == "show_records") {
      calls.push_back(request.caller_label() + " " + request.args().dump());
      request.reject("records 窗口未预创建");
      return true;
    }
    if (request.name() == "chat_layout") {
      // ordered_json keeps the order of insertion, so zoom comes before width in the answer; a
      // plain json object would sort the keys. The answer text must also keep 1.0 from turning
      // into 1.
      nlohmann::ordered_json layout{{"zoom", 1.0}, {"width", 300.5}};
      request.resolve(JsonText::of(layout));
      return true;
    }
    if (request.name() == "forgetful") return true;  // claims it but never answers
    return false;
  });
  start(harness);

  EXPECT_EQ(call("chat", "show_records", R"({"b":2,"a":1})"), "error records 窗口未预创建");
  // The page sent b before a, but the parsed arguments keep their keys sorted, so the dump starts
  // with a.
  EXPECT_EQ(calls, (std::vector<std::string>{R"(chat {"a":1,"b":2})"}));
  EXPECT_EQ(call("pet", "chat_layout"), R"(ok {"zoom":1.0,"width":300.5})");
  // Names are matched exactly: neither another letter case nor a trailing space is forgiven.
  EXPECT_EQ(call("pet", "Show_records"), "error unknown command: Show_records");
  EXPECT_EQ(call("pet", "show_records "), "error unknown command: show_records ");
  // Claimed without an answer, the command is reported as unknown, so the page's call still ends
  // instead of waiting forever.
  EXPECT_EQ(call("pet", "forgetful"), "error unknown command: forgetful");
}

TEST_F(PageCommands, WithoutADispatcherEveryProgramCommandIsUnknown) {
  start(harness);
  EXPECT_EQ(call("pet", "open_url"), "error unknown command: open_url");
}

TEST_F(PageCommands, AnswerValuesThatAreNotJsonBecomeErrors) {
  harness.builder().set_command_dispatcher([](CommandRequest& request) {
    // The first answer settles the request even though its text is no JSON. The valid null after
    // it cannot turn the error into a success.
    request.resolve(JsonText{"{oops"});
    request.resolve(JsonText::null());  // a second answer is ignored
    return true;
  });
  start(harness);
  EXPECT_EQ(call("pet", "bad"), "error command bad answered a value that is not JSON");
  // One message for one call: the ignored second answer is not sent either.
  EXPECT_EQ(harness.backend().page_messages("pet").size(), 1u);
}

// Answers with what it was given, which shows that a plugin receives the command without its
// "plugin:rec:" prefix, together with the label of the calling window.
class RecordingPlugin final : public Plugin {
 public:
  std::string name() const override { return "rec"; }
  void invoke(CommandRequest& request, std::string_view command) override {
    request.resolve(
        JsonText::of(json{{"command", std::string(command)}, {"caller", request.caller_label()}}));
  }
};

TEST_F(PageCommands, PluginCommandsAreGatedByTheirFullName) {
  harness.builder().register_plugin(std::make_unique<RecordingPlugin>());
  start(harness);
  // Allowed by the wildcard grant "plugin:rec:*", which covers any command of this plugin.
  EXPECT_EQ(call("update", "plugin:rec:check"), R"(ok {"caller":"update","command":"check"})");
  EXPECT_EQ(call("chat", "plugin:rec:check"), "error plugin:rec:check not allowed for window chat");
  // update has no grant for this plugin either, but the answer is "unknown" and not "not allowed":
  // the plugin is looked up before access is judged. A name without a command part, as below, is
  // unknown too.
  EXPECT_EQ(call("update", "plugin:other:check"), "error unknown command: plugin:other:check");
  EXPECT_EQ(call("update", "plugin:rec"), "error unknown command: plugin:rec");
}

TEST_F(PageCommands, UnknownFrameworkCommandsAndBadArguments) {
  start(harness);
  // pet has no grant for this name, so here as well an unknown command is reported ahead of
  // missing access.
  EXPECT_EQ(call("pet", "fw:window:maximize"), "error unknown command: fw:window:maximize");
  // A fraction is refused, not rounded to 1 or 2.
  EXPECT_EQ(call("pet", "fw:window:set_position", R"({"x":1.5,"y":0})"),
            "error invalid args `x` for command `fw:window:set_position`: expected a signed "
            "32-bit integer");
  // The first key that fails decides.
  EXPECT_EQ(call("pet", "fw:window:set_size", R"({"width":-1})"),
            "error invalid args `width` for command `fw:window:set_size`: expected an unsigned "
            "32-bit integer");
  EXPECT_EQ(call("pet", "fw:window:set_always_on_top", R"({"value":1})"),
            "error invalid args `value` for command `fw:window:set_always_on_top`: expected a "
            "boolean");
  // show takes no arguments, yet what is passed must still be an object.
  EXPECT_EQ(call("pet", "fw:window:show", "[]"),
            "error invalid args for command `fw:window:show`: expected a JSON object");
  EXPECT_EQ(call("pet", "fw:event:emit", R"({"payload":1})"),
            "error invalid args `event` for command `fw:event:emit`: a value is required");
  EXPECT_TRUE(harness.backend().operations("pet").empty());
}

TEST_F(PageCommands, QueriesAnswerAboutTheCallingWindow) {
  Monitor monitor;
  monitor.name = "DP-1";
  monitor.position = {0, 0};
  monitor.size = {2560, 1440};
  monitor.scale_factor = 1.5;
  // The work area starts 30 rows down and is that much shorter: 1440 - 30 = 1410.
  monitor.work_area = {{0, 30}, {2560, 1410}};
  harness.backend().set_monitors({monitor});
  harness.backend().set_cursor(Position{12, -3});
  start(harness);
  // Moved from the program's side, so the queries below must read the window's present place and
  // not one a page has set.
  ASSERT_TRUE(harness.app().find_window("chat")->set_position({700, 80}));

  EXPECT_EQ(call("chat", "fw:window:outer_position"), R"(ok {"x":700,"y":80})");
  EXPECT_EQ(call("chat", "fw:window:inner_size"), R"(ok {"height":150,"width":150})");
  EXPECT_EQ(call("chat", "fw:window:outer_size"), R"(ok {"height":150,"width":150})");
  EXPECT_EQ(call("chat", "fw:window:scale_factor"), "ok 1.5");
  EXPECT_EQ(call("chat", "fw:window:is_visible"), "ok false");
  // Nested objects come with sorted keys as well, so height stands before width and the name comes
  // first.
  const std::string monitor_json =
      R"({"name":"DP-1","position":{"x":0,"y":0},"scaleFactor":1.5,)"
      R"("size":{"height":1440,"width":2560},)"
      R"("workArea":{"position":{"x":0,"y":30},"size":{"height":1410,"width":2560}}})";
  // The window at 700, 80 lies within the 2560 by 1440 monitor. pet gets the same monitor by
  // asking for the primary one.
  EXPECT_EQ(call("chat", "fw:window:current_monitor"), "ok " + monitor_json);
  EXPECT_EQ(call("pet", "fw:window:primary_monitor"), "ok " + monitor_json);
  EXPECT_EQ(call("pet", "fw:window:cursor_position"), R"(ok {"x":12,"y":-3})");
  EXPECT_EQ(call("pet", "fw:app:info"),
            R"(ok {"identifier":"net.orrindale.nuvelpet","name":"Nuvel Pet","version":"0.2.0"})");

  ASSERT_TRUE(harness.app().find_window("chat")->set_position({-9000, 0}));
  // At x = -9000 the window is on no monitor. That is a valid answer, null, and not an error.
  EXPECT_EQ(call("chat", "fw:window:current_monitor"), "ok null");
  // A failure to read the pointer reaches the page with the backend's own text.
  harness.backend().set_cursor(fail("no pointer"));
  EXPECT_EQ(call("pet", "fw:window:cursor_position"), "error no pointer");
}

TEST_F(PageCommands, WindowOperationsActOnTheCallerAndReportFailures) {
  start(harness);
  EXPECT_EQ(call("pet", "fw:window:set_size", R"({"width":300,"height":200})"), "ok null");
  EXPECT_EQ(call("pet", "fw:window:set_always_on_top", R"({"value":false})"), "ok null");
  EXPECT_EQ(call("pet", "fw:window:show"), "ok null");
  EXPECT_EQ(call("pet", "fw:window:start_dragging"), "ok null");
  // Makes the next hide of pet fail. The attempt is still recorded among the operations, but the
  // window stays visible, as checked at the end.
  harness.backend().fail_next("pet", "hide", "cannot hide");
  EXPECT_EQ(call("pet", "fw:window:hide"), "error cannot hide");
  EXPECT_EQ(harness.backend().operations("pet"),
            (std::vector<std::string>{"set_size 300 200", "set_always_on_top false", "show",
                                      "start_dragging", "hide"}));
  auto pet = harness.backend().window("pet");
  EXPECT_TRUE(pet->visible);
  EXPECT_FALSE(pet->always_on_top);
  EXPECT_EQ(pet->inner_size, (Size{300, 200}));
}

}  // namespace
}  // namespace nuvel::fw
