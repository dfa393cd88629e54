/*
 * Checks the assembled application through CoreApp: its setup order, shared state, access gates
 * and configuration thread, plus the thread helper and the command table on their own. Commands
 * enter through a window's label and answer either at once or later as a page message, which
 * arrives while the test runs the backend's loop.
 */
#include <gtest/gtest.h>
#include <pthread.h>

#include <nlohmann/json.hpp>
#include <set>
#include <string_view>
#include <thread>

#include "core_app.h"
#include "main/app_config.h"
#include "main/config_thread.h"
#include "main/dispatcher.h"
#include "shared/bridge_names.h"

namespace nuvel {
namespace {

using testing::CoreApp;

// The setup step records what it finds, and the window list is compared in order, not just by
// content.
TEST(AppAssembly, SetupRunsAfterTheWindowsAndTheSharedState) {
  CoreApp core;
  const testing::SetupSeen& seen = core.setup_seen();
  ASSERT_TRUE(seen.ran);
  EXPECT_EQ(seen.windows,
            (std::vector<std::string>{"pet", "chat", "settings", "records", "update"}));
  EXPECT_TRUE(seen.all_states);
}

// Equal addresses show that setup and the app share one map. The command then writes through the
// app and the test reads through setup's pointer.
TEST(AppAssembly, TheSetupsHitMaskMapIsTheOneTheCommandWrites) {
  CoreApp core;
  ASSERT_NE(core.setup_seen().hit_masks, nullptr);
  EXPECT_EQ(core.setup_seen().hit_masks.get(), &core.app().state<HitMaskMap>());

  const fw::HeadlessAnswer answer = core.invoke(
      "pet", "update_hit_mask",
      R"({"cols":2,"rows":1,"data":[0,255],"interacting":false,"winX":0,"winY":0,"winW":10,"winH":10})");
  ASSERT_TRUE(answer.ok) << answer.error;
  auto cols =
      core.setup_seen().hit_masks->read("pet", [](const HitMask& mask) { return mask.cols; });
  EXPECT_EQ(cols, 2u);
}

TEST(AppAssembly, AccessTablesGateTheSecretStore) {
  CoreApp core;
  fw::HeadlessBackend& backend = core.backend();
  // The store answers through the main loop once its worker is done.
  auto call = [&](std::string_view label, std::string_view cmd, std::string_view args) {
    // Counted before the invoke, so that a late answer shows up as growth of the list.
    const std::size_t before = backend.page_messages(label).size();
    // A command that answers at once returns here, without running the loop.
    if (auto answer = backend.invoke(label, cmd, args)) return testing::describe(*answer);
    if (!backend.run_until([&] { return backend.page_messages(label).size() > before; })) {
      return std::string("no answer");
    }
    const auto message = nlohmann::json::parse(backend.page_messages(label).back());
    return message["ok"].get<bool>() ? "ok " + message["value"].dump()
                                     : "error " + message["error"].get<std::string>();
  };
  // The calls build on one another: chat stores the value, settings reads the same one, and
  // records deletes it. Their order matters.
  EXPECT_EQ(call("chat", "plugin:secrets:set", R"({"key":"nuvel_msk_token","value":"t"})"),
            R"(ok {"persistent":false})");
  EXPECT_EQ(call("settings", "plugin:secrets:get", R"({"key":"nuvel_msk_token"})"), R"(ok "t")");
  EXPECT_EQ(call("records", "plugin:secrets:delete", R"({"key":"nuvel_msk_token"})"), "ok null");
  // These two windows have no right to the store, so the request itself must end in an error.
  for (const char* label : {"pet", "update"}) {
    EXPECT_TRUE(
        call(label, "plugin:secrets:get", R"({"key":"nuvel_msk_token"})").starts_with("error "))
        << label;
  }
}

// The callback given to CoreApp builds the context, so it can measure the thread it runs on.
TEST(AppAssembly, ConfigurationIsBuiltOnItsOwnLargeStack) {
  std::thread::id builder_thread;
  std::size_t stack = 0;
  CoreApp core([&] {
    builder_thread = std::this_thread::get_id();
    pthread_attr_t attr;
    // Reads the attributes of the running thread, including its actual stack size. This is a GNU
    // extension, and the attributes must be destroyed afterwards.
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstacksize(&attr, &stack);
    pthread_attr_destroy(&attr);
    return testing::fixture_context();
  });
  EXPECT_NE(builder_thread, std::this_thread::get_id());
  // At least, not exactly, because the system may report more than was asked for.
  EXPECT_GE(stack, kConfigStackBytes);
  EXPECT_EQ(core.app().context().windows.size(), 5u);
}

// The size in the message is in MiB: 2^62 bytes divided by 2^20 gives 2^42, or 4398046511104. The
// system's own wording in the middle varies, so just the frame around it is checked.
TEST(ConfigThread, CreationFailureNamesTheStackAndTheSystemError) {
  bool ran = false;
  // No system grants a stack of half the address space.
  const Status status = run_with_stack(std::size_t{1} << 62, "nuvel-test", [&] { ran = true; });
  ASSERT_FALSE(status.has_value());
  EXPECT_FALSE(ran);
  EXPECT_TRUE(status.error().starts_with("unable to create thread with 4398046511104MiB stack: "))
      << status.error();
  EXPECT_TRUE(status.error().ends_with(")")) << status.error();
  EXPECT_NE(status.error().find(" (os error "), std::string::npos) << status.error();
}

// The callable's return value crosses from the config thread to the caller, wrapped in a result
// that can also carry a failure.
TEST(ConfigThread, HandsTheResultBack) {
  auto built = build_on_config_thread([] { return 7; });
  ASSERT_TRUE(built.has_value());
  EXPECT_EQ(*built, 7);
  EXPECT_EQ(kConfigStackBytes, 8u * 1024 * 1024);
}

TEST(Dispatcher, KnowsExactlyTheProgramsNineteenCommands) {
  const char* names[] = {
      "open_url",        "get_auto_start",         "set_auto_start",  "show_records",
      "show_update",     "current_update_payload", "chat_layout",     "hide_chat",
      "update_hit_mask", "set_pet_bounds",         "set_chat_layout", "sync_chat_anchor",
      "send_chat_cue",   "set_chat_state",         "show_chat",       "miauth_begin",
      "miauth_end",      "show_settings",          "load_chat_ahead"};
  for (const char* name : names) {
    const CommandEntry* entry = find_command(name);
    ASSERT_NE(entry, nullptr) << name;
    EXPECT_EQ(entry->name, name);
  }
  // Comparing whole sets also catches a command that is in the table but missing from this list.
  EXPECT_EQ(std::set<std::string_view>(kProgramCommands.begin(), kProgramCommands.end()),
            std::set<std::string_view>(std::begin(names), std::end(names)));
  // Lookup is exact: a prefix, another case or a trailing space finds nothing.
  for (const char* name : {"", "open", "Show_chat", "show_chat ", "fw:window:hide"}) {
    EXPECT_EQ(find_command(name), nullptr) << name;
  }
}

}  // namespace
}  // namespace nuvel
