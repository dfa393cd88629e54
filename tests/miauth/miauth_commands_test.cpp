/*
 * Drives miauth_begin and miauth_end through a headless application and checks what the chat page,
 * the loopback port and the window stacking show afterwards. A test calls start() before any
 * command; it builds the app around one session slot, and begin() then gives the port a client can
 * connect to. Where a test needs an answered callback, the client runs on its own thread, because
 * the test thread has to play the main loop for the event to arrive. TearDown ends the sessions a
 * test named and waits for the server threads while the app still exists.
 */
#include "miauth/miauth_commands.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "framework/app.h"
#include "framework/headless/headless_backend.h"
#include "loopback_client.h"
#include "miauth/callback_server.h"
#include "miauth/miauth_session.h"

namespace nuvel {
namespace {

using namespace std::chrono_literals;
using loopback::accepts_connections;
using loopback::callback_request;
using loopback::round_trip;

const std::string kSession = "0f8fad5b-d9cb-469f-a165-70867728950e";
const std::string kOtherSession = "6ba7b810-9dad-11d1-80b4-00c04fd430c8";

class MiauthCommands : public ::testing::Test {
 protected:
  // Returns void because the ASSERT macros leave the function with a plain return.
  void start(CallbackServerTiming timing = {}) {
    slot_ = std::make_shared<MiauthSessionSlot>(timing);
    auto owned = std::make_unique<fw::HeadlessBackend>();
    // Taken before the move, after which owned is null.
    backend_ = owned.get();
    fw::AppBuilder builder(std::move(owned));
    ASSERT_TRUE(builder.register_state(slot_));
    builder.set_command_dispatcher(dispatcher_over({miauth_commands()}));
    fw::AppContext context;
    // Both windows start on top, so a test can see that state taken away and given back.
    for (const char* label : {"pet", "chat"}) {
      fw::WindowSpec config;
      config.label = label;
      config.always_on_top = true;
      context.windows.push_back(config);
    }
    auto built = fw::build_app(std::move(builder), std::move(context));
    ASSERT_TRUE(built) << built.error();
    app_ = std::move(*built);
    ASSERT_TRUE(fw::run_app(*app_));
  }

  void TearDown() override {
    // begun_ holds each id passed to invoke(), including refused ones, ended ones and repeats, so
    // end() has to accept an id that names no pending session.
    for (const std::string& session : begun_) slot_->end(session);
    // No server thread may outlive the application it emits through.
    EXPECT_TRUE(slot_->wait_until_servers_ended(10s));
    // Comes after the wait, so what the servers queued before ending is played here and they can
    // add nothing later.
    backend_->run_pending();
  }

  fw::HeadlessAnswer invoke(std::string_view cmd, const std::string& session) {
    // Recorded before the command runs, so TearDown ends the session even when the answer fails
    // the test.
    begun_.push_back(session);
    // The id goes into the JSON unescaped, so it must hold no quote or backslash.
    std::optional<fw::HeadlessAnswer> answer =
        backend_->invoke("chat", cmd, R"({"session":")" + session + R"("})");
    EXPECT_TRUE(answer);
    return answer.value_or(fw::HeadlessAnswer{});
  }

  std::uint16_t begin(const std::string& session) {
    fw::HeadlessAnswer answer = invoke("miauth_begin", session);
    EXPECT_TRUE(answer.ok) << answer.error;
    // The value is the port as decimal text; a refusal gives 0 and skips stoul, which throws on
    // text without digits.
    return answer.ok ? static_cast<std::uint16_t>(std::stoul(answer.value)) : 0;
  }

  // Plays the main loop until the chat page got "miauth-callback".
  std::vector<fw::HeadlessEvent> callbacks_after(std::future<std::string>& client) {
    // Waits for both, since the client's answer and the page's event may come in either order.
    backend_->run_until([&] {
      return client.wait_for(0s) == std::future_status::ready &&
             !backend_->received_events("chat").empty();
    });
    return backend_->received_events("chat");
  }

  // Whether the pet and chat windows are kept above others now, as the window system has them.
  std::vector<bool> kept_above() const {
    // Asks the backend's window, not app_, whose own always-on-top state stays true while the
    // windows yield.
    return {backend_->window("pet")->always_on_top, backend_->window("chat")->always_on_top};
  }

  std::shared_ptr<MiauthSessionSlot> slot_;
  fw::HeadlessBackend* backend_ = nullptr;
  std::unique_ptr<fw::App> app_;
  std::vector<std::string> begun_;
};

TEST_F(MiauthCommands, BeginRefusesMalformedIdsWithoutOpeningAnything) {
  start();
  for (const char* id :
       {"0f8fad5bd9cb469fa16570867728950e", "{0f8fad5b-d9cb-469f-a165-70867728950e}",
        "0f8fad5b-d9cb-469f-a165-70867728950g", ""}) {
    fw::HeadlessAnswer answer = invoke("miauth_begin", id);
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.error, "session 必须是带连字符的标准 UUID") << id;
  }
  EXPECT_TRUE(slot_->empty());
  // With no time to wait, this holds only if no server is running at this moment.
  EXPECT_TRUE(slot_->wait_until_servers_ended(0ms));
  // invoke() always writes a session key, so the call without one goes to the backend directly.
  std::optional<fw::HeadlessAnswer> missing = backend_->invoke("chat", "miauth_begin", "{}");
  ASSERT_TRUE(missing);
  EXPECT_FALSE(missing->ok);
}

TEST_F(MiauthCommands, CallbackReachesTheChatPage) {
  start();
  // The id given here and the one in the query differ only in letter case. The event must carry
  // both as written: session as begin() got it, query as the client sent it.
  std::uint16_t port = begin("0F8FAD5B-d9cb-469f-a165-70867728950e");
  std::string query = "session=0f8fad5b-D9CB-469f-a165-70867728950e";
  std::future<std::string> client = std::async(
      std::launch::async, [&] { return round_trip(port, callback_request(port, query)); });
  std::vector<fw::HeadlessEvent> events = callbacks_after(client);
  EXPECT_EQ(client.get(), callback_ok_answer());
  EXPECT_EQ(events, (std::vector<fw::HeadlessEvent>{
                        {"miauth-callback", "chat",
                         R"({"ok":true,"query":")" + query +
                             R"(","session":"0F8FAD5B-d9cb-469f-a165-70867728950e"})"}}));
  EXPECT_TRUE(slot_->wait_until_servers_ended(10s));
  EXPECT_TRUE(slot_->empty());
  EXPECT_FALSE(accepts_connections(port));
}

// The session id matches as the callback matches it: its letters in any case.
TEST_F(MiauthCommands, EndStopsThePendingSessionInAnyLetterCase) {
  start();
  std::uint16_t port = begin(kSession);
  EXPECT_EQ(invoke("miauth_end", kOtherSession).value, "null");
  // One character short, so it matches nothing; like the unknown id it answers null and leaves the
  // session pending.
  EXPECT_EQ(invoke("miauth_end", kSession.substr(1)).value, "null");
  EXPECT_FALSE(slot_->empty());
  // This probe connects and closes without sending a request, and the session must survive it.
  EXPECT_TRUE(accepts_connections(port));
  EXPECT_EQ(invoke("miauth_end", "0F8FAD5B-D9CB-469F-A165-70867728950E").value, "null");
  EXPECT_TRUE(slot_->empty());
  ASSERT_TRUE(slot_->wait_until_servers_ended(10s));
  EXPECT_FALSE(accepts_connections(port));
  backend_->run_pending();
  EXPECT_TRUE(backend_->received_events("chat").empty());
}

TEST_F(MiauthCommands, SecondBeginAnswersAnotherPortAndEndsTheFirstServer) {
  start();
  std::uint16_t first = begin(kSession);
  std::uint16_t second = begin(kOtherSession);
  EXPECT_NE(first, second);
  // Only the second session is ended by command, so the first server can have stopped only through
  // the second begin.
  invoke("miauth_end", kOtherSession);
  ASSERT_TRUE(slot_->wait_until_servers_ended(10s));
  EXPECT_FALSE(accepts_connections(first));
  EXPECT_FALSE(accepts_connections(second));
  backend_->run_pending();
  EXPECT_TRUE(backend_->received_events("chat").empty());
}

TEST_F(MiauthCommands, DeadlineTellsTheChatPage) {
  // No client connects here, so the short wait runs out and the timeout event is the only outcome.
  start({std::chrono::milliseconds(200), std::chrono::milliseconds(10)});
  begin(kSession);
  ASSERT_TRUE(backend_->run_until([&] { return !backend_->received_events("chat").empty(); }));
  // Payloads compare as text, so the key order counts too.
  EXPECT_EQ(backend_->received_events("chat"),
            (std::vector<fw::HeadlessEvent>{
                {"miauth-callback", "chat",
                 R"({"error":"timeout","ok":false,"session":")" + kSession + R"("})"}}));
  EXPECT_TRUE(slot_->empty());
}

TEST_F(MiauthCommands, WhileASignInWaitsThePetAndChatAreNotKeptAbove) {
  const std::vector<bool> above{true, true};
  const std::vector<bool> yielded{false, false};
  start();
  begin(kSession);
  EXPECT_EQ(kept_above(), yielded);
  // Their own state stays: the tray still shows always-on-top.
  EXPECT_EQ(app_->find_window("pet")->is_always_on_top(), true);
  // Replacing the waiting session must not raise the windows again, because the new one still
  // waits.
  begin(kOtherSession);
  EXPECT_EQ(kept_above(), yielded);
  invoke("miauth_end", kSession);  // no longer the one that waits
  EXPECT_EQ(kept_above(), yielded);
  invoke("miauth_end", kOtherSession);
  EXPECT_EQ(kept_above(), above);
}

TEST_F(MiauthCommands, TheCallbackOrTheDeadlineGivesKeepAboveBack) {
  const std::vector<bool> above{true, true};
  start({std::chrono::milliseconds(300), std::chrono::milliseconds(10)});
  std::uint16_t port = begin(kSession);
  std::future<std::string> client = std::async(std::launch::async, [&] {
    return round_trip(port, callback_request(port, "session=" + kSession));
  });
  callbacks_after(client);
  // callbacks_after() promises only the event, so the loop keeps running until the windows are
  // back on top.
  EXPECT_TRUE(backend_->run_until([&] { return kept_above() == above; }));

  begin(kOtherSession);
  EXPECT_NE(kept_above(), above);
  // No client this time: the 300 ms limit has to give the windows back.
  EXPECT_TRUE(backend_->run_until([&] { return kept_above() == above; }));
  EXPECT_TRUE(slot_->empty());
}

}  // namespace
}  // namespace nuvel
