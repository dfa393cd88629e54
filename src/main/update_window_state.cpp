#include "main/update_window_state.h"

namespace nuvel {
namespace {

// Anything but an object carries no flag: a bare value is not laid over the default.
bool is_mandatory(const nlohmann::json& payload) {
  if (!payload.is_object()) return false;
  auto member = payload.find("mandatory");
  return member != payload.end() && member->is_boolean() && member->get<bool>();
}

}  // namespace

void UpdateWindowState::store(const nlohmann::json& payload) {
  const bool mandatory = is_mandatory(payload);
  std::optional<nlohmann::json> incoming = payload;  // copied, and the old one freed, unlocked
  {
    std::lock_guard lock(mutex_);
    payload_.swap(incoming);
  }
  mandatory_.store(mandatory);
}

std::optional<nlohmann::json> UpdateWindowState::payload() const {
  std::lock_guard lock(mutex_);
  return payload_;
}

}  // namespace nuvel
