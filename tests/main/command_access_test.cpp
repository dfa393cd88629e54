// Program commands and page-to-page events pass only from the windows whose pages send them.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

#include "core_app.h"
#include "main/update_window_state.h"
#include "miauth/miauth_session.h"

namespace nuvel {
namespace {

using testing::CoreApp;
using testing::describe;

const std::vector<std::string> kWindows = {"pet", "chat", "settings", "records", "update"};

std::string refusal(const std::string& command, const std::string& window) {
  return "error " + command + " not allowed for window " + window;
}

TEST(CommandAccess, EachCommandPassesOnlyFromTheWindowsWhosePagesCallIt) {
  const std::map<std::string, std::set<std::string>> callers = {
      {"open_url", {"chat", "settings", "records", "update"}},
      {"get_auto_start", {"settings"}},
      {"set_auto_start", {"settings"}},
      {"show_records", {"chat", "settings"}},
      {"show_update", {"pet", "settings"}},
      {"current_update_payload", {"update"}},
      {"chat_layout", {"chat"}},
      {"hide_chat", {"pet", "chat"}},
      {"update_hit_mask", {"pet", "chat"}},
      {"set_pet_bounds", {"pet"}},
      {"set_chat_layout", {"pet"}},
      {"sync_chat_anchor", {"pet"}},
      {"send_chat_cue", {"chat"}},
      {"set_chat_state", {"chat"}},
      {"show_chat", {"pet", "chat", "records"}},
      {"show_settings", {"chat"}},
      {"miauth_begin", {"chat"}},
      {"miauth_end", {"chat"}},
  };
  CoreApp core;
  for (const auto& [command, allowed] : callers) {
    for (const std::string& window : kWindows) {
      // Without arguments most commands fail on their first key, after the window was let in.
      const std::string answer = describe(core.invoke(window, command));
      if (allowed.contains(window)) {
        EXPECT_NE(answer, refusal(command, window));
      } else {
        EXPECT_EQ(answer, refusal(command, window));
      }
    }
  }
}

TEST(CommandAccess, RefusedCommandsChangeNothing) {
  namespace fs = std::filesystem;
  std::string pattern = (fs::temp_directory_path() / "nuvel-access-XXXXXX").string();
  const fs::path config = ::mkdtemp(pattern.data());
  CoreApp core;
  core.backend().headless_system().set_user_config_dir(config);
  core.backend().clear_logs();

  EXPECT_EQ(describe(core.invoke("chat", "set_auto_start", R"({"enabled":true})")),
            refusal("set_auto_start", "chat"));
  EXPECT_EQ(describe(core.invoke("records", "miauth_begin",
                                 R"({"session":"0f8fad5b-d9cb-469f-a165-70867728950e"})")),
            refusal("miauth_begin", "records"));
  EXPECT_EQ(describe(core.invoke("chat", "show_update", R"({"payload":{"mandatory":true}})")),
            refusal("show_update", "chat"));

  EXPECT_FALSE(fs::exists(config / "autostart"));
  EXPECT_TRUE(core.app().state<MiauthSessionSlot>().empty());
  EXPECT_FALSE(core.app().state<UpdateWindowState>().mandatory());
  EXPECT_FALSE(core.backend().window("update")->visible);
  EXPECT_TRUE(core.backend().emitted().empty());
  fs::remove_all(config);
}

TEST(CommandAccess, PagesSendOnlyTheirOwnEvents) {
  CoreApp core;
  struct Case {
    const char* sender;
    const char* target;  // null: to every window
    const char* event;
    bool passes;
  };
  const Case cases[] = {
      {"chat", "pet", "chat-cancel", true},
      {"settings", "pet", "settings-changed", true},
      {"settings", "pet", "tray-action", true},
      {"pet", "settings", "settings-changed", true},
      {"pet", "settings", "pet-mood", true},
      // Events only the native side sends.
      {"records", "chat", "miauth-callback", false},
      {"settings", "update", "update-open", false},
      {"chat", "pet", "tray-action", false},
      {"pet", "chat", "chat-layout", false},
      // A real event to a window that does not listen for it from this sender.
      {"chat", "settings", "chat-cancel", false},
      {"pet", nullptr, "settings-changed", false},
      {"chat", nullptr, "chat-state", false},
  };
  for (const Case& c : cases) {
    core.backend().clear_logs();
    nlohmann::json args{{"event", c.event}, {"payload", {{"ok", true}}}};
    if (c.target != nullptr) args["target"] = c.target;
    const std::string answer = describe(core.invoke(
        c.sender, c.target != nullptr ? "fw:event:emit_to" : "fw:event:emit", args.dump()));
    std::string where = c.target != nullptr ? std::string("window ") + c.target : "all windows";
    EXPECT_EQ(answer, c.passes ? "ok null"
                               : "error event " + std::string(c.event) +
                                     " not allowed from window " + c.sender + " to " + where)
        << c.sender << " " << c.event;
    EXPECT_EQ(core.backend().emitted(c.event).size(), c.passes ? 1u : 0u) << c.event;
  }
}

}  // namespace
}  // namespace nuvel
