#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "framework/result.h"

namespace nuvel::fw {

// One running copy per profile. The copy that runs holds an exclusive lock on a file in a private
// runtime folder, which the kernel drops when the process ends (a crash included), and listens on
// a Unix socket beside it. A later start finds the lock taken and hands its request to the running
// copy through the socket instead of running a second one.

struct InstancePlace {
  std::filesystem::path lock;
  std::filesystem::path socket;
};

// The files in `runtime_dir` for the profile folder `profile`. They are named after the profile,
// so that another profile (another XDG_DATA_HOME) runs a copy of its own. Fails when the folder's
// path is too long for a socket address.
Result<InstancePlace> instance_place(const std::filesystem::path& runtime_dir,
                                     const std::filesystem::path& profile);

// This process as the running copy, for as long as the object lives; the lock goes with the
// process in any case.
class RunningInstance {
 public:
  // Answers the reply to one request; an empty reply sends none, and the sender tries again.
  using Handler = std::function<std::string(const std::string& request)>;

  // Takes the lock, or answers null when another process holds it. A socket left by a copy that
  // died is replaced.
  static Result<std::unique_ptr<RunningInstance>> claim(const InstancePlace& place);

  RunningInstance(const RunningInstance&) = delete;
  RunningInstance& operator=(const RunningInstance&) = delete;
  // Stops serving, removes the socket and releases the lock.
  ~RunningInstance();

  // Serves requests on a thread of its own, one at a time, each handed to `handler` there. Until
  // this is called, requests wait in the socket's queue. Once only.
  Status serve(Handler handler);

 private:
  struct Server;
  RunningInstance(int lock_fd, std::filesystem::path socket_path, int listen_fd);

  int lock_fd_;
  std::filesystem::path socket_path_;
  std::unique_ptr<Server> server_;
};

// What a start comes to: this process runs as the copy (`running` set), or the copy that runs
// took the request (`running` null).
struct InstanceStart {
  std::unique_ptr<RunningInstance> running;
};

// The reply that says a request was carried out.
inline constexpr const char* kRequestDone = "ok";

// Becomes the running copy, or hands `request` (one line, no newline) to the copy that runs.
// A copy that is starting or ending is waited for, up to `patience`.
Result<InstanceStart> start_or_hand_over(const InstancePlace& place, const std::string& request,
                                         std::chrono::milliseconds patience);

// Hands `request` to the copy that runs, never becoming one: answers false when none runs.
Result<bool> hand_over(const InstancePlace& place, const std::string& request,
                       std::chrono::milliseconds patience);

// Waits until no copy runs.
Status wait_until_none_runs(const InstancePlace& place, std::chrono::milliseconds patience);

}  // namespace nuvel::fw
