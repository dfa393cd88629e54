// A whole browser sign-in against the local agent server (a stand-in Misskey): the loopback
// callback server, the MiAuth page's redirect, the "miauth-callback" event and the token check.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <charconv>
#include <chrono>
#include <future>
#include <nlohmann/json.hpp>

#include "framework/app.h"
#include "framework/headless/headless_backend.h"
#include "loopback_client.h"
#include "miauth/miauth_commands.h"
#include "miauth/miauth_session.h"

// POSIX leaves the declaration of environ to the program; it is read below to build the child's
// environment.
extern char** environ;

namespace nuvel {
namespace {

using namespace std::chrono_literals;

// The agent server as a child process on a free port; stopped by its pid.
class AgentServer {
 public:
  // A failure at any step leaves port_ at 0, which the test checks before going on.
  AgentServer() {
    int out[2];
    // Close-on-exec keeps both pipe ends out of the child; the copy that adddup2 makes as its
    // stdout does not carry the flag.
    if (::pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    std::vector<std::string> env_text{"NUVEL_AGENT_PORT=0", "NUVEL_AGENT_TOKEN=e2e-token",
                                      "NUVEL_AGENT_MIAUTH_AUTO=1"};
    for (char** e = environ; *e != nullptr; ++e) {
      // Inherited settings with this prefix are dropped, so the three above are the only ones the
      // child sees.
      if (!std::string_view(*e).starts_with("NUVEL_AGENT_")) env_text.emplace_back(*e);
    }
    std::vector<char*> env;
    // The pointers lead into env_text, which must not grow or change from here until the spawn.
    for (std::string& entry : env_text) env.push_back(entry.data());
    env.push_back(nullptr);
    std::string node = NUVEL_NODE, script = NUVEL_AGENT_SERVER_MAIN;
    char* argv[] = {node.data(), script.data(), nullptr};
    // posix_spawn does not search PATH, so NUVEL_NODE has to name the file itself.
    bool spawned = posix_spawn(&pid_, node.c_str(), &actions, nullptr, argv, env.data()) == 0;
    // The parent's write end is closed next; while it stayed open, read_port() would see no end of
    // file if the child exited early.
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned) port_ = read_port(out[0]);
    ::close(out[0]);
  }
  ~AgentServer() {
    // pid_ is -1 when nothing was spawned, and kill() with -1 would signal every process the user
    // may signal. waitpid() then reaps the child, so it does not stay a zombie.
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  std::uint16_t port() const { return port_; }

 private:
  // Reads "[agent-server] listening on http://127.0.0.1:<port>".
  static std::uint16_t read_port(int fd) {
    std::string text;
    // Limits the whole wait; poll() returns at least once a second, so a silent child cannot hold
    // the loop past it for long.
    auto give_up = std::chrono::steady_clock::now() + 20s;
    while (text.find('\n') == std::string::npos && std::chrono::steady_clock::now() < give_up) {
      pollfd ready{fd, POLLIN, 0};
      if (::poll(&ready, 1, 1000) <= 0) continue;
      char buffer[256];
      ssize_t got = ::read(fd, buffer, sizeof buffer);
      // End of file or an error: the child will print no more, and what came so far is parsed.
      if (got <= 0) break;
      text.append(buffer, got);
    }
    // Only the first line: the server prints more after it (the token, "…: e2e-token"), and a
    // slow reader gets both in one read.
    std::string line = text.substr(0, text.find('\n'));
    // The last colon is the one before the port; an earlier one follows http.
    std::size_t colon = line.rfind(':');
    if (line.find("listening on") == std::string::npos || colon == std::string::npos) return 0;
    unsigned port = 0;
    const char* digits = line.data() + colon + 1;
    // Stops at the first character that is no digit. Without digits, or on overflow, port keeps
    // its 0, which the caller takes as a failed start.
    std::from_chars(digits, line.data() + line.size(), port);
    return port <= 65535 ? static_cast<std::uint16_t>(port) : 0;
  }

  pid_t pid_ = -1;
  std::uint16_t port_ = 0;
};

std::string header_value(const std::string& answer, std::string_view name) {
  // The line break in front ties the match to the start of a header line. The name must have the
  // letter case the server sends.
  std::size_t at = answer.find("\r\n" + std::string(name) + ": ");
  if (at == std::string::npos) return "";
  // The 4 counts the line break before the name and the colon and blank after it: for location, 8
  // + 4 = 12 characters from the match to the value.
  std::size_t start = at + name.size() + 4;
  return answer.substr(start, answer.find("\r\n", start) - start);
}

TEST(MiauthSignIn, BrowserRoundTripThroughTheAgentServer) {
  AgentServer misskey;
  ASSERT_NE(misskey.port(), 0) << "the agent server did not start";

  auto slot = std::make_shared<MiauthSessionSlot>();
  auto owned = std::make_unique<fw::HeadlessBackend>();
  // Refers to the object, which stays where it is when owned moves into the builder.
  fw::HeadlessBackend& backend = *owned;
  fw::AppBuilder builder(std::move(owned));
  ASSERT_TRUE(builder.register_state(slot));
  builder.set_command_dispatcher(dispatcher_over({miauth_commands()}));
  fw::AppContext context;
  fw::WindowSpec chat;
  chat.label = "chat";
  context.windows.push_back(chat);
  auto app = fw::build_app(std::move(builder), std::move(context));
  ASSERT_TRUE(app);
  ASSERT_TRUE(fw::run_app(**app));

  const std::string session = "3f2a7c1e-9b4d-4e8a-a1c2-5d6e7f8091ab";
  // Also on a failed assertion, no server thread may outlive the app it emits through.
  struct StopServer {
    // The guard is declared after app, and locals are destroyed in reverse order, so the server
    // ends first.
    MiauthSessionSlot& slot;
    const std::string& session;
    ~StopServer() {
      slot.end(session);
      slot.wait_until_servers_ended(10s);
    }
  } stop_server{*slot, session};
  std::optional<fw::HeadlessAnswer> begun =
      backend.invoke("chat", "miauth_begin", R"({"session":")" + session + R"("})");
  ASSERT_TRUE(begun && begun->ok);
  // Percent-encoded because it travels as a value inside another query; begun->value is the port
  // as decimal text.
  std::string callback = "http%3A%2F%2F127.0.0.1%3A" + begun->value + "%2Fmiauth%2Fcallback";

  // The browser opens the MiAuth page, which sends it back to the callback address.
  std::string page = loopback::round_trip(
      misskey.port(), "GET /miauth/" + session + "?name=Nuvel+Pet&callback=" + callback +
                          "&permission=read%3Aaccount HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                          "Connection: close\r\n\r\n");
  ASSERT_TRUE(page.starts_with("HTTP/1.1 303")) << page;
  std::string location = header_value(page, "location");
  std::string prefix = "http://127.0.0.1:" + begun->value;
  ASSERT_TRUE(location.starts_with(prefix)) << location;
  // A request line to the server itself carries only path and query, so scheme, host and port are
  // cut off.
  std::string target = location.substr(prefix.size());

  // On its own thread, because the answer and the event are awaited while this thread runs the
  // main loop.
  std::future<std::string> browser = std::async(std::launch::async, [&] {
    return loopback::round_trip(
        std::stoi(begun->value),
        "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + begun->value + "\r\n\r\n");
  });
  ASSERT_TRUE(backend.run_until([&] { return !backend.received_events("chat").empty(); }));
  EXPECT_TRUE(browser.get().starts_with("HTTP/1.1 200 OK\r\n"));
  nlohmann::json event = nlohmann::json::parse(backend.received_events("chat").at(0).payload);
  EXPECT_EQ(event["ok"], true);
  EXPECT_EQ(event["session"], session);
  // The callback address had no query of its own, so the redirect must have added the session and
  // nothing else.
  EXPECT_EQ(event["query"], "session=" + session);

  // The page then trades the session for the token.
  std::string check = loopback::round_trip(
      misskey.port(), "POST /api/miauth/" + session +
                          "/check HTTP/1.0\r\nHost: 127.0.0.1\r\ncontent-type: application/json\r\n"
                          "content-length: 2\r\nConnection: close\r\n\r\n{}");
  // HTTP/1.0 has no chunked encoding, so all that follows the blank line is the JSON body.
  nlohmann::json answer = nlohmann::json::parse(check.substr(check.find("\r\n\r\n") + 4));
  EXPECT_EQ(answer["ok"], true);
  EXPECT_EQ(answer["token"], "e2e-token");

  // No miauth_end was sent and stop_server has not run yet, so the callback alone must have ended
  // the server.
  EXPECT_TRUE(slot->wait_until_servers_ended(10s));
  EXPECT_TRUE(slot->empty());
}

}  // namespace
}  // namespace nuvel
