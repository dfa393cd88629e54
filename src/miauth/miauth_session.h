#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "miauth/loopback_listener.h"

namespace nuvel {

struct CallbackServerTiming {
  std::chrono::milliseconds deadline{300'000};  // a sign-in waits this long for its callback
  std::chrono::milliseconds poll{50};           // longest wait before the slot is looked at again
  std::chrono::milliseconds head{3'000};        // one connection's whole request head
};

// The one pending sign-in.
struct MiauthSession {
  std::string session;  // exactly as the page gave it
  std::shared_ptr<LoopbackListener> listener;
};

// Shared by the MiAuth commands on the main thread and every callback server thread. The lock is
// held only for a comparison or a swap; a dropped listener is released after unlocking.
class MiauthSessionSlot : public std::enable_shared_from_this<MiauthSessionSlot> {
 public:
  explicit MiauthSessionSlot(CallbackServerTiming timing = {}) : timing_(timing) {}

  const CallbackServerTiming& timing() const { return timing_; }

  // Puts `session` in, dropping whatever the slot held.
  void replace(MiauthSession session);
  // Empties the slot when it holds this session id, its letters in any case (as the callback
  // matches it).
  void end(std::string_view session);
  // Whether the slot holds a session on this very listener.
  bool is_current(const LoopbackListener& listener) const;
  // Empties the slot if it holds a session on this very listener; answers whether it did.
  bool release_session_if_current(const LoopbackListener& listener);
  bool empty() const;

  // Callback server threads report their start and end, so that a shutdown or a test can wait
  // until none touches the application any more.
  void server_started();
  void server_ended();
  // Answers false when servers still run after `timeout`.
  bool wait_until_servers_ended(std::chrono::milliseconds timeout) const;

 private:
  const CallbackServerTiming timing_;
  mutable std::mutex mutex_;
  std::optional<MiauthSession> session_;
  mutable std::condition_variable servers_changed_;
  int running_servers_ = 0;
};

}  // namespace nuvel
