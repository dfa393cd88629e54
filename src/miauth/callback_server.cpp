#include "miauth/callback_server.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "miauth/miauth_text.h"

namespace nuvel {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kNotFound =
    "HTTP/1.1 404 Not Found\r\ncontent-length: 0\r\nconnection: close\r\n\r\n";
constexpr std::string_view kBadRequest =
    "HTTP/1.1 400 Bad Request\r\ncontent-length: 0\r\nconnection: close\r\n\r\n";
constexpr std::string_view kOk =
    "HTTP/1.1 200 OK\r\ncontent-type: text/html; charset=utf-8\r\ncontent-length: 393\r\n"
    "connection: close\r\n\r\n"
    "<!doctype html><meta charset=\"utf-8\"><title>Nuvel Pet</title>"
    "<body style=\"font-family:sans-serif;display:flex;min-height:90vh;align-items:center;"
    "justify-content:center;margin:0;background:#faf7f1;color:#4a4238\">"
    "<div style=\"text-align:center\"><p style=\"font-size:20px;margin:0 0 8px\">已收到授权回应</p>"
    "<p style=\"margin:0;color:#8b7f6f\">回到 Nuvel 查看连接结果。</p></div></body>";

constexpr std::size_t kHeadLimit = 16384;
constexpr std::size_t kReadChunk = 1024;
// Connections read at once; a newcomer beyond this pushes the oldest out with the 400 answer, so
// that a flood of idle clients never shuts out the browser.
constexpr std::size_t kMaxConnections = 32;

// Failures are ignored: the browser may already have gone. The answers are far smaller than a
// fresh socket's send buffer, so a non-blocking send takes them whole.
void write_all(const SocketFd& connection, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t sent = ::send(connection.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
}

struct Connection {
  SocketFd socket;
  Clock::time_point head_deadline;  // the whole head must have come by then
  std::string head;
};

enum class Outcome { reading, answered, matched };

Outcome answer_head(const Connection& connection, const CallbackServer& server) {
  std::optional<std::string> query = matching_callback_query(
      utf8_lossy(connection.head), server.expected_session, server.listener->host());
  if (!query) {
    write_all(connection.socket, kNotFound);
    return Outcome::answered;
  }
  write_all(connection.socket, kOk);
  server.emit_callback(fw::JsonText::of(
      nlohmann::json{{"ok", true}, {"query", *query}, {"session", server.expected_session}}));
  server.slot->release_session_if_current(*server.listener);
  return Outcome::matched;
}

// Takes whatever has arrived without waiting; answers once the head is complete, the peer closed,
// a receive failed or the head grew too large.
Outcome read_available(Connection& connection, const CallbackServer& server) {
  char chunk[kReadChunk];
  while (!request_head_complete(connection.head)) {
    if (connection.head.size() > kHeadLimit) {
      write_all(connection.socket, kBadRequest);
      return Outcome::answered;
    }
    ssize_t received = ::recv(connection.socket.get(), chunk, sizeof chunk, 0);
    if (received < 0 && errno == EINTR) continue;
    if (received < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Outcome::reading;
    if (received < 0) {
      write_all(connection.socket, kBadRequest);
      return Outcome::answered;
    }
    if (received == 0) break;
    connection.head.append(chunk, static_cast<std::size_t>(received));
  }
  return answer_head(connection, server);
}

class ConnectionSet {
 public:
  explicit ConnectionSet(const CallbackServer& server) : server_(server) {}

  // Answers 400 to every connection whose head did not come in time.
  void expire(Clock::time_point now) {
    std::erase_if(connections_, [&](const Connection& connection) {
      if (connection.head_deadline > now) return false;
      write_all(connection.socket, kBadRequest);
      return true;
    });
  }

  // Waits at most `limit` (less when a head deadline comes sooner) for a connection or for data.
  // Answers whether the callback came; false with `failed` set when accepting failed.
  bool serve_once(Clock::time_point limit, bool& failed) {
    std::vector<pollfd> watched{{server_.listener->fd(), POLLIN, 0}};
    for (const Connection& connection : connections_) {
      watched.push_back({connection.socket.get(), POLLIN, 0});
      limit = std::min(limit, connection.head_deadline);
    }
    auto wait = std::chrono::ceil<std::chrono::milliseconds>(limit - Clock::now());
    int ready = ::poll(watched.data(), watched.size(),
                       static_cast<int>(std::max<std::int64_t>(0, wait.count())));
    if (ready <= 0) return false;  // nothing came, or a signal: the caller looks again

    std::vector<Connection> still_reading;
    for (std::size_t i = 0; i < connections_.size(); ++i) {
      Connection& connection = connections_[i];
      Outcome outcome =
          watched[i + 1].revents != 0 ? read_available(connection, server_) : Outcome::reading;
      if (outcome == Outcome::matched) return true;
      if (outcome == Outcome::reading) still_reading.push_back(std::move(connection));
    }
    connections_ = std::move(still_reading);
    return (watched[0].revents & POLLIN) != 0 && accept_waiting(failed);
  }

 private:
  // At most one set's worth per pass, so that a stream of connections cannot keep the server
  // from its other work.
  bool accept_waiting(bool& failed) {
    for (std::size_t taken = 0; taken < kMaxConnections; ++taken) {
      Result<std::optional<SocketFd>> accepted = server_.listener->accept();
      if (!accepted) {
        failed = true;
        return false;
      }
      if (!*accepted) return false;
      if (connections_.size() >= kMaxConnections) {
        write_all(connections_.front().socket, kBadRequest);
        connections_.erase(connections_.begin());
      }
      Connection connection{std::move(**accepted), Clock::now() + server_.slot->timing().head, {}};
      // The browser sends its request at once; most heads are here already.
      Outcome outcome = read_available(connection, server_);
      if (outcome == Outcome::matched) return true;
      if (outcome == Outcome::reading) connections_.push_back(std::move(connection));
    }
    return false;
  }

  const CallbackServer& server_;
  std::vector<Connection> connections_;  // oldest first
};

}  // namespace

std::string_view callback_not_found_answer() { return kNotFound; }
std::string_view callback_bad_request_answer() { return kBadRequest; }
std::string_view callback_ok_answer() { return kOk; }

void run_callback_server(const CallbackServer& server) {
  const CallbackServerTiming& timing = server.slot->timing();
  const Clock::time_point deadline = Clock::now() + timing.deadline;
  ConnectionSet connections(server);
  // Every connection is read while the others wait, and no pass outlasts the poll interval, so
  // the slot and the sign-in's deadline are looked at however slowly a client sends.
  while (server.slot->is_current(*server.listener)) {
    Clock::time_point now = Clock::now();
    if (now >= deadline) {
      if (server.slot->release_session_if_current(*server.listener)) {
        server.emit_callback(fw::JsonText::of(nlohmann::json{
            {"error", "timeout"}, {"ok", false}, {"session", server.expected_session}}));
      }
      return;
    }
    connections.expire(now);
    bool failed = false;
    if (connections.serve_once(std::min(deadline, now + timing.poll), failed) || failed) return;
  }
}

void start_callback_server(CallbackServer server) {
  std::shared_ptr<MiauthSessionSlot> slot = server.slot;
  slot->server_started();
  try {
    std::thread([slot, server = std::make_unique<CallbackServer>(std::move(server))]() mutable {
      run_callback_server(*server);
      if (server->on_end) server->on_end();
      // Let go of the listener (closing its port) and of the application before reporting the end.
      server.reset();
      slot->server_ended();
    }).detach();
  } catch (const std::system_error& error) {
    std::fprintf(stderr, "[miauth] start callback server failed: %s\n", error.what());
    std::abort();
  }
}

}  // namespace nuvel
