#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "framework/result.h"

namespace nuvel {

// An owned socket descriptor, closed on destruction.
class SocketFd {
 public:
  explicit SocketFd(int fd) : fd_(fd) {}
  SocketFd(SocketFd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  SocketFd& operator=(SocketFd&& other) noexcept;
  SocketFd(const SocketFd&) = delete;
  ~SocketFd();
  int get() const { return fd_; }

 private:
  int fd_;
};

// A non-blocking TCP listener on 127.0.0.1 at a port the system picks. Shared between the MiAuth
// slot and one callback server thread; the socket closes when the last holder lets go.
class LoopbackListener {
 public:
  static Result<std::shared_ptr<LoopbackListener>> open();

  std::uint16_t port() const { return port_; }
  // The Host a browser sends with a request to this listener: "127.0.0.1:<port>".
  std::string host() const { return "127.0.0.1:" + std::to_string(port_); }
  // For poll(); the listener keeps owning it.
  int fd() const { return socket_.get(); }
  // A non-blocking connection, none (nothing waiting, or a transient network error worth retrying),
  // or the error that ends the server.
  Result<std::optional<SocketFd>> accept() const;

  LoopbackListener(SocketFd socket, std::uint16_t port) : socket_(std::move(socket)), port_(port) {}

 private:
  SocketFd socket_;
  std::uint16_t port_;
};

}  // namespace nuvel
