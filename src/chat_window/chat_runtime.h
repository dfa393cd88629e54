#pragma once

#include <cstdint>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>

#include "framework/json_text.h"
#include "shared/pet_bounds.h"

namespace nuvel {

// Scale and width of the chat panel in the chat page's CSS pixels.
struct ChatLayout {
  double zoom = 1.0;
  double width = 0.0;
  bool operator==(const ChatLayout&) const = default;
};

// {"zoom", "width"} in that order: the payload of "chat-layout" and the answer of chat_layout.
inline fw::JsonText chat_layout_json(const ChatLayout& layout) {
  nlohmann::ordered_json object;
  object["zoom"] = layout.zoom;
  object["width"] = layout.width;
  return fw::JsonText::of(object);
}

struct ChatFlags {
  bool busy = false;
  bool typing = false;
  bool operator==(const ChatFlags&) const = default;
};

// The chat window's runtime record. Every member function holds the lock only while it copies
// fields in or out, so callers never hold it across a window operation or an emission.
class ChatRuntime {
 public:
  std::optional<ChatLayout> layout() const {
    std::lock_guard lock(mutex_);
    return layout_;
  }
  // Answers whether the stored layout changed.
  bool replace_layout(const ChatLayout& layout) {
    std::lock_guard lock(mutex_);
    if (layout_ == layout) return false;
    layout_ = layout;
    return true;
  }

  std::optional<PetBounds> pet_bounds() const {
    std::lock_guard lock(mutex_);
    return pet_bounds_;
  }
  void set_pet_bounds(std::optional<PetBounds> bounds) {
    std::lock_guard lock(mutex_);
    pet_bounds_ = bounds;
  }

  ChatFlags flags() const {
    std::lock_guard lock(mutex_);
    return flags_;
  }
  // Stores what is given and answers both flags afterwards.
  ChatFlags update_flags(std::optional<bool> busy, std::optional<bool> typing) {
    std::lock_guard lock(mutex_);
    if (busy) flags_.busy = *busy;
    if (typing) flags_.typing = *typing;
    return flags_;
  }
  // The chat was closed: clears busy and typing, and the chat no longer waits for the tray to
  // bring it back.
  void mark_closed() {
    std::lock_guard lock(mutex_);
    flags_ = {};
    hidden_with_pet_ = false;
  }

  bool reopen_with_pet() const {
    std::lock_guard lock(mutex_);
    return reopen_with_pet_;
  }
  // The tray hides the pet; `visible` says whether the chat window went with it.
  void note_hidden_with_pet(bool visible) {
    std::lock_guard lock(mutex_);
    reopen_with_pet_ = visible;
    hidden_with_pet_ = visible;
  }
  void note_restored_with_pet() {
    std::lock_guard lock(mutex_);
    hidden_with_pet_ = false;
  }
  // While the tray keeps the chat hidden with the pet, the chat still counts as open.
  bool hidden_with_pet() const {
    std::lock_guard lock(mutex_);
    return hidden_with_pet_;
  }

 private:
  mutable std::mutex mutex_;
  std::optional<ChatLayout> layout_;
  std::optional<PetBounds> pet_bounds_;
  ChatFlags flags_;
  bool reopen_with_pet_ = false;
  bool hidden_with_pet_ = false;
};

// The character's box inside the pet window, as fractions of its width and height.
struct LocalPetAnchor {
  double x = 0.0;
  double y = 0.0;
  double w = 0.0;
  double h = 0.0;
  std::uint64_t revision = 0;
  bool operator==(const LocalPetAnchor&) const = default;
};

// Empty until the first valid anchor; afterwards replaced only by a higher revision.
class LocalPetAnchorSlot {
 public:
  std::optional<LocalPetAnchor> get() const {
    std::lock_guard lock(mutex_);
    return anchor_;
  }
  // Answers whether `anchor` was stored (an older or repeated revision is not).
  bool offer(const LocalPetAnchor& anchor) {
    std::lock_guard lock(mutex_);
    if (anchor_ && anchor_->revision >= anchor.revision) return false;
    anchor_ = anchor;
    return true;
  }

 private:
  mutable std::mutex mutex_;
  std::optional<LocalPetAnchor> anchor_;
};

}  // namespace nuvel
