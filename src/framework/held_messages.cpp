/*
 * Stores messages for a page that can't take them yet: hold filters and bounds the list, take
 * moves the texts out and empties it.
 */
#include "framework/held_messages.h"

#include <algorithm>
#include <utility>

namespace nuvel::fw {

void HeldMessages::hold(PageMessage message) {
  if (message.kind == PageMessage::Kind::answer) return;
  if (message.kind == PageMessage::Kind::broadcast_event) {
    std::erase_if(held_, [&](const PageMessage& held) {
      return held.kind == PageMessage::Kind::broadcast_event && held.event == message.event;
    });
  }
  // Runs after the replaced broadcast is erased, so at 256 held messages a repeated broadcast
  // evicts nothing else.
  if (held_.size() == kMostHeld) held_.erase(held_.begin());
  held_.push_back(std::move(message));
}

std::vector<std::string> HeldMessages::take() {
  std::vector<std::string> texts;
  texts.reserve(held_.size());
  for (PageMessage& message : held_) texts.push_back(std::move(message.text));
  held_.clear();
  return texts;
}

}  // namespace nuvel::fw
