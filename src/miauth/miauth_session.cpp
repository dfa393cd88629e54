/*
 * Holds the pending sign-in and a count of running callback servers under one mutex. Server
 * threads are told to stop only by the slot's contents changing, which they poll for.
 */
#include "miauth/miauth_session.h"

#include "framework/ascii_text.h"

namespace nuvel {

void MiauthSessionSlot::replace(MiauthSession session) {
  // Declared outside the locked scope, so the old listener's reference is released after
  // unlocking.
  std::optional<MiauthSession> dropped;
  {
    std::lock_guard lock(mutex_);
    dropped = std::exchange(session_, std::move(session));
  }
}

void MiauthSessionSlot::end(std::string_view session) {
  std::optional<MiauthSession> dropped;
  std::lock_guard lock(mutex_);
  if (session_ && ascii_iequal(session_->session, session))
    dropped = std::exchange(session_, std::nullopt);
}

bool MiauthSessionSlot::is_current(const LoopbackListener& listener) const {
  std::lock_guard lock(mutex_);
  // Compares the listener's identity, not the session id, so a sign-in restarted under the same id
  // still retires the old server.
  return session_ && session_->listener.get() == &listener;
}

bool MiauthSessionSlot::release_session_if_current(const LoopbackListener& listener) {
  std::optional<MiauthSession> dropped;
  std::lock_guard lock(mutex_);
  if (!session_ || session_->listener.get() != &listener) return false;
  dropped = std::exchange(session_, std::nullopt);
  // Only one caller can get true for a listener, and the server reports a timeout only then.
  return true;
}

bool MiauthSessionSlot::empty() const {
  std::lock_guard lock(mutex_);
  return !session_;
}

void MiauthSessionSlot::server_started() {
  std::lock_guard lock(mutex_);
  ++running_servers_;
}

void MiauthSessionSlot::server_ended() {
  {
    std::lock_guard lock(mutex_);
    --running_servers_;
  }
  servers_changed_.notify_all();
}

bool MiauthSessionSlot::wait_until_servers_ended(std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  // The count is checked before waiting, so with no servers running this returns true at once.
  return servers_changed_.wait_for(lock, timeout, [this] { return running_servers_ == 0; });
}

}  // namespace nuvel
