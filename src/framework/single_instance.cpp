/*
 * Keeps one running copy per profile with a file lock, and lets other copies pass it a request
 * over a Unix socket. The lock alone decides who runs; the socket is bound after the lock is won
 * and unlinked before it is given up. A starting copy that finds the lock taken sends one line,
 * waits for one line back, and repeats both steps until its patience ends. The running copy
 * answers on a thread begun by serve; connections made earlier wait in the listen queue.
 */
#include "framework/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <thread>
#include <utility>

#include "framework/os_error.h"

namespace nuvel::fw {
namespace {

using Clock = std::chrono::steady_clock;

// A request or reply is one short line; anything longer is not one of ours.
constexpr std::size_t kMostLineBytes = 256;
// How long a sender that connected may take to say what it wants.
constexpr std::chrono::milliseconds kRequestReadTime{2000};
// Also the shortest time ask grants a reply, so that an attempt made right at the deadline still
// has a chance.
constexpr std::chrono::milliseconds kRetryPause{50};

// Owns one descriptor, with -1 for none. A move leaves -1 behind, so that two objects do not close
// the same number, which could belong to another file by then.
class UniqueFd {
 public:
  explicit UniqueFd(int fd = -1) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  int get() const { return fd_; }
  // Gives up ownership: whoever takes the number has to close it.
  int release() { return std::exchange(fd_, -1); }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_;
};

// FNV-1a over the bytes: a short name that stays the same across builds and runs.
std::string name_hash(const std::string& text) {
  std::uint64_t hash = 14695981039346656037ULL;
  for (unsigned char byte : text) {
    hash ^= byte;
    hash *= 1099511628211ULL;
  }
  // Sixteen hex digits and the closing NUL; the zero padding keeps the names at one length.
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
  return hex;
}

// The lock held by this process, or none when another process holds it.
Result<std::optional<UniqueFd>> try_lock(const std::filesystem::path& path) {
  // A flock lock belongs to the open file, not the process, so without O_CLOEXEC a program started
  // from here could keep the lock after this copy has ended. O_NOFOLLOW refuses a symbolic link at
  // the path.
  UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd) return fail("cannot open " + path.string() + ": " + os_error_text(errno));
  while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    // A lock held elsewhere is an ordinary answer, not an error: the Result succeeds and the
    // optional inside is empty.
    if (errno == EWOULDBLOCK) return std::optional<UniqueFd>();
    return fail("cannot lock " + path.string() + ": " + os_error_text(errno));
  }
  return std::optional<UniqueFd>(std::move(fd));
}

Result<sockaddr_un> socket_address(const std::filesystem::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string& text = path.native();
  // The test leaves room for the closing NUL, which the zeroed struct supplies: with the 108 bytes
  // of Linux the longest path has 107. A shortened path would name a different socket.
  if (text.size() >= sizeof address.sun_path) {
    return fail("the socket path " + text + " is too long");
  }
  text.copy(address.sun_path, text.size());
  return address;
}

Result<UniqueFd> listen_at(const std::filesystem::path& path) {
  Result<sockaddr_un> address = socket_address(path);
  if (!address) return fail(address.error());
  // Only the lock's holder gets here: what is at the path was left by a copy that has ended.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    return fail("cannot remove " + path.string() + ": " + os_error_text(errno));
  }
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) return fail("cannot make a socket: " + os_error_text(errno));
  // Creates the socket file and would fail with EADDRINUSE if an old one were still there, hence
  // the unlink above.
  if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
    return fail("cannot bind " + path.string() + ": " + os_error_text(errno));
  }
  // From here on other copies can connect and send, even before serve has started its thread.
  if (::listen(fd.get(), 16) != 0) {
    return fail("cannot listen on " + path.string() + ": " + os_error_text(errno));
  }
  return fd;
}

// Waits until `fd` can be read, up to `wait` (none: without limit).
bool readable(int fd, std::optional<std::chrono::milliseconds> wait) {
  // The end is fixed once, so that a poll repeated after a signal waits just for the rest:
  // interrupted after 1500 of 2000 ms, it gets 500 more.
  const auto until = wait ? Clock::now() + *wait : Clock::time_point::max();
  for (;;) {
    int timeout = -1;
    if (wait) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
      // A negative timeout would make poll wait without limit; 0 makes it look once and return.
      timeout = static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
    }
    pollfd entry{fd, POLLIN, 0};
    const int ready = ::poll(&entry, 1, timeout);
    // A hangup or an error counts as readable too, and the recv that follows reports it.
    if (ready > 0) return true;
    if (ready == 0 || errno != EINTR) return false;
  }
}

// One line up to its newline or the end of the stream; none when nothing complete came in time.
std::optional<std::string> read_line(int fd, std::optional<std::chrono::milliseconds> wait) {
  // The limit covers the whole line, so text arriving in small pieces does not extend it.
  const auto until = wait ? Clock::now() + *wait : Clock::time_point::max();
  std::string line;
  for (;;) {
    std::optional<std::chrono::milliseconds> left;
    if (wait) {
      left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
      if (left->count() < 0) return std::nullopt;
    }
    if (!readable(fd, left)) return std::nullopt;
    char buffer[kMostLineBytes];
    const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return line.empty() ? std::nullopt : std::optional(line);
    line.append(buffer, static_cast<std::size_t>(got));
    if (const std::size_t end = line.find('\n'); end != std::string::npos) {
      // Text after the newline is dropped, as a connection carries one line each way.
      line.resize(end);
      return line;
    }
    // Tested after a chunk without a newline: 256 bytes still read on, 257 give up.
    if (line.size() > kMostLineBytes) return std::nullopt;
  }
}

bool send_line(int fd, const std::string& text) {
  const std::string line = text + "\n";
  std::size_t sent = 0;
  while (sent < line.size()) {
    // MSG_NOSIGNAL turns a closed connection into an error, where SIGPIPE would by default end the
    // process. The kernel may take just part of the line, so the next round goes on from `sent`.
    const ssize_t put = ::send(fd, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    sent += static_cast<std::size_t>(put);
  }
  return true;
}

// What asking the running copy came to.
struct Asked {
  // The default lets ask return an empty Asked wherever another attempt may help; done and refused
  // end the callers' loops.
  enum class Kind { unreached, done, refused } kind = Kind::unreached;
  std::string reply;
};

// One attempt: connect, send the request, wait for the reply until `until`. A copy that has not
// bound its socket yet, or that ended or dropped the request, counts as unreached.
Asked ask(const InstancePlace& place, const std::string& request, Clock::time_point until) {
  Result<sockaddr_un> address = socket_address(place.socket);
  if (!address) return {};
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) return {};
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
    return {};
  }
  if (!send_line(fd.get(), request)) return {};
  // A copy that is still starting answers once its loop runs: wait for it as long as allowed.
  const auto left = std::max(
      std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()), kRetryPause);
  // With 10 ms left until the deadline, this still waits 50.
  std::optional<std::string> reply = read_line(fd.get(), left);
  // A handler that answers an empty text makes the server close the connection without a reply,
  // which ends up here and leads to another attempt.
  if (!reply || reply->empty()) return {};
  if (*reply == kRequestDone) return {Asked::Kind::done, *reply};
  return {Asked::Kind::refused, *reply};
}

std::unexpected<std::string> refused(const Asked& asked) {
  return fail("the running copy refused the request: " + asked.reply);
}

}  // namespace

Result<InstancePlace> instance_place(const std::filesystem::path& runtime_dir,
                                     const std::filesystem::path& profile) {
  std::error_code ignored;
  // Resolves symbolic links in the part of the path that exists, so that different spellings of a
  // profile share one lock. On an error the result is empty, and the path is then tidied by its
  // text alone.
  std::filesystem::path normal = std::filesystem::weakly_canonical(profile, ignored);
  if (normal.empty()) normal = profile.lexically_normal();
  // "/a/b/" and "/a/b" are one profile.
  if (!normal.has_filename()) normal = normal.parent_path();
  const std::string name = "instance-" + name_hash(normal.string());
  InstancePlace place{runtime_dir / (name + ".lock"), runtime_dir / (name + ".sock")};
  // Tested here so that a path that is too long is reported with its reason; ask would count it as
  // unreached and the caller would keep trying.
  if (Result<sockaddr_un> address = socket_address(place.socket); !address) {
    return fail(address.error());
  }
  return place;
}

struct RunningInstance::Server {
  UniqueFd listen;
  // The destructor writes to it to wake the poll in run. Its creation can fail, which serve checks
  // before it starts the thread.
  UniqueFd stop{::eventfd(0, EFD_CLOEXEC)};
  std::thread thread;

  void run(const Handler& handler) {
    for (;;) {
      pollfd entries[2] = {{listen.get(), POLLIN, 0}, {stop.get(), POLLIN, 0}};
      if (::poll(entries, 2, -1) < 0) {
        if (errno == EINTR) continue;
        std::fprintf(stderr, "[instance] waiting for requests failed: %s\n",
                     os_error_text(errno).c_str());
        return;
      }
      // Looked at before the listening socket, so that an ending copy takes no further request.
      // The event is left unread, as the loop does not come back to it.
      if (entries[1].revents != 0) return;
      if ((entries[0].revents & POLLIN) == 0) continue;
      UniqueFd peer(::accept4(listen.get(), nullptr, nullptr, SOCK_CLOEXEC));
      if (!peer) continue;
      std::optional<std::string> request = read_line(peer.get(), kRequestReadTime);
      if (!request) continue;
      // Runs on the server's thread, one request at a time, so a slow handler holds up those
      // behind it.
      const std::string reply = handler(*request);
      if (!reply.empty()) (void)send_line(peer.get(), reply);
    }
  }
};

RunningInstance::RunningInstance(int lock_fd, std::filesystem::path socket_path, int listen_fd)
    : lock_fd_(lock_fd), socket_path_(std::move(socket_path)), server_(new Server) {
  server_->listen = UniqueFd(listen_fd);
}

Result<std::unique_ptr<RunningInstance>> RunningInstance::claim(const InstancePlace& place) {
  Result<std::optional<UniqueFd>> lock = try_lock(place.lock);
  if (!lock) return fail(lock.error());
  if (!*lock) return std::unique_ptr<RunningInstance>();
  // The lock has to come first: listen_at removes what is at the socket path and would otherwise
  // cut off a copy that is running. If listening fails, the lock is released on return.
  Result<UniqueFd> listening = listen_at(place.socket);
  if (!listening) return fail(listening.error());
  return std::unique_ptr<RunningInstance>(
      new RunningInstance((*lock)->release(), place.socket, listening->release()));
}

// The order matters: the thread uses the listening socket, so it is stopped before the socket is
// closed, and the lock goes last. The join waits for a request under way, so the handler must be
// able to finish without the thread that destroys this object.
RunningInstance::~RunningInstance() {
  if (server_->thread.joinable()) {
    const std::uint64_t one = 1;
    (void)!::write(server_->stop.get(), &one, sizeof one);
    server_->thread.join();
  }
  server_->listen.reset();
  // Before the lock goes: the next copy binds a socket of its own at this path.
  (void)::unlink(socket_path_.c_str());
  ::close(lock_fd_);
}

Status RunningInstance::serve(Handler handler) {
  if (server_->thread.joinable()) return fail("the running copy already serves");
  if (!server_->stop) return fail("cannot make an event: " + os_error_text(errno));
  // The thread keeps the handler for itself but only a pointer to the Server, which stays valid
  // because the destructor joins the thread first.
  server_->thread =
      std::thread([server = server_.get(), handler = std::move(handler)] { server->run(handler); });
  return {};
}

Result<InstanceStart> start_or_hand_over(const InstancePlace& place, const std::string& request,
                                         std::chrono::milliseconds patience) {
  const auto until = Clock::now() + patience;
  for (;;) {
    // Tried again in each round, since the other copy may end between this and ask; this copy then
    // takes its place.
    Result<std::unique_ptr<RunningInstance>> claimed = RunningInstance::claim(place);
    if (!claimed) return fail(claimed.error());
    if (*claimed) return InstanceStart{std::move(*claimed)};
    const Asked asked = ask(place, request, until);
    if (asked.kind == Asked::Kind::done) return InstanceStart{};
    if (asked.kind == Asked::Kind::refused) return refused(asked);
    // Tested after the attempt, so that a patience of zero still asks once.
    if (Clock::now() >= until) return fail("the running copy does not answer");
    std::this_thread::sleep_for(kRetryPause);
  }
}

Result<bool> hand_over(const InstancePlace& place, const std::string& request,
                       std::chrono::milliseconds patience) {
  const auto until = Clock::now() + patience;
  for (;;) {
    Result<std::optional<UniqueFd>> lock = try_lock(place.lock);
    if (!lock) return fail(lock.error());
    // Winning the lock shows that no copy runs. It is released again on return, since this
    // function does not start one.
    if (*lock) return false;
    const Asked asked = ask(place, request, until);
    if (asked.kind == Asked::Kind::done) return true;
    if (asked.kind == Asked::Kind::refused) return refused(asked);
    if (Clock::now() >= until) return fail("the running copy does not answer");
    std::this_thread::sleep_for(kRetryPause);
  }
}

Status wait_until_none_runs(const InstancePlace& place, std::chrono::milliseconds patience) {
  const auto until = Clock::now() + patience;
  for (;;) {
    Result<std::optional<UniqueFd>> lock = try_lock(place.lock);
    if (!lock) return fail(lock.error());
    // The lock serves as a probe and is given back on return, so another copy may start right
    // afterwards.
    if (*lock) return {};
    if (Clock::now() >= until) return fail("the running copy has not ended");
    std::this_thread::sleep_for(kRetryPause);
  }
}

}  // namespace nuvel::fw
