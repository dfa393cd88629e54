/*
 * Serves prepared HTTP answers to the updater tests from one background thread. The socket is
 * already listening when that thread starts, and the setters may replace answers at any time
 * afterwards, since the answer map and the request log share one mutex. Clients are handled
 * strictly one after another, so a stalled or endless answer keeps later ones waiting. A byte
 * written to the wake pipe ends the thread.
 */
#include "loopback_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace nuvel::testing {

LoopbackServer::LoopbackServer() {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) ||
      ::listen(listener_, 16) || ::pipe2(wake_, O_CLOEXEC)) {
    throw std::runtime_error("cannot listen on 127.0.0.1");
  }
  // The address was bound with port 0, so the kernel picked a free port; it has to be read back
  // before url() can name it.
  socklen_t length = sizeof address;
  ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { serve(); });
}

// The wake byte is never read, so the pipe stays readable and the polls in serve(), in a stall and
// between endless chunks all see it. The join comes before the closes because the thread still
// uses these descriptors.
LoopbackServer::~LoopbackServer() {
  (void)!::write(wake_[1], "x", 1);
  thread_.join();
  ::close(listener_);
  ::close(wake_[0]);
  ::close(wake_[1]);
}

void LoopbackServer::set_raw(const std::string& path, std::string raw_response) {
  std::lock_guard lock(mutex_);
  responses_[path] = {std::move(raw_response), false};
}

void LoopbackServer::set_stalled(const std::string& path, std::string raw_response) {
  std::lock_guard lock(mutex_);
  responses_[path] = {std::move(raw_response), true};
}

void LoopbackServer::set_endless(const std::string& path) {
  std::lock_guard lock(mutex_);
  responses_[path] = {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", false, true};
}

void LoopbackServer::send_endless_chunks(int client) {
  // The size line is hexadecimal: 10000 announces the 65536 bytes that follow.
  const std::string chunk = "10000\r\n" + std::string(0x10000, 'x') + "\r\n";
  while (true) {
    pollfd woken{wake_[0], POLLIN, 0};
    if (::poll(&woken, 1, 0) > 0) return;
    for (std::size_t sent = 0; sent < chunk.size();) {
      ssize_t put = ::send(client, chunk.data() + sent, chunk.size() - sent, MSG_NOSIGNAL);
      if (put <= 0) return;
      sent += static_cast<std::size_t>(put);
    }
  }
}

void LoopbackServer::set_body(const std::string& path, const std::string& body,
                              const std::string& content_type) {
  set_raw(path, "HTTP/1.1 200 OK\r\nContent-Type: " + content_type + "\r\nContent-Length: " +
                    std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
}

std::string LoopbackServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<std::string> LoopbackServer::requested_paths() const {
  std::lock_guard lock(mutex_);
  return paths_;
}

// Logs the path even when it ends in a 404, and returns a copy so that sending runs without the
// lock.
LoopbackServer::Canned LoopbackServer::response_for(const std::string& path) {
  std::lock_guard lock(mutex_);
  paths_.push_back(path);
  auto found = responses_.find(path);
  if (found != responses_.end()) return found->second;
  return {"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"};
}

void LoopbackServer::serve() {
  while (true) {
    pollfd waiting[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (::poll(waiting, 2, -1) < 0) continue;
    // Checked before accepting, so shutdown wins over a client that is still queued.
    if (waiting[1].revents != 0) return;
    int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
      pollfd readable{client, POLLIN, 0};
      if (::poll(&readable, 1, 10000) <= 0) break;
      ssize_t got = ::read(client, buffer, sizeof buffer);
      if (got <= 0) break;
      request.append(buffer, static_cast<std::size_t>(got));
    }
    std::size_t start = request.find(' ');
    std::size_t end = start == std::string::npos ? start : request.find(' ', start + 1);
    // "GET /a HTTP/1.1" has its spaces at 3 and 6, which yields "/a"; a request without two spaces
    // is logged and answered as the empty path.
    std::string path = end == std::string::npos ? "" : request.substr(start + 1, end - start - 1);
    Canned canned = response_for(path);
    const std::string& response = canned.raw;
    std::size_t sent = 0;
    while (sent < response.size()) {
      ssize_t put = ::send(client, response.data() + sent, response.size() - sent, MSG_NOSIGNAL);
      if (put <= 0) break;
      sent += static_cast<std::size_t>(put);
    }
    if (canned.endless) send_endless_chunks(client);
    if (canned.stall) {
      pollfd woken{wake_[0], POLLIN, 0};
      while (::poll(&woken, 1, -1) <= 0) {
      }
    }
    ::shutdown(client, SHUT_WR);
    ::close(client);
  }
}

}  // namespace nuvel::testing
