/*
 * Serves canned HTTP replies on a loopback port from one background thread. The constructor
 * listens before it starts the thread, so a client can connect as soon as the object exists.
 * serve() then takes one connection at a time, records the path, answers and closes. The mutex
 * guards the recorded paths alone, since the replies and the port are set before the thread starts
 * and not written again.
 */
#include "loopback_http.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace nuvel::testing {

LoopbackHttp::LoopbackHttp(std::string html) : LoopbackHttp(std::move(html), {}) {}

LoopbackHttp::LoopbackHttp(std::map<std::string, Reply> routes)
    : LoopbackHttp(std::nullopt, std::move(routes)) {}

LoopbackHttp::LoopbackHttp(std::optional<std::string> html, std::map<std::string, Reply> routes)
    : html_(std::move(html)), routes_(std::move(routes)) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_, 16) != 0) {
    throw std::runtime_error("cannot listen on 127.0.0.1");
  }
  // Port 0 was bound, so the kernel chose a free one; origin() needs the number read back here.
  socklen_t length = sizeof address;
  ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { serve(); });
}

LoopbackHttp::~LoopbackHttp() {
  // An idle serve() sees the flag within 50 ms. The listener is closed after the join because the
  // thread still polls it.
  stopping_ = true;
  thread_.join();
  ::close(listener_);
}

std::vector<std::string> LoopbackHttp::requested_paths() const {
  std::lock_guard lock(mutex_);
  return paths_;
}

void LoopbackHttp::serve() {
  while (!stopping_) {
    pollfd waiting{listener_, POLLIN, 0};
    if (::poll(&waiting, 1, 50) <= 0) continue;
    int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    std::string request;
    char buffer[2048];
    // Stops at the blank line that ends the headers. A client that closes, or is silent for two
    // seconds, is answered from what came so far.
    while (request.find("\r\n\r\n") == std::string::npos) {
      pollfd readable{client, POLLIN, 0};
      if (::poll(&readable, 1, 2000) <= 0) break;
      ssize_t got = ::read(client, buffer, sizeof buffer);
      if (got <= 0) break;
      request.append(buffer, got);
    }
    // The path lies between the first two spaces: "GET /a?b=1 HTTP/1.1" records "/a?b=1", which is
    // then looked up as "/a".
    std::size_t start = request.find(' ');
    std::size_t end = start == std::string::npos ? start : request.find(' ', start + 1);
    std::string path;
    if (end != std::string::npos) {
      path = request.substr(start + 1, end - start - 1);
      std::lock_guard lock(mutex_);
      paths_.push_back(path);
    }
    std::optional<Reply> reply;
    if (html_) {
      reply = Reply{.body = *html_};
    } else if (auto found = routes_.find(path.substr(0, path.find('?'))); found != routes_.end()) {
      reply = found->second;
    }
    std::string response =
        reply ? "HTTP/1.1 " + reply->status + "\r\nContent-Type: " + reply->content_type + "\r\n" +
                    reply->extra_headers + "Content-Length: " + std::to_string(reply->body.size()) +
                    "\r\nConnection: close\r\n\r\n" + reply->body
              : std::string(
                    "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    std::size_t sent = 0;
    // A write may take only part of the response.
    while (sent < response.size()) {
      ssize_t put = ::write(client, response.data() + sent, response.size() - sent);
      if (put <= 0) break;
      sent += static_cast<std::size_t>(put);
    }
    ::close(client);
  }
}

}  // namespace nuvel::testing
