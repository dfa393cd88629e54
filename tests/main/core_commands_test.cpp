/*
 * Runs the program's own commands through a headless app and checks the answer together with what
 * is left outside: opened addresses, the auto-start file, window operations, emitted events and
 * stored state. Calls go in as JSON text from a named window and come back through describe() as
 * one comparable string. Failures are set up beforehand, either by arming the backend, by
 * preparing the file system or by building the app without one of its windows.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "chat_window/chat_runtime.h"
#include "core_app.h"
#include "main/update_window_state.h"

namespace nuvel {
namespace {

namespace fs = std::filesystem;
using testing::CoreApp;
using testing::describe;

// A fresh $XDG_CONFIG_HOME per test, removed afterwards.
class TempDir {
 public:
  // mkdtemp fills in the X characters in the string's own buffer, which is why the pattern is a
  // modifiable local.
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "nuvel-core-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempDir() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  // Stream-buffer iterators skip no whitespace, so the text can be compared byte for byte; a file
  // that cannot be opened gives an empty string.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The configuration without one window, for the window-missing errors.
ContextBuilder without_window(std::string label) {
  // The label is captured by value because the builder runs later, inside CoreApp's constructor,
  // when this function has already returned.
  return [label] {
    fw::AppContext context = testing::fixture_context();
    std::erase_if(context.windows, [&](const fw::WindowSpec& w) { return w.label == label; });
    return context;
  };
}

TEST(OpenUrl, OpensOnlyWebAddressesUnchanged) {
  CoreApp core;
  for (const char* url : {"https://example.org/a?b=1&c=d e", "http://", "http://example.org"}) {
    EXPECT_EQ(describe(core.invoke("chat", "open_url", nlohmann::json{{"url", url}}.dump())),
              "ok null")
        << url;
  }
  // The prefix is matched from the first character and with its case, so capitals, a leading blank
  // or a single slash are enough for a refusal.
  for (const char* url : {"HTTPS://example.org", "Http://example.org", " https://example.org",
                          "ftp://example.org", "mailto:a@example.org", "file:///etc/passwd",
                          "javascript:alert(1)", "https:/example.org", ""}) {
    EXPECT_EQ(describe(core.invoke("chat", "open_url", nlohmann::json{{"url", url}}.dump())),
              "error only http(s) urls allowed")
        << url;
  }
  // Exactly the three accepted addresses, in call order, which also shows that none of the refused
  // ones reached the opener.
  EXPECT_EQ(core.backend().headless_system().opened_urls(),
            (std::vector<std::string>{"https://example.org/a?b=1&c=d e", "http://",
                                      "http://example.org"}));
}

TEST(OpenUrl, ReportsTheOpenersFailureAndUnreadableArguments) {
  CoreApp core;
  // Armed for a single call, so the argument errors below come from reading the arguments and not
  // from the opener.
  core.backend().headless_system().fail_next_open_url("xdg-open exited with 3");
  EXPECT_EQ(describe(core.invoke("records", "open_url", R"({"url":"https://example.org"})")),
            "error xdg-open exited with 3");
  // A missing key, null, a number and a message that is no object must all give an error that
  // mentions the key.
  for (const char* args : {"{}", R"({"url":null})", R"({"url":5})", "[]"}) {
    const fw::HeadlessAnswer answer = core.invoke("records", "open_url", args);
    EXPECT_FALSE(answer.ok) << args;
    EXPECT_NE(answer.error.find("url"), std::string::npos) << args << ": " << answer.error;
  }
  // The failed attempt is not recorded as opened either.
  EXPECT_TRUE(core.backend().headless_system().opened_urls().empty());
}

// The folder is declared before the app, so it exists first and is removed last. The executable's
// path contains a space on purpose, to show that the written entry quotes it.
class AutoStart : public ::testing::Test {
 protected:
  AutoStart() {
    core_.backend().headless_system().set_user_config_dir(config_.path());
    core_.backend().headless_system().set_executable_path(fs::path("/opt/Nuvel Pet/bin/nuvel-pet"));
  }
  std::string get() { return describe(core_.invoke("settings", "get_auto_start")); }
  std::string set(bool enabled) {
    return describe(core_.invoke("settings", "set_auto_start",
                                 enabled ? R"({"enabled":true})" : R"({"enabled":false})"));
  }
  fs::path entry() const { return config_.path() / "autostart" / "NuvelPet.desktop"; }

  TempDir config_;
  CoreApp core_;
};

TEST_F(AutoStart, EnableWritesTheEntryAndDisableRemovesIt) {
  EXPECT_EQ(get(), "ok false");
  EXPECT_EQ(set(true), "ok null");
  // Enabling twice must succeed, replacing the entry instead of failing because it exists.
  EXPECT_EQ(set(true), "ok null");
  EXPECT_EQ(get(), "ok true");
  EXPECT_EQ(read_file(entry()),
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=Nuvel Pet\n"
            "Exec=\"/opt/Nuvel Pet/bin/nuvel-pet\"\n"
            "Terminal=false\n"
            "X-GNOME-Autostart-enabled=true\n");
  // Owner may read and write, the others only read: mode 0644. The mask drops everything but
  // permission bits before comparing.
  EXPECT_EQ(fs::status(entry()).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                fs::perms::others_read);
  // Nothing but the entry is left in the folder (no temporary file).
  EXPECT_EQ(std::distance(fs::directory_iterator(entry().parent_path()), fs::directory_iterator()),
            1);

  EXPECT_EQ(set(false), "ok null");
  EXPECT_FALSE(fs::exists(entry()));
  EXPECT_EQ(get(), "ok false");
  EXPECT_EQ(set(false), "ok null");  // nothing to remove
}

TEST_F(AutoStart, AnyExistingEntryCountsAsOn) {
  // The stream does not create folders, so the parent has to exist before the old entry can be
  // written.
  fs::create_directories(entry().parent_path());
  std::ofstream(entry()) << "[Desktop Entry]\nExec=/old/place/nuvel-pet\n";
  EXPECT_EQ(get(), "ok true");
  // Being on already does not make this a no-op: the stale path is replaced by the current
  // executable.
  EXPECT_EQ(set(true), "ok null");
  EXPECT_NE(read_file(entry()).find("Exec=\"/opt/Nuvel Pet/bin/nuvel-pet\"\n"), std::string::npos);
}

TEST_F(AutoStart, RemovalThatDidNotTakeIsAFailure) {
  // A non-empty folder in the entry's place cannot be removed.
  fs::create_directories(entry() / "keep");
  const std::string answer = set(false);
  // rfind with start 0 can only match at the beginning, so this is a prefix test; whatever follows
  // the system's text is left open.
  EXPECT_EQ(answer.rfind("error auto-start entry still present after removal: " + entry().string() +
                             ": Directory not empty (os error 39)",
                         0),
            0u)
      << answer;
  // The state is read from what lies at the path, so even a folder there counts as on.
  EXPECT_EQ(get(), "ok true");
}

TEST_F(AutoStart, EnableFailuresCarryTheSystemsText) {
  // The executable's path is unknown, so enabling must stop with that error and leave no entry
  // behind, as the next query confirms.
  core_.backend().headless_system().set_executable_path(
      fail("No such file or directory (os error 2)"));
  EXPECT_EQ(set(true), "error No such file or directory (os error 2)");
  EXPECT_EQ(get(), "ok false");

  // A good path again, so that the next failure can only come from the folder.
  core_.backend().headless_system().set_executable_path(fs::path("/usr/bin/nuvel-pet"));
  std::ofstream(config_.path() / "autostart") << "a file where the folder belongs";
  EXPECT_EQ(set(true), "error Not a directory (os error 20)");

  // The flag must be a real JSON boolean; the string "true" and the number 1 are not converted.
  for (const char* args : {"{}", R"({"enabled":"true"})", R"({"enabled":1})"}) {
    const fw::HeadlessAnswer answer = core_.invoke("settings", "set_auto_start", args);
    EXPECT_FALSE(answer.ok) << args;
    EXPECT_NE(answer.error.find("enabled"), std::string::npos) << answer.error;
  }
}

TEST(ShowRecords, RestoresShowsFocusesAndTellsThePage) {
  CoreApp core;
  // Start minimized, then clear the log, so the operations compared below are only those of the
  // two commands.
  core.backend().set_minimized("records", true);
  core.backend().clear_logs();
  EXPECT_EQ(describe(core.invoke("chat", "show_records")), "ok null");
  EXPECT_EQ(describe(core.invoke("settings", "show_records")), "ok null");
  // The hidden window opens beside the 512 x 768 pet in the corner; once open it stays put.
  EXPECT_EQ(core.backend().operations("records"),
            (std::vector<std::string>{"unminimize", "set_position 528 44", "show", "set_focus",
                                      "unminimize", "show", "set_focus"}));
  const auto state = core.backend().window("records");
  EXPECT_TRUE(state->visible && state->focused && !state->minimized);
  EXPECT_EQ(core.backend().emitted("records-open"),
            (std::vector<fw::HeadlessEvent>{{"records-open", "records", "null"},
                                            {"records-open", "records", "null"}}));
}

TEST(ShowRecords, WindowFailuresAreIgnored) {
  CoreApp core;
  // Two of the steps fail, yet the later focus and the event to the page must still happen and the
  // answer stays ok.
  core.backend().fail_next("records", "unminimize", "gone");
  core.backend().fail_next("records", "show", "gone");
  EXPECT_EQ(describe(core.invoke("chat", "show_records")), "ok null");
  EXPECT_TRUE(core.backend().window("records")->focused);
  EXPECT_EQ(core.backend().emitted("records-open").size(), 1u);
}

TEST(ShowRecords, MissingWindow) {
  CoreApp core(without_window("records"));
  EXPECT_EQ(describe(core.invoke("chat", "show_records")), "error records 窗口未预创建");
  // Without the window the command ends in an error before anything is sent.
  EXPECT_TRUE(core.backend().emitted("records-open").empty());
}

TEST(ShowUpdate, StoresSendsAndAnswersThePayloadWithSortedKeys) {
  CoreApp core;
  // Before any update is shown the stored payload is null, so the page can ask at any time.
  EXPECT_EQ(describe(core.invoke("update", "current_update_payload")), "ok null");
  EXPECT_EQ(
      describe(core.invoke(
          "pet", "show_update",
          R"({"payload":{"latest":"0.3.0","notes":{"z":1,"a":[{"y":2,"b":3}]},"current":"0.2.0"}})")),
      "ok null");
  // Keys are sorted at every depth, here "b" before "y" inside the array's object, and the text is
  // the same in the stored answer and in the event.
  const std::string sorted =
      R"({"current":"0.2.0","latest":"0.3.0","notes":{"a":[{"b":3,"y":2}],"z":1}})";
  EXPECT_EQ(describe(core.invoke("update", "current_update_payload")), "ok " + sorted);
  EXPECT_EQ(core.backend().emitted("update-open"),
            (std::vector<fw::HeadlessEvent>{{"update-open", "update", sorted}}));
  const auto state = core.backend().window("update");
  EXPECT_TRUE(state->visible && state->focused);
}

TEST(ShowUpdate, AcceptsValuesThatAreNotObjects) {
  CoreApp core;
  // Any JSON value is accepted and comes back as the same text; in [3,1,2] the elements keep their
  // order, since only object keys are sorted.
  for (const char* payload : {"42", "[3,1,2]", R"("text")", "null", "true"}) {
    EXPECT_EQ(describe(core.invoke("settings", "show_update",
                                   std::string(R"({"payload":)") + payload + "}")),
              "ok null");
    EXPECT_EQ(describe(core.invoke("update", "current_update_payload")),
              std::string("ok ") + payload);
    // The log is not cleared between rounds, so the last event is the one that belongs to this
    // payload.
    EXPECT_EQ(core.backend().emitted("update-open").back().payload, payload);
  }
}

TEST(ShowUpdate, MissingWindowStillStoresThePayload) {
  CoreApp core(without_window("update"));
  // The caller gets an error, but the payload is kept all the same.
  EXPECT_EQ(describe(core.invoke("pet", "show_update", R"({"payload":{"mandatory":true}})")),
            "error update 窗口未预创建");
  // No page is left to ask for it: the stored payload itself is looked at.
  EXPECT_EQ(core.app().state<UpdateWindowState>().payload(), nlohmann::json({{"mandatory", true}}));
}

TEST(ChatLayout, AnswersTheStoredLayoutZoomFirst) {
  CoreApp core;
  EXPECT_EQ(describe(core.invoke("chat", "chat_layout")), "ok null");
  core.app().state<ChatRuntime>().replace_layout({1.25, 320});
  // The width is a floating-point number, so 320 is written as 320.0.
  EXPECT_EQ(describe(core.invoke("chat", "chat_layout")), R"(ok {"zoom":1.25,"width":320.0})");
}

TEST(HideChat, HidesAndPublishesTheClosedChat) {
  CoreApp core;
  ASSERT_TRUE(core.app().find_window("chat")->show());
  // Both flags are raised first; otherwise the published false values would prove nothing.
  core.app().state<ChatRuntime>().update_flags(true, true);
  core.backend().clear_logs();
  EXPECT_EQ(describe(core.invoke("chat", "hide_chat")), "ok null");
  EXPECT_FALSE(core.backend().window("chat")->visible);
  // The missing target means that the event goes to all windows, so the others learn of the closed
  // chat too.
  EXPECT_EQ(core.backend().emitted("chat-state"),
            (std::vector<fw::HeadlessEvent>{
                {"chat-state", std::nullopt, R"({"busy":false,"open":false,"typing":false})"}}));
  EXPECT_EQ(core.app().state<ChatRuntime>().flags(), ChatFlags{});
}

TEST(HideChat, WithoutAChatWindowStillPublishes) {
  CoreApp core(without_window("chat"));
  // Armed for a window that does not exist, so it has nothing to act on; the state must be
  // published regardless.
  core.backend().fail_next("chat", "hide", "unused");
  EXPECT_EQ(describe(core.invoke("pet", "hide_chat")), "ok null");
  EXPECT_EQ(core.backend().emitted("chat-state").size(), 1u);
}

TEST(Dispatcher, NamesMatchExactly) {
  CoreApp core;
  // Variants in case, blanks and punctuation around a real command, plus a bare word; none may be
  // taken for open_url, although the argument would suit it.
  for (const char* name : {"Open_url", "OPEN_URL", "open_url ", " open_url", "open-url", "hide"}) {
    const fw::HeadlessAnswer answer = core.invoke("chat", name, R"({"url":"https://x.org"})");
    EXPECT_FALSE(answer.ok) << name;
  }
  EXPECT_TRUE(core.backend().headless_system().opened_urls().empty());
}

TEST(Dispatcher, ErrorTextsReachThePageUnchanged) {
  CoreApp core(without_window("records"));
  // The call's direct answer is dropped on purpose: the test reads the raw message delivered to
  // the page, to see that the non-ASCII text survives the JSON round trip.
  const std::vector<std::string> messages = [&] {
    (void)core.invoke("chat", "show_records");
    return core.backend().page_messages("chat");
  }();
  // Must stop the test here, because back() on an empty list is undefined.
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(nlohmann::json::parse(messages.back()).at("error"), "records 窗口未预创建");
}

}  // namespace
}  // namespace nuvel
