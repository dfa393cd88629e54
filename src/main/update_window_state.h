#pragma once

#include <atomic>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>

namespace nuvel {

// The last update check result handed to the update window. The payload is kept parsed, so it
// is written back with every object's members sorted by key; `mandatory` sits in an atomic so
// the window-event routing reads it without the payload's lock.
class UpdateWindowState {
 public:
  // Replaces the payload with a copy of `payload`; afterwards `mandatory` is true exactly when
  // `payload` is an object whose member "mandatory" is the boolean true.
  void store(const nlohmann::json& payload);
  std::optional<nlohmann::json> payload() const;
  bool mandatory() const { return mandatory_.load(); }

 private:
  mutable std::mutex mutex_;
  std::optional<nlohmann::json> payload_;
  std::atomic<bool> mandatory_{false};
};

}  // namespace nuvel
