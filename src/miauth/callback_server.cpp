#include "miauth/callback_server.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <thread>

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
constexpr int kReceiveTimeoutSeconds = 3;

// Failures are ignored: the browser may already have gone.
void write_all(const SocketFd& connection, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t sent = ::send(connection.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
}

bool make_blocking_with_timeout(const SocketFd& connection) {
  int flags = ::fcntl(connection.get(), F_GETFL);
  if (flags < 0 || ::fcntl(connection.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return false;
  timeval timeout{kReceiveTimeoutSeconds, 0};
  return ::setsockopt(connection.get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout) == 0;
}

// The request head, or none when a receive failed or timed out or the head grew too large.
std::optional<std::string> read_request_head(const SocketFd& connection) {
  std::string head;
  head.reserve(kReadChunk);
  char chunk[kReadChunk];
  while (!request_head_complete(head)) {
    if (head.size() > kHeadLimit) return std::nullopt;
    ssize_t received = ::recv(connection.get(), chunk, sizeof chunk, 0);
    if (received < 0 && errno == EINTR) continue;
    if (received < 0) return std::nullopt;
    if (received == 0) break;
    head.append(chunk, static_cast<std::size_t>(received));
  }
  return head;
}

// Answers whether this connection carried the sign-in's callback.
bool serve_connection(const SocketFd& connection, const CallbackServer& server) {
  std::optional<std::string> head;
  if (make_blocking_with_timeout(connection)) head = read_request_head(connection);
  if (!head) {
    write_all(connection, kBadRequest);
    return false;
  }
  std::optional<std::string> query =
      matching_callback_query(utf8_lossy(*head), server.expected_session);
  if (!query) {
    write_all(connection, kNotFound);
    return false;
  }
  write_all(connection, kOk);
  server.emit_callback(fw::JsonText::of(
      nlohmann::json{{"ok", true}, {"query", *query}, {"session", server.expected_session}}));
  server.slot->release_session_if_current(*server.listener);
  return true;
}

}  // namespace

std::string_view callback_not_found_answer() { return kNotFound; }
std::string_view callback_bad_request_answer() { return kBadRequest; }
std::string_view callback_ok_answer() { return kOk; }

void run_callback_server(const CallbackServer& server) {
  const CallbackServerTiming& timing = server.slot->timing();
  const Clock::time_point deadline = Clock::now() + timing.deadline;
  while (server.slot->is_current(*server.listener)) {
    if (Clock::now() >= deadline) {
      if (server.slot->release_session_if_current(*server.listener)) {
        server.emit_callback(fw::JsonText::of(nlohmann::json{
            {"error", "timeout"}, {"ok", false}, {"session", server.expected_session}}));
      }
      return;
    }
    Result<std::optional<SocketFd>> accepted = server.listener->accept();
    if (!accepted) return;
    if (!*accepted) {
      std::this_thread::sleep_for(timing.poll);
      continue;
    }
    if (serve_connection(**accepted, server)) return;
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
