#include <cstdio>
#include <string>

#include "chat_window/chat_events.h"
#include "chat_window/chat_geometry.h"
#include "chat_window/chat_runtime.h"
#include "chat_window/chat_seams.h"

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

}  // namespace

void position_chat_window(fw::App& app, LocalPetAnchorSlot& anchor_slot) {
  std::optional<fw::Window> chat = app.find_window("chat");
  if (!chat) return;
  auto& runtime = app.state<ChatRuntime>();
  std::optional<fw::Window> pet = app.find_window("pet");

  ChatPlacementInput input;
  input.anchor = anchor_slot.get();
  if (std::optional<PetBounds> bounds = runtime.pet_bounds()) {
    input.pet = pixel_rect({bounds->x, bounds->y}, {bounds->w, bounds->h});
  } else {
    if (!pet) return;
    Result<fw::Position> position = pet->outer_position();
    Result<fw::Size> size = position ? pet->outer_size() : Result<fw::Size>(fail(position.error()));
    if (!size) {
      log_failure("[chat] pet geometry snapshot failed: ", size.error());
      return;
    }
    input.pet = pixel_rect(*position, *size);
  }
  if (pet) {
    if (Result<double> scale = pet->scale_factor()) input.scale_factor = *scale;
    Result<std::optional<fw::Monitor>> monitor = pet->current_monitor();
    if (monitor && *monitor) {
      input.work_area = pixel_rect((*monitor)->work_area.position, (*monitor)->work_area.size);
    }
  }
  input.layout = runtime.layout();

  ChatPlacement placement = place_chat_window(input);
  if (placement.derived_layout) {
    runtime.replace_layout(*placement.derived_layout);
    emit_chat_layout(app, *placement.derived_layout);
  }

  Result<fw::Size> size = chat->outer_size();
  Result<fw::Position> position = chat->outer_position();
  if (size && position && *size == placement.size && *position == placement.position) return;

  if (Status sized = chat->set_size(placement.size); !sized) {
    log_failure("[chat] set bounds failed: ", sized.error());
    return;
  }
  if (Status moved = chat->set_position(placement.position); !moved) {
    log_failure("[chat] set bounds failed: ", moved.error());
  }
}

void hide_chat_with_pet(fw::App& app) {
  std::optional<fw::Window> chat = app.find_window("chat");
  bool visible = chat && chat->is_visible().value_or(false);
  app.state<ChatRuntime>().note_hidden_with_pet(visible);
  if (visible) (void)chat->hide();
}

void restore_chat_with_pet(fw::App& app) {
  auto& runtime = app.state<ChatRuntime>();
  bool reopen = runtime.reopen_with_pet();
  runtime.note_restored_with_pet();
  if (!reopen) return;
  std::optional<fw::Window> chat = app.find_window("chat");
  if (!chat) return;
  position_chat_window(app, app.state<LocalPetAnchorSlot>());
  (void)chat->show();
}

void publish_chat_state(fw::App& app, ChatRuntime& runtime, bool open) {
  ChatFlags flags;
  if (open) {
    flags = runtime.flags();
  } else {
    runtime.mark_closed();
  }
  (void)app.emit_to_all("chat-state", chat_state_json(flags, open));
  (void)app.emit_to_window("pet", "chat-window-state",
                           fw::JsonText::of(nlohmann::json{{"open", open}}));
}

}  // namespace nuvel
