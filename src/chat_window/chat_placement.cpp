/*
 * Reads window geometry from the framework and the shared ChatRuntime and anchor slot, passes it
 * to the placement functions, and applies what they answer to the real windows.
 * position_chat_window is the common step: follow_pet stores the pet's bounds before calling it,
 * and restore_with_pet calls it before showing the chat. publish_chat_state tells the pages
 * whether the chat is open, and move_clear_of_pet places another window with the boxes of the pet
 * and chat as areas to avoid.
 */
#include "chat_window/chat_placement.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "chat_window/auxiliary_placement.h"
#include "chat_window/chat_events.h"
#include "chat_window/chat_geometry.h"
#include "chat_window/chat_runtime.h"
#include "shared/bridge_names.h"

namespace nuvel {
namespace {

void log_failure(const char* what, const std::string& error) {
  std::fprintf(stderr, "%s%s\n", what, error.c_str());
}

PixelRect pixel_rect(fw::Position position, fw::Size size) {
  // Sizes beyond the signed range wrap, as all pixel arithmetic here does.
  return {position.x, position.y, static_cast<std::int32_t>(size.width),
          static_cast<std::int32_t>(size.height)};
}

// Gives a rectangle only when both queries succeed, so a caller never works with a position whose
// size is unknown.
std::optional<PixelRect> window_rect(const fw::Window& window) {
  Result<fw::Position> position = window.outer_position();
  Result<fw::Size> size = window.outer_size();
  if (!position || !size) return std::nullopt;
  return pixel_rect(*position, *size);
}

// A missing window and a failed visibility query both count as not shown.
bool shown(const std::optional<fw::Window>& window) {
  return window && window->is_visible().value_or(false);
}

// Pixels between an opened window and the pet or chat, at scale factor 1.
constexpr double kClearGap = 16;

// The least physical size of a window the user may resize, from its configuration.
std::optional<fw::Size> resizable_down_to(fw::App& app, const fw::Window& window) {
  // The configuration is matched by label. A window that is not resizable, or has no entry, yields
  // no minimum.
  for (const fw::WindowSpec& config : app.context().windows) {
    if (config.label != window.label()) continue;
    if (!config.resizable) return std::nullopt;
    double k = usable_scale_factor(window.scale_factor().value_or(1.0));
    auto physical = [k](std::optional<double> length) {
      // An absent minimum counts as 1 before scaling, and the floor of 1 keeps a zero or negative
      // result from reaching the unsigned cast. A minimum of 300 at scale 1.5 gives 450.
      return static_cast<std::uint32_t>(std::max(1, round_px(length.value_or(1) * k)));
    };
    return fw::Size{physical(config.min_width), physical(config.min_height)};
  }
  return std::nullopt;
}

}  // namespace

void position_chat_window(fw::App& app, LocalPetAnchorSlot& anchor_slot) {
  std::optional<fw::Window> chat = app.find_window("chat");
  if (!chat) return;
  auto& runtime = app.state<ChatRuntime>();
  std::optional<fw::Window> pet = app.find_window("pet");

  ChatPlacementInput input;
  input.anchor = anchor_slot.get();
  // Stored bounds win over the window's own geometry, so the chat can be placed for where the pet
  // is going rather than where it still stands. With them, a missing pet window does not stop the
  // placement.
  if (std::optional<PetBounds> bounds = runtime.pet_bounds()) {
    input.pet = pixel_rect({bounds->x, bounds->y}, {bounds->w, bounds->h});
  } else {
    if (!pet) return;
    Result<fw::Position> position = pet->outer_position();
    // A failed position query is carried over into `size`, so the single check below covers both
    // queries.
    Result<fw::Size> size = position ? pet->outer_size() : Result<fw::Size>(fail(position.error()));
    if (!size) {
      log_failure("[chat] pet geometry snapshot failed: ", size.error());
      return;
    }
    input.pet = pixel_rect(*position, *size);
  }
  // Scale and work area are optional: if a query fails, the input keeps scale 1 and no work area,
  // and placement goes on.
  if (pet) {
    if (Result<double> scale = pet->scale_factor()) input.scale_factor = *scale;
    Result<std::optional<fw::Monitor>> monitor = pet->current_monitor();
    if (monitor && *monitor) {
      input.work_area = pixel_rect((*monitor)->work_area.position, (*monitor)->work_area.size);
    }
  }
  input.layout = runtime.layout();

  ChatPlacement placement = place_chat_window(input);
  // Present only when the runtime had no layout. Storing it lets later calls pass it in instead of
  // deriving it again, and the pages hear of it even if the window itself does not change below.
  if (placement.derived_layout) {
    runtime.replace_layout(*placement.derived_layout);
    emit_chat_layout(app, *placement.derived_layout);
  }

  Result<fw::Size> size = chat->outer_size();
  Result<fw::Position> position = chat->outer_position();
  // If either query fails the window cannot be compared, so size and position are both set.
  if (size && position && *size == placement.size && *position == placement.position) return;

  // Size goes first, and a failure here leaves the position untouched as well.
  if (Status sized = chat->set_size(placement.size); !sized) {
    log_failure("[chat] set bounds failed: ", sized.error());
    return;
  }
  if (Status moved = chat->set_position(placement.position); !moved) {
    log_failure("[chat] set bounds failed: ", moved.error());
  }
}

void AppChatWindow::follow_pet(fw::App& app, std::optional<PetBounds> moving_to) {
  // Must precede the placement, which reads these bounds back. An empty value clears them, so the
  // pet window is queried again.
  app.state<ChatRuntime>().set_pet_bounds(moving_to);
  position_chat_window(app, app.state<LocalPetAnchorSlot>());
}

void AppChatWindow::hide_with_pet(fw::App& app) {
  std::optional<fw::Window> chat = app.find_window("chat");
  bool visible = chat && chat->is_visible().value_or(false);
  // Recorded even when the chat was not visible, which overwrites the note of an earlier hide and
  // keeps restore_with_pet from opening a chat that was closed.
  app.state<ChatRuntime>().note_hidden_with_pet(visible);
  if (visible) (void)chat->hide();
}

void AppChatWindow::restore_with_pet(fw::App& app) {
  auto& runtime = app.state<ChatRuntime>();
  bool reopen = runtime.reopen_with_pet();
  runtime.note_restored_with_pet();
  if (!reopen) return;
  std::optional<fw::Window> chat = app.find_window("chat");
  if (!chat) return;
  // Placed while still hidden, so the chat comes up at its spot instead of jumping there.
  position_chat_window(app, app.state<LocalPetAnchorSlot>());
  (void)chat->show();
}

void publish_chat_state(fw::App& app, ChatRuntime& runtime, bool open) {
  ChatFlags flags;
  if (open) {
    flags = runtime.flags();
  } else {
    // `flags` keeps its defaults here, so the closed state goes out with busy and typing false,
    // matching the record just cleared.
    runtime.mark_closed();
  }
  (void)app.emit_to_all(event_names::kChatState, chat_state_json(flags, open));
  (void)app.emit_to_window("pet", event_names::kChatWindowState,
                           fw::JsonText::of(nlohmann::json{{"open", open}}));
}

}  // namespace nuvel

namespace nuvel {

void AppChatWindow::move_clear_of_pet(fw::App& app, const fw::Window& window) {
  std::optional<fw::Window> pet = app.find_window("pet");
  std::optional<fw::Window> chat = app.find_window("chat");
  AuxiliaryPlacementInput input;
  double k = 1.0;
  if (shown(pet)) {
    // The pet's scale also serves the chat column and the gap below. It stays 1 when the pet is
    // not shown.
    k = usable_scale_factor(pet->scale_factor().value_or(1.0));
    if (std::optional<PixelRect> rect = window_rect(*pet)) {
      input.avoid.push_back(anchored_box(*rect, app.state<LocalPetAnchorSlot>().get()));
    }
    Result<std::optional<fw::Monitor>> monitor = pet->current_monitor();
    if (monitor && *monitor) {
      input.work_area = pixel_rect((*monitor)->work_area.position, (*monitor)->work_area.size);
    }
  }
  if (shown(chat)) {
    if (std::optional<PixelRect> rect = window_rect(*chat)) {
      std::optional<ChatLayout> layout = app.state<ChatRuntime>().layout();
      // With a known layout only the panel's column is avoided, leaving the rest of the chat
      // window's width free for use; without one the whole window counts.
      input.avoid.push_back(layout ? chat_panel_column(*rect, *layout, k) : *rect);
    }
  }
  Result<fw::Size> size = window.outer_size();
  if (!size) return;
  input.window = *size;
  if (window.is_visible().value_or(false)) input.shown_at = window_rect(window);
  // At scale 1.5 the gap is 24 pixels.
  input.gap = round_px(kClearGap * k);
  input.min_size = resizable_down_to(app, window);
  std::optional<AuxiliaryPlacement> placement = place_auxiliary_window(input);
  if (!placement) return;
  if (placement->size) {
    // The room is for the whole window, frame included.
    fw::Size inner = window.inner_size().value_or(*size);
    // set_size takes the inner size, so the frame is measured here and taken off: outer 816 and
    // inner 800 give 16, and a placement 600 wide becomes 584. The comparison keeps the unsigned
    // difference from wrapping if the inner size is the larger.
    std::uint32_t frame_w = size->width > inner.width ? size->width - inner.width : 0;
    std::uint32_t frame_h = size->height > inner.height ? size->height - inner.height : 0;
    (void)window.set_size({std::max<std::uint32_t>(1, placement->size->width - frame_w),
                           std::max<std::uint32_t>(1, placement->size->height - frame_h)});
  }
  (void)window.set_position(placement->position);
}

}  // namespace nuvel
