/*
 * Opens a TCP socket bound to the loopback address and hands out its connections as owned
 * descriptors. Neither the listener nor an accepted connection blocks, so one thread can poll them
 * together.
 */
#include "miauth/loopback_listener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "shared/os_error.h"

namespace nuvel {

SocketFd::~SocketFd() {
  if (fd_ >= 0) ::close(fd_);
}

SocketFd& SocketFd::operator=(SocketFd&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    // The source is left at -1, so its destructor closes nothing.
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

Result<std::shared_ptr<LoopbackListener>> LoopbackListener::open() {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return fail(os_error_text(errno));
  // Ownership starts here, so every error return below closes the descriptor.
  SocketFd socket(fd);

  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd, 128) != 0) {
    return fail(os_error_text(errno));
  }
  int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return fail(os_error_text(errno));
  // Port 0 made the system choose; getsockname reads the chosen port back, in network byte order.
  socklen_t length = sizeof address;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return fail(os_error_text(errno));
  }
  return std::make_shared<LoopbackListener>(std::move(socket), ntohs(address.sin_port));
}

Result<std::optional<SocketFd>> LoopbackListener::accept() const {
  // On Linux an accepted socket does not inherit O_NONBLOCK from its listener, hence the explicit
  // flag.
  int fd = ::accept4(socket_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
  if (fd >= 0) return std::optional<SocketFd>(SocketFd(fd));
  switch (errno) {
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
    // A connection that died in the queue, or a network error Linux reports on accept: the
    // listener itself is fine.
    case EINTR:
    case ECONNABORTED:
    case EPROTO:
    case ENETDOWN:
    case ENOPROTOOPT:
    case EHOSTDOWN:
    case ENONET:
    case EHOSTUNREACH:
    case EOPNOTSUPP:
    case ENETUNREACH:
      return std::optional<SocketFd>();
    default:
      // Other errors, such as running out of descriptors, reach the callback server as a failure
      // and end its loop.
      return fail(os_error_text(errno));
  }
}

}  // namespace nuvel
