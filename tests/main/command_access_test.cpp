// Program commands and page-to-page events pass only from the windows whose pages send them.
#include "main/command_access.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string_view>

#include "core_app.h"
#include "main/update_window_state.h"
#include "miauth/miauth_session.h"
#include "pet_window/hit_mask.h"
#include "shared/bridge_names.h"

namespace nuvel {
namespace {

using testing::CoreApp;
using testing::describe;

// The labels that the any-window and name-matching tests walk through; a window absent from this
// list is never tried as the caller that lets a command in.
const std::vector<std::string> kWindows = {"pet", "chat", "settings", "records", "update"};

// The whole answer as describe() gives it, for example "error show_chat not allowed for window
// update". One test compares it for equality and another for inequality, so it must follow the
// dispatcher's wording to the letter; a drift would make the inequality hold for refused calls
// too.
std::string refusal(std::string_view command, std::string_view window) {
  return "error " + std::string(command) + " not allowed for window " + std::string(window);
}

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A fresh $XDG_CONFIG_HOME for the program's auto-start entry, removed afterwards.
class ConfigDir {
 public:
  ConfigDir() {
    std::string pattern = (fs::temp_directory_path() / "nuvel-access-XXXXXX").string();
    // mkdtemp overwrites the six X characters in place and returns the same buffer, so it needs
    // the writable string, and path_ takes its copy before that string goes out of scope.
    path_ = ::mkdtemp(pattern.data());
  }
  ~ConfigDir() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Holds references only, so it is built inside the call to an effect and must not outlive the app
// or the folder it looks at.
struct Probe {
  CoreApp& core;
  const fs::path& config;
};

// What a command leaves behind when it ran, seen from outside the dispatcher.
using Effect = bool (*)(const Probe& probe);

// 40 and 50 are the x and y that both set_pet_bounds cases pass, so the width and height take no
// part in this check.
bool pet_moved(const Probe& p) {
  return p.core.backend().window("pet")->outer_position == fw::Position{40, 50};
}
// Looks through the backend's log of emitted events, which the test clears just before the
// command, so a hit can only come from that command.
bool sent(const Probe& p, std::string_view event) {
  return !p.core.backend().emitted(event).empty();
}
bool cue_sent(const Probe& p) { return sent(p, "chat-cue"); }
bool settings_told(const Probe& p) { return sent(p, "settings-open"); }
bool records_told(const Probe& p) { return sent(p, "records-open"); }
// Either sign is enough. The passing case sends only a version, while the refused one sends
// mandatory true, so a refusal that still stored the payload would show here even with the window
// hidden.
bool update_shown(const Probe& p) {
  return p.core.backend().window("update")->visible ||
         p.core.app().state<UpdateWindowState>().mandatory();
}
bool chat_shown(const Probe& p) { return p.core.backend().window("chat")->visible; }
// Asks for both halves: the page no longer waits and the window is still hidden. A chat that was
// simply shown would not count as loaded ahead.
bool chat_loaded_ahead(const Probe& p) {
  const auto chat = p.core.backend().window("chat");
  return !chat->page_waiting && !chat->visible;
}
bool url_opened(const Probe& p) {
  return !p.core.backend().headless_system().opened_urls().empty();
}
// The configuration folder starts out empty, so the mere presence of the subfolder shows that
// something was written.
bool auto_start_written(const Probe& p) { return fs::exists(p.config / "autostart"); }
bool sign_in_waiting(const Probe& p) { return !p.core.app().state<MiauthSessionSlot>().empty(); }
// The callbacks answer true for whatever mask they are given, so the content does not matter. Both
// labels are read because the cases store one mask without a label from the pet and one labelled
// chat; a refused call must leave neither.
bool mask_stored(const Probe& p) {
  return p.core.app().state<HitMaskMap>().read("pet", [](const HitMask&) { return true; }) ||
         p.core.app().state<HitMaskMap>().read("chat", [](const HitMask&) { return true; });
}

// Carries no label, unlike the chat mask below; the two data values fill the 2 x 1 grid.
constexpr const char* kPetMask =
    R"({"cols":2,"rows":1,"data":[0,1],"interacting":false,"winX":0,"winY":0,"winW":9,"winH":9})";
constexpr const char* kChatMask =
    R"({"cols":2,"rows":1,"data":[0,1],"interacting":false,"winX":0,"winY":0,"winW":9,"winH":9,)"
    R"("label":"chat","sticky":true})";
// Used to begin the sign-in and again to end it, so both calls name the same session.
constexpr const char* kSession = R"({"session":"0f8fad5b-d9cb-469f-a165-70867728950e"})";

// What the pages do with the shell, and what a page that was taken over might try instead: each
// call either runs and leaves its mark, or is refused before its body, leaving none.
TEST(CommandAccess, PagesReachWhatTheyUseAndStrangersAreRefusedBeforeAnythingRuns) {
  // One flag drives two checks: passes decides which answer is expected and also whether the
  // effect must be visible afterwards.
  struct Case {
    const char* caller;
    std::string_view command;
    const char* args;
    Effect effect;
    bool passes;
  };
  // The commands refused in the second half all appear in the first half with the same effect
  // check. The passing row proves that the check can see the command's mark, so its absence in the
  // refused row means something.
  const Case cases[] = {
      // The pages' own calls.
      {"pet", "set_pet_bounds", R"({"x":40,"y":50,"w":300,"h":400})", &pet_moved, true},
      {"pet", "update_hit_mask", kPetMask, &mask_stored, true},
      {"chat", "update_hit_mask", kChatMask, &mask_stored, true},
      {"chat", "send_chat_cue", R"({"cue":{"expression":"happy"}})", &cue_sent, true},
      {"chat", "show_settings", R"({"target":"main"})", &settings_told, true},
      {"chat", "miauth_begin", kSession, &sign_in_waiting, true},
      {"settings", "set_auto_start", R"({"enabled":true})", &auto_start_written, true},
      {"settings", "show_records", "{}", &records_told, true},
      {"pet", "show_update", R"({"payload":{"version":"9.0.0"}})", &update_shown, true},
      {"records", "show_chat", "{}", &chat_shown, true},
      {"pet", "load_chat_ahead", "{}", &chat_loaded_ahead, true},
      {"records", "load_chat_ahead", "{}", &chat_loaded_ahead, true},
      {"update", "open_url", R"({"url":"https://example.org"})", &url_opened, true},
      // Calls no page of that window makes.
      {"chat", "set_pet_bounds", R"({"x":40,"y":50,"w":300,"h":400})", &pet_moved, false},
      {"settings", "update_hit_mask", kChatMask, &mask_stored, false},
      {"update", "send_chat_cue", R"({"cue":{"expression":"happy"}})", &cue_sent, false},
      {"pet", "show_settings", R"({"target":"main"})", &settings_told, false},
      {"records", "miauth_begin", kSession, &sign_in_waiting, false},
      {"chat", "set_auto_start", R"({"enabled":true})", &auto_start_written, false},
      {"records", "show_records", "{}", &records_told, false},
      {"chat", "show_update", R"({"payload":{"mandatory":true}})", &update_shown, false},
      {"update", "show_chat", "{}", &chat_shown, false},
      {"chat", "load_chat_ahead", "{}", &chat_loaded_ahead, false},
      {"pet", "open_url", R"({"url":"https://example.org"})", &url_opened, false},
  };
  for (const Case& c : cases) {
    // Declared before the app so that it is destroyed after it; the folder is still there for as
    // long as the app runs. A new pair for each case keeps one command's mark from being taken for
    // another's.
    ConfigDir config;
    CoreApp core;
    // Must come before the command, or set_auto_start would write outside the temporary folder.
    core.backend().headless_system().set_user_config_dir(config.path());
    // Drops what start-up logged, so the event checks see only this case.
    core.backend().clear_logs();
    const std::string answer = describe(core.invoke(c.caller, c.command, c.args));
    const std::string name = std::string(c.caller) + " " + std::string(c.command);
    if (c.passes) {
      // Only the prefix is compared, since the value after it is the command's own.
      EXPECT_TRUE(answer.starts_with("ok ")) << name << ": " << answer;
    } else {
      // Full equality matters here: an error about an argument or a window would mean that the
      // call got past the access check.
      EXPECT_EQ(answer, refusal(c.command, c.caller)) << name;
    }
    // Checked for both outcomes: a passing call must leave its mark, and a refused one must not,
    // whatever its answer said.
    EXPECT_EQ(c.effect({core, config.path()}), c.passes) << name;
    if (c.command == "miauth_begin" && c.passes) {
      EXPECT_EQ(describe(core.invoke(c.caller, "miauth_end", kSession)), "ok null");
      // The callback server reaches the app; it must be gone before the app is.
      EXPECT_TRUE(core.app().state<MiauthSessionSlot>().wait_until_servers_ended(10s));
    }
  }
}

// A command the dispatcher knows but no window may call would be dead for every page.
TEST(CommandAccess, EveryProgramCommandPassesFromSomeWindow) {
  CoreApp core;
  for (std::string_view command : kProgramCommands) {
    // The search stops at the first window that is let in. One app serves the whole loop, so
    // effects of commands that do run pile up, but only the answer's text is judged.
    const bool passes_somewhere = std::ranges::any_of(kWindows, [&](const std::string& window) {
      // Without arguments most commands fail on their first key, after the window was let in.
      return describe(core.invoke(window, command)) != refusal(command, window);
    });
    EXPECT_TRUE(passes_somewhere) << command;
  }
}

TEST(CommandAccess, OnlyExactWindowLabelsAndCommandNamesCount) {
  for (std::string_view command : kProgramCommands) {
    // Near misses of real labels: wrong case, a trailing space, an empty label. They guard against
    // matching by prefix or without regard to case.
    for (std::string_view caller : {"", "Pet", "chat ", "nuvel://app", "stranger"}) {
      EXPECT_FALSE(command_allowed(command, caller)) << command << " from '" << caller << "'";
    }
  }
  // The last name has the framework's form; command_allowed must deny it too, because it speaks
  // only for program commands.
  for (std::string_view command : {"", "Show_chat", "show_chat ", "fw:window:hide"}) {
    for (const std::string& window : kWindows) {
      EXPECT_FALSE(command_allowed(command, window)) << "'" << command << "' from " << window;
    }
  }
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
    // The app is shared by all rows, so without this the count at the end of the loop would
    // include events from earlier rows.
    core.backend().clear_logs();
    nlohmann::json args{{"event", c.event}, {"payload", {{"ok", true}}}};
    // The key is left out for a broadcast instead of being set to null; the command name chosen
    // below changes along with it.
    if (c.target != nullptr) args["target"] = c.target;
    const std::string answer = describe(core.invoke(
        c.sender, c.target != nullptr ? "fw:event:emit_to" : "fw:event:emit", args.dump()));
    // The refusal names the receiver as well, as in "error event tray-action not allowed from
    // window chat to window pet", or "to all windows" for a broadcast.
    std::string where = c.target != nullptr ? std::string("window ") + c.target : "all windows";
    EXPECT_EQ(answer, c.passes ? "ok null"
                               : "error event " + std::string(c.event) +
                                     " not allowed from window " + c.sender + " to " + where)
        << c.sender << " " << c.event;
    // A permitted event must be logged exactly once, so a doubled delivery fails as well as a lost
    // one.
    EXPECT_EQ(core.backend().emitted(c.event).size(), c.passes ? 1u : 0u) << c.event;
  }
}

}  // namespace
}  // namespace nuvel
