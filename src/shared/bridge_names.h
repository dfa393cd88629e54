#pragma once

#include <array>
#include <string_view>

// The names the pages and the native side share: the program commands the pages invoke and the
// events that pass between them. The pages hold the same names in ui/src/platform/bridgeNames.js,
// and a test of the pages compares the two lists, so keep one constant a line.
namespace nuvel {

namespace command_names {
inline constexpr std::string_view kOpenUrl = "open_url";
inline constexpr std::string_view kGetAutoStart = "get_auto_start";
inline constexpr std::string_view kSetAutoStart = "set_auto_start";
inline constexpr std::string_view kShowRecords = "show_records";
inline constexpr std::string_view kShowUpdate = "show_update";
inline constexpr std::string_view kCurrentUpdatePayload = "current_update_payload";
inline constexpr std::string_view kChatLayout = "chat_layout";
inline constexpr std::string_view kHideChat = "hide_chat";
inline constexpr std::string_view kUpdateHitMask = "update_hit_mask";
inline constexpr std::string_view kSetPetBounds = "set_pet_bounds";
inline constexpr std::string_view kSetChatLayout = "set_chat_layout";
inline constexpr std::string_view kSyncChatAnchor = "sync_chat_anchor";
inline constexpr std::string_view kSendChatCue = "send_chat_cue";
inline constexpr std::string_view kSetChatState = "set_chat_state";
inline constexpr std::string_view kShowChat = "show_chat";
inline constexpr std::string_view kLoadChatAhead = "load_chat_ahead";
inline constexpr std::string_view kShowSettings = "show_settings";
inline constexpr std::string_view kMiauthBegin = "miauth_begin";
inline constexpr std::string_view kMiauthEnd = "miauth_end";
}  // namespace command_names

namespace event_names {
inline constexpr std::string_view kGlobalMouse = "global-mouse";
inline constexpr std::string_view kChatLayout = "chat-layout";
inline constexpr std::string_view kChatState = "chat-state";
inline constexpr std::string_view kChatWindowState = "chat-window-state";
inline constexpr std::string_view kChatCue = "chat-cue";
inline constexpr std::string_view kChatCancel = "chat-cancel";
inline constexpr std::string_view kMiauthCallback = "miauth-callback";
inline constexpr std::string_view kTrayAction = "tray-action";
inline constexpr std::string_view kSettingsOpen = "settings-open";
inline constexpr std::string_view kSettingsChanged = "settings-changed";
inline constexpr std::string_view kPetMood = "pet-mood";
inline constexpr std::string_view kRecordsOpen = "records-open";
inline constexpr std::string_view kUpdateOpen = "update-open";
inline constexpr std::string_view kScreenUnseen = "screen-unseen";
}  // namespace event_names

// Every program command, for the checks that must cover them all.
inline constexpr std::array kProgramCommands{
    command_names::kOpenUrl,       command_names::kGetAutoStart,
    command_names::kSetAutoStart,  command_names::kShowRecords,
    command_names::kShowUpdate,    command_names::kCurrentUpdatePayload,
    command_names::kChatLayout,    command_names::kHideChat,
    command_names::kUpdateHitMask, command_names::kSetPetBounds,
    command_names::kSetChatLayout, command_names::kSyncChatAnchor,
    command_names::kSendChatCue,   command_names::kSetChatState,
    command_names::kShowChat,      command_names::kShowSettings,
    command_names::kMiauthBegin,   command_names::kMiauthEnd,
    command_names::kLoadChatAhead,
};

}  // namespace nuvel
