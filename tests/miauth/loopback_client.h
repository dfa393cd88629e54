#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <string_view>

// A plain HTTP client over loopback sockets, as a browser reaching the callback server.
namespace nuvel::loopback {

inline int connect_to(std::uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  timeval timeout{20, 0};  // a stuck server fails the test instead of hanging it
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  return fd;
}

inline std::string read_all(int fd) {
  std::string answer;
  char buffer[4096];
  ssize_t got;
  while ((got = ::recv(fd, buffer, sizeof buffer, 0)) > 0) answer.append(buffer, got);
  return answer;
}

// Sends `request` (the write side stays open unless `close_write`) and reads the whole answer.
inline std::string round_trip(std::uint16_t port, const std::string& request,
                              bool close_write = false) {
  int fd = connect_to(port);
  if (fd < 0) return "connect failed";
  std::string_view rest = request;
  while (!rest.empty()) {
    ssize_t sent = ::send(fd, rest.data(), rest.size(), MSG_NOSIGNAL);
    if (sent <= 0) break;
    rest.remove_prefix(sent);
  }
  if (close_write) ::shutdown(fd, SHUT_WR);
  std::string answer = read_all(fd);
  ::close(fd);
  return answer;
}

// As a browser sends it to the callback server at `port`.
inline std::string callback_request(std::uint16_t port, const std::string& query) {
  return "GET /miauth/callback?" + query + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
         "\r\n\r\n";
}

inline bool accepts_connections(std::uint16_t port) {
  int fd = connect_to(port);
  if (fd >= 0) ::close(fd);
  return fd >= 0;
}

}  // namespace nuvel::loopback
