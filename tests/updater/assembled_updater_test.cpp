/*
 * Takes one update from the manifest to the program's exit against a loopback server. The test
 * writes a shell script to act as the installer, signs it with a test key, serves it beside a
 * manifest, and puts the server's address and the key into the build's configuration. It then
 * calls the updater commands as pages would, first from windows that must be refused and then from
 * the update window. Last it waits for the exit code and for the file the script leaves behind.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "framework/headless/headless_backend.h"
#include "framework/updater/endpoint.h"
#include "loopback_server.h"
#include "main/app_assembly.h"
#include "main/app_config.h"
#include "page_call.h"
#include "temp_folder.h"
#include "test_signer.h"

namespace nuvel {
namespace {

// A file that can't be opened reads as an empty string.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The program as assembled, with the build's access tables: the update page checks, the
// verified installer really starts with the install mode's argument, and the program ends.
TEST(AssembledUpdater, TheUpdateWindowInstallsAVerifiedReleaseAndTheProgramEnds) {
  testing::TempFolder temp;
  const std::filesystem::path arguments_file = temp.path() / "installer-arguments";
  // Puts its arguments on separate lines in a .part file and renames that at the end, so the wait
  // below, which looks for the final name, can't catch a half-written list.
  const std::string installer = "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + arguments_file.string() +
                                ".part'\nmv '" + arguments_file.string() + ".part' '" +
                                arguments_file.string() + "'\n";
  const testing::TestKey key = testing::make_test_key(4);

  testing::LoopbackServer server;
  server.set_body("/installer.run", installer);
  // The manifest's key has to fit the machine running the test, so the architecture comes from the
  // updater itself.
  const std::string platform = "linux-" + fw::updater::this_platform("0.2.0").arch;
  server.set_body(
      "/manifest.json",
      nlohmann::json{{"version", "0.3.0"},
                     {"platforms",
                      {{platform,
                        {{"url", server.url("/installer.run")},
                         {"signature", testing::base64(testing::signature_file(
                                           key, installer,
                                           {.trusted_comment = "version:0.3.0 target:" + platform +
                                                               " file:installer.run"}))}}}}}}
          .dump());

  // The build's configuration, with the release server and key of this test.
  fw::AppContext context{.product = product_info(),
                         .windows = configured_windows(),
                         .access = configured_access(),
                         .updater = updater_settings()};
  context.updater.endpoints = {server.url("/manifest.json")};
  context.updater.public_key = testing::public_key_setting(key);
  auto owned_backend = std::make_unique<fw::HeadlessBackend>();
  // Taken before the pointer is moved away below; it stays usable only as long as the assembled
  // app keeps the backend alive.
  fw::HeadlessBackend& backend = *owned_backend;
  // Places the installer's folder under the test's own, which the path check at the end relies on.
  backend.headless_system().set_runtime_dir(temp.path());
  auto app = assemble_app(
      std::move(owned_backend), [&] { return context; },
      [](fw::App&, std::shared_ptr<HitMaskMap>) { return Status{}; });
  ASSERT_TRUE(app.has_value()) << app.error();
  ASSERT_TRUE(fw::run_app(**app).has_value());

  auto call = [&](std::string_view label, std::string_view cmd, std::string_view args = "{}") {
    return testing::call_and_wait(backend, label, cmd, args);
  };

  for (const char* label : {"pet", "chat", "settings", "records"}) {
    EXPECT_EQ(call(label, "plugin:updater:check", "{}"),
              "error plugin:updater:check not allowed for window " + std::string(label));
  }
  // The rid of 1 in this answer is the handle that the install call passes back.
  EXPECT_EQ(call("update", "plugin:updater:check", "{}"),
            R"(ok {"body":null,"currentVersion":"0.2.0","date":null,"rid":1,"version":"0.3.0"})");
  EXPECT_EQ(call("update", "plugin:updater:download_and_install", R"({"rid":1,"channel":1})"),
            "ok null");
  EXPECT_TRUE(backend.run_until([&] { return backend.exit_code().has_value(); }));
  EXPECT_EQ(backend.exit_code(), 0);

  // The installer runs on its own; it renames its report into place when done.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Gives up after 20 s; the file then reads as empty and the checks below fail.
  while (!std::filesystem::exists(arguments_file) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // The bundle's own option first: it unpacks into the installer's private folder.
  const std::string arguments = read_file(arguments_file);
  // The folder's name varies after "update-", so only the two ends of the text are compared.
  EXPECT_TRUE(arguments.starts_with("--target\n" + (temp.path() / "update-").string()))
      << arguments;
  EXPECT_TRUE(arguments.ends_with("/unpacked\n--\n--passive\n")) << arguments;
}

}  // namespace
}  // namespace nuvel
