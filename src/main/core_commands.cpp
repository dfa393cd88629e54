/*
 * Answers page calls about web links, autostart, the records and update windows and the chat
 * window. A handler reads its arguments from the call, reaches services and shared state through
 * `call.app`, and returns JSON or an error text; one with nothing to report answers JSON null. The
 * table at the end pairs command names with handlers for the dispatcher to search. Two handlers
 * meet in UpdateWindowState: show_update stores the payload and current_update_payload reads it
 * back.
 */
#include "main/core_commands.h"

#include <array>

#include "chat_window/chat_placement.h"
#include "chat_window/chat_runtime.h"
#include "main/build_settings.h"
#include "main/update_window_state.h"
#include "main/web_link.h"
#include "main/xdg_autostart.h"
#include "shared/bridge_names.h"
#include "shared/bring_up.h"

namespace nuvel {
namespace {

Result<fw::JsonText> open_url(CommandCall& call) {
  auto url = call.args.string("url");
  if (!url) return fail(url.error());
  if (!is_web_url(*url)) return fail("only http(s) urls allowed");
  if (auto opened = call.app.system().open_url(*url); !opened) return fail(opened.error());
  return fw::JsonText::null();
}

Result<fw::JsonText> get_auto_start(CommandCall& call) {
  const XdgAutostart autostart(call.app.system().user_config_dir());
  return fw::JsonText::of(nlohmann::json(autostart.enabled()));
}

Result<fw::JsonText> set_auto_start(CommandCall& call) {
  auto enabled = call.args.boolean("enabled");
  if (!enabled) return fail(enabled.error());
  const XdgAutostart autostart(call.app.system().user_config_dir());
  Status done;
  if (*enabled) {
    // Looked up only when enabling, so autostart can still be turned off when the path cannot be
    // found.
    auto executable = call.app.system().executable_path();
    if (!executable) return fail(executable.error());
    done = autostart.enable(*executable, build_settings::product_name);
  } else {
    done = autostart.disable();
  }
  if (!done) return fail(done.error());
  return fw::JsonText::null();
}

Result<fw::JsonText> show_records(CommandCall& call) {
  auto records = call.app.find_window("records");
  if (!records) return fail("records 窗口未预创建");
  bring_up(call.app, *records);
  (void)call.app.emit_to_window("records", event_names::kRecordsOpen, fw::JsonText::null());
  return fw::JsonText::null();
}

Result<fw::JsonText> show_update(CommandCall& call) {
  const nlohmann::json payload = call.args.value("payload");
  // Stored before the window is looked up and the event sent, so a page that asks for
  // current_update_payload on that event already finds this one. It stays stored even when the
  // window is missing and the command fails.
  call.app.state<UpdateWindowState>().store(payload);
  auto update = call.app.find_window("update");
  if (!update) return fail("update 窗口未预创建");
  bring_up(call.app, *update);
  (void)call.app.emit_to_window("update", event_names::kUpdateOpen, fw::JsonText::of(payload));
  return fw::JsonText::null();
}

Result<fw::JsonText> current_update_payload(CommandCall& call) {
  auto payload = call.app.state<UpdateWindowState>().payload();
  // A page sees the same null whether nothing was stored yet or the stored payload is itself JSON
  // null.
  return payload ? fw::JsonText::of(*payload) : fw::JsonText::null();
}

Result<fw::JsonText> chat_layout(CommandCall& call) {
  auto layout = call.app.state<ChatRuntime>().layout();
  return layout ? chat_layout_json(*layout) : fw::JsonText::null();
}

Result<fw::JsonText> hide_chat(CommandCall& call) {
  // A missing chat window is no error: the closed state is published either way.
  if (auto chat = call.app.find_window("chat")) (void)chat->hide();
  publish_chat_state(call.app, call.app.state<ChatRuntime>(), false);
  return fw::JsonText::null();
}

constexpr std::array kCommands{
    CommandEntry{command_names::kOpenUrl, &open_url},
    CommandEntry{command_names::kGetAutoStart, &get_auto_start},
    CommandEntry{command_names::kSetAutoStart, &set_auto_start},
    CommandEntry{command_names::kShowRecords, &show_records},
    CommandEntry{command_names::kShowUpdate, &show_update},
    CommandEntry{command_names::kCurrentUpdatePayload, &current_update_payload},
    CommandEntry{command_names::kChatLayout, &chat_layout},
    CommandEntry{command_names::kHideChat, &hide_chat},
};

}  // namespace

std::span<const CommandEntry> core_commands() { return kCommands; }

}  // namespace nuvel
