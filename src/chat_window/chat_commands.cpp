/*
 * Handles the page commands that size, place, show and feed the chat window. Arguments are checked
 * before the shared state in ChatRuntime and LocalPetAnchorSlot changes, and a new layout or
 * anchor moves the window only when that state accepts it. Success returns a JSON null. Argument
 * errors and failed broadcasts of cues and state go back to the caller, while failures to
 * unminimize, show or focus the window are dropped.
 */
#include "chat_window/chat_commands.h"

#include <array>
#include <cmath>

#include "chat_window/chat_events.h"
#include "chat_window/chat_geometry.h"
#include "chat_window/chat_placement.h"
#include "chat_window/chat_runtime.h"
#include "shared/bridge_names.h"

namespace nuvel {
namespace {

Result<fw::JsonText> set_chat_layout(CommandCall& call) {
  Result<double> width = call.args.f64("width");
  if (!width) return fail(width.error());
  // Rejected here because derive_chat_layout clamps instead: a width of -5 would quietly become
  // 250.
  if (!std::isfinite(*width) || !(*width > 0)) return fail("invalid chat width");
  ChatLayout layout = derive_chat_layout(*width);
  if (call.app.state<ChatRuntime>().replace_layout(layout)) {
    emit_chat_layout(call.app, layout);
    position_chat_window(call.app, call.app.state<LocalPetAnchorSlot>());
  }
  return fw::JsonText::null();
}

Result<fw::JsonText> sync_chat_anchor(CommandCall& call) {
  // Filled locally and offered whole, so a field that fails to read leaves the slot untouched.
  LocalPetAnchor anchor;
  for (auto [key, field] : {std::pair{"x", &anchor.x}, std::pair{"y", &anchor.y},
                            std::pair{"w", &anchor.w}, std::pair{"h", &anchor.h}}) {
    Result<double> value = call.args.f64(key);
    if (!value) return fail(value.error());
    *field = *value;
  }
  Result<std::uint64_t> revision = call.args.u64("revision");
  if (!revision) return fail(revision.error());
  anchor.revision = *revision;

  bool finite = std::isfinite(anchor.x) && std::isfinite(anchor.y) && std::isfinite(anchor.w) &&
                std::isfinite(anchor.h);
  // x and y may be zero or negative, being offsets from the pet's corner; the size must be
  // positive.
  if (!finite || !(anchor.w > 0) || !(anchor.h > 0)) return fail("invalid local chat anchor");
  auto& slot = call.app.state<LocalPetAnchorSlot>();
  if (slot.offer(anchor)) position_chat_window(call.app, slot);
  return fw::JsonText::null();
}

Result<fw::JsonText> send_chat_cue(CommandCall& call) {
  nlohmann::json cue = call.args.value("cue");
  // Just the outer shape is checked; the fields inside go out to the pages as they came.
  if (!cue.is_object()) return fail("cue 必须是对象（PerformanceCue）");
  if (Status sent = call.app.emit_to_all(event_names::kChatCue, fw::JsonText::of(cue)); !sent) {
    return fail(sent.error());
  }
  return fw::JsonText::null();
}

Result<fw::JsonText> set_chat_state(CommandCall& call) {
  // Both flags are read before update_flags runs, so a bad "typing" cannot leave "busy" changed on
  // its own.
  Result<std::optional<bool>> busy = call.args.optional_boolean("busy");
  if (!busy) return fail(busy.error());
  Result<std::optional<bool>> typing = call.args.optional_boolean("typing");
  if (!typing) return fail(typing.error());

  auto& runtime = call.app.state<ChatRuntime>();
  ChatFlags flags = runtime.update_flags(*busy, *typing);
  std::optional<fw::Window> chat = call.app.find_window("chat");
  // No chat window, or a failed visibility query, counts as hidden.
  bool visible = chat && chat->is_visible().value_or(false);
  // Hidden together with the pet by the tray, the chat stays open for the pages: telling them it
  // closed would leave the restored window empty.
  bool open = visible || runtime.hidden_with_pet();
  if (Status sent = call.app.emit_to_all(event_names::kChatState, chat_state_json(flags, open));
      !sent) {
    return fail(sent.error());
  }
  return fw::JsonText::null();
}

Result<fw::JsonText> show_chat(CommandCall& call) {
  std::optional<fw::Window> chat = call.app.find_window("chat");
  if (!chat) return fail("chat 窗口未预创建");
  (void)chat->unminimize();
  // Placed before it is shown, so that it does not appear at its old spot and then jump.
  position_chat_window(call.app, call.app.state<LocalPetAnchorSlot>());
  (void)chat->show();
  (void)chat->set_focus();
  // Open is passed as true outright, not read back from the window.
  publish_chat_state(call.app, call.app.state<ChatRuntime>(), true);
  return fw::JsonText::null();
}

// The pointer came to the chat's opener: its page loads now, so that the show a click brings
// finds it drawn.
Result<fw::JsonText> load_chat_ahead(CommandCall& call) {
  std::optional<fw::Window> chat = call.app.find_window("chat");
  if (!chat) return fail("chat 窗口未预创建");
  // Leaves the window hidden; unlike the calls in show_chat, a failure here reaches the caller.
  if (Status loading = chat->load_page_ahead(); !loading) return fail(loading.error());
  return fw::JsonText::null();
}

// Static storage: the span returned by chat_window_commands stays valid for the whole run.
constexpr std::array kCommands{
    CommandEntry{command_names::kSetChatLayout, &set_chat_layout},
    CommandEntry{command_names::kSyncChatAnchor, &sync_chat_anchor},
    CommandEntry{command_names::kSendChatCue, &send_chat_cue},
    CommandEntry{command_names::kSetChatState, &set_chat_state},
    CommandEntry{command_names::kShowChat, &show_chat},
    CommandEntry{command_names::kLoadChatAhead, &load_chat_ahead},
};

}  // namespace

std::span<const CommandEntry> chat_window_commands() { return kCommands; }

}  // namespace nuvel
