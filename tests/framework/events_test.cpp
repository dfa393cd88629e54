/*
 * Follows events along their routes: from native code to all pages or to one, from another thread
 * through the loop, and from page to page through the `fw:event` commands. A broadcast also
 * reaches the native listeners of that name, while an event with a target reaches just that
 * window's page. A page may send only what was granted for its label, the event and the target,
 * and the tests put those grants into the context before start(). The backend records what was
 * emitted and what each page received, so both ends can be compared.
 */
#include <gtest/gtest.h>

#include <thread>

#include "framework/app.h"
#include "tests/framework/app_harness.h"

namespace nuvel::fw {
namespace {

using nlohmann::json;
using testing::start;

TEST(Events, ToAllReachEveryLivePageAndTheNativeListeners) {
  HeadlessApp harness({"pet", "chat", "settings"});
  App& app = start(harness);
  std::vector<std::string> heard;
  app.listen("chat-state", [&](const JsonText& payload) { heard.push_back(payload.text); });
  app.listen("other", [&](const JsonText&) { heard.push_back("wrong listener"); });
  harness.backend().inject_destroyed("settings");

  ASSERT_TRUE(app.emit_to_all("chat-state", JsonText::of(json{{"open", true}, {"busy", false}})));

  // `open` was written first but comes second, because json keeps the keys of an object sorted.
  const std::string payload = R"({"busy":false,"open":true})";
  HeadlessEvent expected{"chat-state", std::nullopt, payload};
  // One broadcast is logged once as emitted, with no target, though two pages receive it.
  EXPECT_EQ(harness.backend().emitted("chat-state"), (std::vector<HeadlessEvent>{expected}));
  EXPECT_EQ(harness.backend().received_events("pet"), (std::vector<HeadlessEvent>{expected}));
  EXPECT_EQ(harness.backend().received_events("chat"), (std::vector<HeadlessEvent>{expected}));
  EXPECT_TRUE(harness.backend().received_events("settings").empty());
  EXPECT_EQ(heard, (std::vector<std::string>{payload}));
  EXPECT_EQ(harness.backend().page_messages("pet").back(),
            R"({"kind":"event","event":"chat-state","payload":{"busy":false,"open":true},)"
            R"("target":null})");
}

TEST(Events, ToOneWindowReachOnlyItsPageAndNoListener) {
  HeadlessApp harness({"pet", "chat"});
  App& app = start(harness);
  int heard = 0;
  app.listen("chat-layout", [&](const JsonText&) { ++heard; });

  // An ordered_json keeps `zoom` ahead of `width` all the way to the page, where a plain json
  // would swap them.
  nlohmann::ordered_json layout{{"zoom", 1.5}, {"width", 320}};
  ASSERT_TRUE(app.emit_to_window("chat", "chat-layout", JsonText::of(layout)));

  HeadlessEvent expected{"chat-layout", "chat", R"({"zoom":1.5,"width":320})"};
  EXPECT_EQ(harness.backend().received_events("chat"), (std::vector<HeadlessEvent>{expected}));
  EXPECT_TRUE(harness.backend().received_events("pet").empty());
  // The listener has the right event name and still hears nothing, because the event had a target.
  EXPECT_EQ(heard, 0);
}

TEST(Events, ToAMissingOrDestroyedWindowFail) {
  HeadlessApp harness({"pet", "chat"});
  App& app = start(harness);
  EXPECT_EQ(app.emit_to_window("records", "records-open", JsonText::null()).error(),
            "records window not found");
  harness.backend().inject_destroyed("chat");
  // Sending goes by label, so a destroyed window gives the same error as one that never existed. A
  // Window handle kept from before reports "window destroyed" instead.
  EXPECT_EQ(app.emit_to_window("chat", "chat-layout", JsonText::null()).error(),
            "chat window not found");
}

TEST(Events, PayloadThatIsNotJsonIsRefused) {
  HeadlessApp harness({"pet"});
  App& app = start(harness);
  // A JsonText can be filled with any text by hand, so emitting checks that it parses. An empty
  // text is not JSON either, and nothing is sent in both cases.
  EXPECT_FALSE(app.emit_to_all("x", JsonText{"{broken"}));
  EXPECT_FALSE(app.emit_to_window("pet", "x", JsonText{""}));
  EXPECT_TRUE(harness.backend().emitted().empty());
}

TEST(Events, FromAnotherThreadAreDeliveredByTheLoop) {
  HeadlessApp harness({"pet"});
  App& app = start(harness);
  std::thread([&] {
    EXPECT_TRUE(app.emit_to_all("global-mouse", JsonText::of(json{{"x", 1}, {"y", 2}})));
    EXPECT_TRUE(app.emit_to_window("pet", "tray-action", JsonText::of(json{{"action", "hide"}})));
  }).join();
  // Both calls have already reported success, but the page has nothing until the loop runs. The
  // events then arrive in the order in which they were posted.
  EXPECT_TRUE(harness.backend().received_events("pet").empty());
  harness.backend().run_pending();
  auto received = harness.backend().received_events("pet");
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[0], (HeadlessEvent{"global-mouse", std::nullopt, R"({"x":1,"y":2})"}));
  EXPECT_EQ(received[1], (HeadlessEvent{"tray-action", "pet", R"({"action":"hide"})"}));
}

TEST(Events, PageToPageGoThroughTheFramework) {
  HeadlessApp harness({"pet", "chat", "settings"});
  harness.context().access.grant_event("settings", "settings-changed", "pet");
  harness.context().access.grant_event("chat", "settings-changed", AccessTable::kAllWindows);
  // Granted although no such window exists, so that the request below passes the access check and
  // fails on the missing window.
  harness.context().access.grant_event("pet", "x", "records");
  App& app = start(harness);
  int heard = 0;
  app.listen("settings-changed", [&](const JsonText&) { ++heard; });

  auto to_pet = harness.backend().invoke(
      "settings", "fw:event:emit_to",
      R"({"target":"pet","event":"settings-changed","payload":{"z":1,"a":"é"}})");
  // The answer may be empty, so it is tested before its fields are read, in the condition and in
  // the message.
  ASSERT_TRUE(to_pet && to_pet->ok) << (to_pet ? to_pet->error : "no answer");
  EXPECT_EQ(to_pet->value, "null");
  // The payload arrives with sorted keys, `a` before `z`, and not as the page wrote it.
  EXPECT_EQ(harness.backend().received_events("pet"),
            (std::vector<HeadlessEvent>{{"settings-changed", "pet", R"({"a":"é","z":1})"}}));

  auto to_all = harness.backend().invoke("chat", "fw:event:emit",
                                         R"({"event":"settings-changed","payload":null})");
  ASSERT_TRUE(to_all && to_all->ok);
  EXPECT_EQ(harness.backend().received_events("settings").back(),
            (HeadlessEvent{"settings-changed", std::nullopt, "null"}));
  // Two events of this name were sent, but the one aimed at pet skips the native listeners, so
  // only the broadcast counts.
  EXPECT_EQ(heard, 1);

  auto missing = harness.backend().invoke("pet", "fw:event:emit_to",
                                          R"({"target":"records","event":"x","payload":1})");
  ASSERT_TRUE(missing);
  EXPECT_FALSE(missing->ok);
  EXPECT_EQ(missing->error, "records window not found");
}

TEST(Events, PagesSendOnlyTheEventsGrantedToThem) {
  HeadlessApp harness({"pet", "chat", "settings", "update"});
  // A grant ties together a sender, an event and a target. This one covers neither another sender,
  // nor another target, nor a broadcast of the same event.
  harness.context().access.grant_event("settings", "settings-changed", "pet");
  harness.context().access.grant_event("pet", "hello", AccessTable::kAllWindows);
  App& app = start(harness);
  int heard = 0;
  app.listen("hello", [&](const JsonText&) { ++heard; });

  struct Case {
    const char* sender;
    const char* command;
    const char* args;
    const char* error;  // empty: passes
  };
  // The first two rows match the grants. The next four each change one part of a grant: the
  // sender, the target, the target to all windows, and the sender of the broadcast. The last two
  // use events that were not granted at all, which shows that a page cannot send a framework event
  // even to itself.
  const Case cases[] = {
      {"settings", "fw:event:emit_to", R"({"target":"pet","event":"settings-changed"})", ""},
      {"pet", "fw:event:emit", R"({"event":"hello"})", ""},
      {"chat", "fw:event:emit_to", R"({"target":"pet","event":"settings-changed"})",
       "event settings-changed not allowed from window chat to window pet"},
      {"settings", "fw:event:emit_to", R"({"target":"chat","event":"settings-changed"})",
       "event settings-changed not allowed from window settings to window chat"},
      {"settings", "fw:event:emit", R"({"event":"settings-changed"})",
       "event settings-changed not allowed from window settings to all windows"},
      {"chat", "fw:event:emit", R"({"event":"hello"})",
       "event hello not allowed from window chat to all windows"},
      {"pet", "fw:event:emit_to", R"({"target":"update","event":"update-open","payload":{}})",
       "event update-open not allowed from window pet to window update"},
      {"pet", "fw:event:emit_to", R"({"target":"pet","event":"fw:window:moved"})",
       "event fw:window:moved not allowed from window pet to window pet"},
  };
  for (const Case& c : cases) {
    auto answer = harness.backend().invoke(c.sender, c.command, c.args);
    ASSERT_TRUE(answer) << c.args;
    EXPECT_EQ(answer->ok ? "" : answer->error, c.error) << c.sender << " " << c.args;
  }
  // Only the two permitted events arrived, so a refused one leaves no trace on a page. Their
  // arguments had no `payload` key, which is delivered as `null`.
  EXPECT_EQ(harness.backend().received_events("pet"),
            (std::vector<HeadlessEvent>{{"settings-changed", "pet", "null"},
                                        {"hello", std::nullopt, "null"}}));
  EXPECT_EQ(harness.backend().received_events("update"),
            (std::vector<HeadlessEvent>{{"hello", std::nullopt, "null"}}));
  // The refused `hello` from chat did not reach the native listener either.
  EXPECT_EQ(heard, 1);
}

}  // namespace
}  // namespace nuvel::fw
