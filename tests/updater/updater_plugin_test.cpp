#include "framework/updater/updater_plugin.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>

#include "framework/headless/headless_app.h"
#include "framework/updater/endpoint.h"
#include "heap_counter.h"
#include "loopback_server.h"
#include "page_call.h"
#include "temp_folder.h"
#include "test_signer.h"

namespace nuvel::fw {
namespace {

using nuvel::testing::LoopbackServer;
using nuvel::testing::TempFolder;

struct Launch {
  std::filesystem::path installer;
  std::vector<std::string> arguments;
  std::string content;  // read at launch time
};

// Gives the same bytes at each call, which the harness relies on: the served installer and the
// signed one come from separate calls. It stops at the first whole line that reaches 204800 bytes.
std::string installer_bytes() {
  std::string text = "#!/bin/sh\n# nuvel-pet 0.3.0 installer\n";
  for (int i = 0; text.size() < 200 * 1024; ++i) text += "payload line " + std::to_string(i) + "\n";
  return text;
}

// Made from seed 9, the same seed the harness signs with by default; changing one without the
// other makes good releases fail.
const std::string kGoodKey = nuvel::testing::public_key_setting(nuvel::testing::make_test_key(9));

// The update window's page, the facility on the headless backend, and a loopback release server
// that offers version 0.3.0 with a correctly signed installer.
class Harness {
 public:
  // The path is what the endpoint template in start() expands to for this machine, so the two must
  // change together. Only the processor architecture is looked up; linux, 0.2.0 and run are
  // written out. The app is not started here, which leaves tests room to prepare the server or the
  // runtime folder.
  Harness() {
    manifest_path = "/np/linux/" + updater::this_platform("0.2.0").arch + "/0.2.0/run";
    server.set_body("/installer", installer);
    serve_manifest("0.3.0", signature_of_with(9));
  }

  // The release's signed claims as the release tooling writes them, after minisign's own field.
  static std::string claim(const std::string& version, const std::string& target = "") {
    // An empty target means the machine the test runs on, which keeps the good case valid on any
    // architecture.
    return "timestamp:1767225600\tversion:" + version + " target:" +
           (target.empty() ? "linux-" + updater::this_platform("0.2.0").arch : target) +
           " file:nuvel-pet-" + version + ".run";
  }

  // The installer's signature by the key of test seed `seed` (9 is the configured one).
  static std::string signature_of_with(std::uint8_t seed,
                                       nuvel::testing::SignOptions options = {
                                           .trusted_comment = Harness::claim("0.3.0")}) {
    // Base64 is applied to the whole signature file, whose own lines are Base64 already; the
    // manifest carries this outer form.
    return nuvel::testing::base64(nuvel::testing::signature_file(
        nuvel::testing::make_test_key(seed), installer_bytes(), options));
  }
  // A correct signature by the configured key over a comment of the test's choice, for releases
  // that are genuine but claim the wrong thing.
  static std::string signature_claiming(const std::string& comment) {
    return signature_of_with(9, {.trusted_comment = comment});
  }

  // Replaces the manifest served so far, so it can also be called between start() and a check.
  void serve_manifest(const std::string& version, const std::string& signature) {
    server.set_body(manifest_path, manifest_text(version, signature), "application/json");
  }
  std::string manifest_text(const std::string& version, const std::string& signature) {
    nlohmann::json manifest{{"version", version},
                            {"notes", "## 新功能\n- 更快"},
                            {"pub_date", "2026-12-01T00:00:00Z"},
                            {"platforms",
                             {{"linux-" + updater::this_platform("0.2.0").arch,
                               {{"url", server.url("/installer")}, {"signature", signature}}}}}};
    return manifest.dump();
  }

  // An empty endpoint list selects the harness's own manifest address. A failed assertion in here
  // leaves only this function, not the test that called it.
  void start(std::string public_key = kGoodKey, std::vector<std::string> endpoints = {}) {
    if (endpoints.empty()) {
      endpoints = {server.url("/np/{{target}}/{{arch}}/{{current_version}}/{{bundle_type}}")};
    }
    UpdaterOptions options;
    // Stands in for starting a process. The attempt is recorded before launch_error is looked at,
    // so a refused launch also appears in launches. The process id is made up.
    options.launch = [this](const std::filesystem::path& installer,
                            const std::vector<std::string>& arguments) -> Result<pid_t> {
      std::ifstream in(installer, std::ios::binary);
      std::stringstream content;
      content << in.rdbuf();
      launches.push_back({installer, arguments, content.str()});
      if (launch_error) return fail(*launch_error);
      return pid_t{4242};
    };
    app.builder().register_plugin(make_updater_plugin(std::move(options)));
    // The grants go to the update window alone, so other windows can be used to show refusals.
    // "install" is granted although the plugin has no such command, so that calling it gets past
    // the access check and reports an unknown command.
    for (const char* capability :
         {"plugin:updater:check", "plugin:updater:download", "plugin:updater:install",
          "plugin:updater:download_and_install", "plugin:updater:installable"}) {
      app.context().access.grant("update", capability);
    }
    app.context().updater = {.endpoints = std::move(endpoints),
                             .public_key = std::move(public_key),
                             .windows_install_mode = "passive"};
    // Has to be set before the app starts, because the start already clears old installer folders
    // out of the runtime folder.
    backend().headless_system().set_runtime_dir(runtime.path());
    Status started = app.start();
    ASSERT_TRUE(started.has_value()) << started.error();
  }

  std::string call(std::string_view label, std::string_view cmd, std::string_view args = "{}") {
    return nuvel::testing::call_and_wait(app.backend(), label, cmd, args);
  }

  // The progress events the update page received, as "Started <length>", "Progress <n>",
  // "Finished", each checked to carry `channel`.
  std::vector<std::string> progress(std::uint64_t channel) {
    // Events of other kinds are skipped, but a progress event with the wrong channel fails the
    // test. A "Started" without a length would be listed as "Started null".
    std::vector<std::string> seen;
    for (const HeadlessEvent& event : backend().received_events("update")) {
      if (event.event != "plugin:updater:progress") continue;
      EXPECT_EQ(event.target, "update");
      nlohmann::json payload = nlohmann::json::parse(event.payload);
      EXPECT_EQ(payload["channel"], channel);
      std::string name = payload["event"];
      if (name == "Started") {
        seen.push_back(name + " " +
                       payload["data"].value("contentLength", nlohmann::json()).dump());
      } else if (name == "Progress") {
        seen.push_back(name + " " + payload["data"]["chunkLength"].dump());
      } else {
        EXPECT_FALSE(payload.contains("data"));
        seen.push_back(name);
      }
    }
    return seen;
  }

  bool runtime_folder_empty() const { return std::filesystem::is_empty(runtime.path()); }
  HeadlessBackend& backend() { return app.backend(); }

  // Member order matters. The installer text comes before the server because the constructor
  // serves it. The app comes last and is therefore destroyed first, while the server, the runtime
  // folder and the members used by the launcher lambda still exist.
  const std::string installer = installer_bytes();
  std::string manifest_path;
  LoopbackServer server;
  TempFolder runtime;
  std::vector<Launch> launches;
  std::optional<std::string> launch_error;  // the stand-in's answer instead of a process id
  HeadlessApp app;
};

TEST(UpdaterPlugin, OffersTheNewerReleaseAndStartsItsVerifiedInstaller) {
  Harness h;
  // The complete good path: check, download, verify, launch, exit. The other tests each leave this
  // path at one point.
  h.start();
  EXPECT_EQ(h.call("update", "plugin:updater:check"),
            R"(ok {"body":"## 新功能\n- 更快","currentVersion":"0.2.0",)"
            R"("date":"2026-12-01T00:00:00Z","rid":1,"version":"0.3.0"})");
  EXPECT_EQ(h.call("update", "plugin:updater:download_and_install", R"({"rid":1,"channel":7})"),
            "ok null");

  std::vector<std::string> events = h.progress(7);
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events.front(), "Started " + std::to_string(h.installer.size()));
  EXPECT_EQ(events.back(), "Finished");
  std::size_t received = 0;
  // Skips the first and last event, "Started" and "Finished". "Progress " is 9 characters long, so
  // substr(9) is the number, and the chunk lengths must add up to the whole installer.
  for (std::size_t i = 1; i + 1 < events.size(); ++i) {
    ASSERT_TRUE(events[i].starts_with("Progress ")) << events[i];
    received += std::stoul(events[i].substr(9));
  }
  EXPECT_EQ(received, h.installer.size());
  // Every event reached the page before the answer.
  EXPECT_EQ(nlohmann::json::parse(h.backend().page_messages("update").back())["kind"], "answer");

  ASSERT_EQ(h.launches.size(), 1u);
  // The bundle unpacks into the installer's own private folder, never a name under /tmp.
  const std::filesystem::path folder = h.launches[0].installer.parent_path();
  // The unpack target lies inside the folder holding the installer, and that folder sits directly
  // in the runtime folder, as the next check shows.
  EXPECT_EQ(
      h.launches[0].arguments,
      (std::vector<std::string>{"--target", (folder / "unpacked").string(), "--", "--passive"}));
  EXPECT_EQ(folder.parent_path(), h.runtime.path());
  EXPECT_EQ(h.launches[0].content, h.installer);
  EXPECT_TRUE(std::filesystem::exists(h.launches[0].installer)) << "the installer runs from it";
  // The installer replaces the program, so the program ends.
  EXPECT_TRUE(h.backend().run_until([&] { return h.backend().exit_code().has_value(); }));
  EXPECT_EQ(h.backend().exit_code(), 0);
  // A handle serves one install.
  EXPECT_EQ(h.call("update", "plugin:updater:download_and_install", R"({"rid":1,"channel":8})"),
            "error no update with rid 1");
}

TEST(UpdaterPlugin, AnOlderReleaseIsRefusedAtTheCheck) {
  Harness h;
  h.start();
  // Signed correctly for 0.1.0, so the refusal is due to the version and not to the signature. As
  // the check fails, no handle is created and rid 1 stays unknown.
  h.serve_manifest("0.1.0", Harness::signature_claiming(Harness::claim("0.1.0")));
  EXPECT_EQ(h.call("update", "plugin:updater:check"),
            "error update check failed: offered version 0.1.0 is older than the running version "
            "0.2.0");
  EXPECT_EQ(h.call("update", "plugin:updater:download_and_install", R"({"rid":1,"channel":1})"),
            "error no update with rid 1");
}

TEST(UpdaterPlugin, NothingNewerOrNothingToOfferAnswersNull) {
  Harness h;
  h.start();
  // The signature text is unusable, yet the answer is null: with the running version on offer, the
  // signature plays no part.
  h.serve_manifest("0.2.0", "unused");
  EXPECT_EQ(h.call("update", "plugin:updater:check"), "ok null");
  // A 204 has no body to parse, and it must count as "no update" and not as a broken manifest.
  h.server.set_raw(h.manifest_path, "HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(h.call("update", "plugin:updater:check"), "ok null");
}

// A manifest nested a hundred thousand deep would end the program where a value is copied or
// written out; it is refused as it is read.
TEST(UpdaterPlugin, AManifestNestedTooDeepIsRefused) {
  Harness h;
  h.start();
  const std::string manifest = h.manifest_text("0.3.0", Harness::signature_of_with(9));
  const std::string deep = std::string(100'000, '[') + std::string(100'000, ']');
  // Cuts the closing brace off a valid manifest and adds one more field before closing it again.
  // Everything else in it is acceptable, so the nesting is the only reason to refuse it.
  h.server.set_body(h.manifest_path,
                    manifest.substr(0, manifest.size() - 1) + R"(,"extra":)" + deep + "}",
                    "application/json");
  EXPECT_EQ(h.call("update", "plugin:updater:check"),
            "error update check failed: update manifest is nested deeper than 512 levels");
}

TEST(UpdaterPlugin, CheckTriesTheEndpointsInOrderAndNamesTheLastFailure) {
  Harness h;
  // The first endpoint fails by status and the second by content; both must lead on to the third,
  // which holds the good manifest.
  h.server.set_raw("/broken",
                   "HTTP/1.1 500 Oops\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  h.server.set_body("/not-json", "<html>", "text/html");
  h.start(kGoodKey, {h.server.url("/broken"), h.server.url("/not-json"),
                     h.server.url("/np/{{target}}/{{arch}}/{{current_version}}/{{bundle_type}}")});
  EXPECT_TRUE(h.call("update", "plugin:updater:check").starts_with(R"(ok {"body")"));

  Harness failing;
  // "/missing" was never set, so the server answers 404. That is the error reported, not the
  // earlier parse failure, and the log shows that each endpoint was asked once.
  failing.start(kGoodKey, {failing.server.url("/not-json"), failing.server.url("/missing")});
  EXPECT_EQ(failing.call("update", "plugin:updater:check"), "error update check failed: HTTP 404");
  EXPECT_EQ(failing.server.requested_paths(), (std::vector<std::string>{"/not-json", "/missing"}));
}

TEST(UpdaterPlugin, FailedInstallsStartNothingAndLeaveNothingBehind) {
  struct Case {
    const char* name;
    std::function<void(Harness&)> prepare;
    std::string error_start;
    bool downloaded;            // the whole file arrived, so "Finished" was sent
    // Defaults to the field above it, since a file that arrived whole must have begun. Only a body
    // that starts and then breaks off, as in the last row, sets the two apart.
    bool started = downloaded;  // the body began, so "Started" was sent
  };
  // The two flags show when a fault is noticed. A tampered installer can be recognised only once
  // it is complete, so its row has downloaded set. Faults in the signature or its claims must show
  // before the body starts, so those rows expect no progress event at all.
  const Case cases[] = {
      {"tampered installer",
       [](Harness& h) { h.server.set_body("/installer", h.installer + "echo appended\n"); },
       "error installer signature does not match the downloaded file", true},
      {"signed by another key",
       [](Harness& h) { h.serve_manifest("0.3.0", Harness::signature_of_with(5)); },
       "error installer signature was made with key ", false},
      {"unreadable signature", [](Harness& h) { h.serve_manifest("0.3.0", "c2lnbmF0dXJl"); },
       "error installer signature is not a minisign signature file", false},
      // A properly signed older installer offered under a newer version, and its relatives:
      // refused from the signature alone, before the download.
      {"signed as another version",
       [](Harness& h) {
         h.serve_manifest("0.3.0", Harness::signature_claiming(Harness::claim("0.1.0")));
       },
       "error signed release is version 0.1.0, not the offered 0.3.0", false},
      {"signed without a version",
       [](Harness& h) {
         // The newer version in the manifest makes the check offer it; the signed comment, which
         // names only a file, then has nothing to confirm that version.
         h.serve_manifest("9.9.9", Harness::signature_claiming("file:nuvel-0.1.0.run"));
       },
       "error signed release names no version", false},
      {"signed for another target",
       [](Harness& h) {
         h.serve_manifest("0.3.0",
                          Harness::signature_claiming(Harness::claim("0.3.0", "windows-x86_64")));
       },
       "error signed release is for windows-x86_64, not for linux-", false},
      {"signed without a target",
       [](Harness& h) {
         h.serve_manifest("0.3.0", Harness::signature_claiming("version:0.3.0 file:x.run"));
       },
       "error signed release names no target", false},
      {"version named twice",
       [](Harness& h) {
         h.serve_manifest("0.3.0",
                          Harness::signature_claiming(Harness::claim("0.3.0") + " version:0.1.0"));
       },
       "error signed release names its version twice", false},
      {"claim edited after signing",
       [](Harness& h) {
         // The written claim fits the offer and would pass the claim check. The signature covers
         // the claim for 0.1.0, so only verifying the comment's signature, before the download,
         // exposes the edit.
         h.serve_manifest(
             "0.3.0", Harness::signature_of_with(9, {.trusted_comment = Harness::claim("0.3.0"),
                                                     .signed_comment = Harness::claim("0.1.0")}));
       },
       "error installer signature of the trusted comment does not match", false},
      // An announced length over the cap ends the request at its headers: the server below
      // never sends the body, so reading it would wait for the stall limit.
      {"announced size over the cap",
       [](Harness& h) {
         // One byte over the limit: 268435456 is 256 MiB, and the header announces 268435457.
         h.server.set_stalled("/installer",
                              "HTTP/1.1 200 OK\r\nContent-Length: 268435457\r\n\r\nab");
       },
       "error download failed: response is longer than 268435456 bytes", false},
      {"installer missing",
       [](Harness& h) {
         h.server.set_raw(
             "/installer",
             "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
       },
       "error download failed: HTTP 404", false},
      {"body cut short",
       [](Harness& h) {
         // Announces 999999 bytes, sends two and closes. "Started" has gone out by then, but
         // "Finished" must not follow.
         h.server.set_raw(
             "/installer",
             "HTTP/1.1 200 OK\r\nContent-Length: 999999\r\nConnection: close\r\n\r\nab");
       },
       "error download failed: request failed: ", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new harness for each row, so launches, events, files and handle numbers start afresh.
    Harness h;
    c.prepare(h);
    h.start();
    // The check succeeds in each row: it does not judge the signature or fetch the installer, so
    // these faults surface at the install step.
    ASSERT_TRUE(h.call("update", "plugin:updater:check").starts_with("ok {"));
    std::string answer =
        h.call("update", "plugin:updater:download_and_install", R"({"rid":1,"channel":3})");
    EXPECT_TRUE(answer.starts_with(c.error_start)) << answer;
    std::vector<std::string> events = h.progress(3);
    EXPECT_EQ(!events.empty() && events.back() == "Finished", c.downloaded);
    EXPECT_EQ(!events.empty(), c.started);
    // Whatever the fault, nothing was launched, no file or folder remains, and the program has not
    // asked to exit.
    EXPECT_TRUE(h.launches.empty());
    EXPECT_TRUE(h.runtime_folder_empty());
    EXPECT_EQ(h.backend().exit_code(), std::nullopt);
  }
}

// An endless chunked body is written to the file as it comes, so the program holds next to
// nothing of it, and the size cap still ends it.
TEST(UpdaterPlugin, AnEndlessDownloadStopsAtTheCapWithoutBeingHeldInMemory) {
  Harness h;
  h.server.set_endless("/installer");
  h.start();
  ASSERT_TRUE(h.call("update", "plugin:updater:check").starts_with("ok {"));
  // The peak is reset just before the baseline is taken, so the signing and the setup above do not
  // count towards the download.
  nuvel::testing::reset_heap_peak();
  const std::size_t before = nuvel::testing::heap_bytes_in_use();
  EXPECT_EQ(h.call("update", "plugin:updater:download_and_install", R"({"rid":1,"channel":3})"),
            "error download failed: response is longer than 268435456 bytes");
  // Read before progress() is called, since parsing the many events allocates memory of its own.
  const std::size_t held = nuvel::testing::heap_peak_bytes() - before;
  std::size_t received = 0;
  for (const std::string& event : h.progress(3)) {
    if (event.starts_with("Progress ")) received += std::stoul(event.substr(9));
  }
  std::printf("held at most %.1f MiB while %.1f MiB arrived\n", held / 1048576.0,
              received / 1048576.0);
  // At least 255 MiB must have been reported, just under the 256 MiB cap, which proves that the
  // cap ended the download and not an earlier error. The program may hold less than 16 MiB of it
  // at its peak.
  EXPECT_GE(received, std::size_t{255} << 20);
  EXPECT_LT(held, std::size_t{16} << 20);
  EXPECT_TRUE(h.launches.empty());
  EXPECT_TRUE(h.runtime_folder_empty());
}

TEST(UpdaterPlugin, AnInstallerThatCannotStartIsRemoved) {
  Harness h;
  // The installer is downloaded and verified as usual; only the launch fails, and the page must
  // get this text unchanged.
  h.launch_error = "cannot start the installer: Permission denied (os error 13)";
  h.start();
  ASSERT_TRUE(h.call("update", "plugin:updater:check").starts_with("ok {"));
  EXPECT_EQ(h.call("update", "plugin:updater:download_and_install", R"({"rid":1,"channel":3})"),
            "error " + *h.launch_error);
  // The launcher was reached once, so the empty folder checked next is the result of a clean-up
  // and not of a download that never happened.
  EXPECT_EQ(h.launches.size(), 1u);
  EXPECT_TRUE(h.runtime_folder_empty());
}

// The installer of the last update has run by the time the program starts again.
TEST(UpdaterPlugin, EarlierInstallersAreRemovedAtStart) {
  Harness h;
  // Two leftover folders, each with an installer and a subfolder, show that removal works on whole
  // trees and does not depend on the length of the name's ending.
  for (const char* name : {"update-a1B2c3", "update-x"}) {
    std::filesystem::create_directories(h.runtime.path() / name / "unpacked");
    std::ofstream(h.runtime.path() / name / "installer.run") << "old";
  }
  // A file of another kind in the same folder, which the clean-up must leave alone.
  std::ofstream(h.runtime.path() / "tray.png") << "icon";
  h.start();
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(h.runtime.path())) {
    left.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(left, std::vector<std::string>{"tray.png"});
}

TEST(UpdaterPlugin, WithoutAUsableKeyNothingIsDownloaded) {
  struct Case {
    std::string key;
    std::string error;
  };
  // A missing key and an unusable key give different errors, but both must block the install.
  const Case cases[] = {
      {"", "error no update public key is configured, so updates cannot be installed"},
      {"bm90IGEga2V5",
       "error the update public key is unusable (the public key holds no Ed25519 minisign key), "
       "so updates cannot be installed"},
  };
  for (const Case& c : cases) {
    Harness h;
    h.start(c.key);
    EXPECT_EQ(h.call("update", "plugin:updater:installable"), "ok false");
    // Checking still works without a key, so the user can learn of a release that cannot be
    // installed from here.
    ASSERT_TRUE(h.call("update", "plugin:updater:check").starts_with("ok {"));
    EXPECT_EQ(h.call("update", "plugin:updater:download_and_install", R"({"rid":1,"channel":1})"),
              c.error);
    // The manifest is the only thing requested: the key is judged before the installer is fetched.
    EXPECT_EQ(h.server.requested_paths(), std::vector<std::string>{h.manifest_path});
  }
}

// Access is decided per window and command, before the command runs. The refusals must also be
// free of side effects, which the request log at the end confirms.
TEST(UpdaterPlugin, OnlyTheUpdateWindowAndWellFormedRequests) {
  Harness h;
  h.start();
  EXPECT_EQ(h.call("update", "plugin:updater:installable"), "ok true");
  EXPECT_EQ(h.call("pet", "plugin:updater:check"),
            "error plugin:updater:check not allowed for window pet");
  EXPECT_EQ(h.call("settings", "plugin:updater:download_and_install", R"({"rid":1,"channel":1})"),
            "error plugin:updater:download_and_install not allowed for window settings");
  EXPECT_EQ(h.call("update", "plugin:updater:install"),
            "error unknown command: plugin:updater:install");
  ASSERT_TRUE(h.call("update", "plugin:updater:check").starts_with("ok {"));
  // In turn: no rid, no channel, a channel of zero, a rid given as text, and a rid that is not a
  // whole number.
  for (const char* args : {R"({"channel":1})", R"({"rid":1})", R"({"rid":1,"channel":0})",
                           R"({"rid":"1","channel":1})", R"({"rid":1.5,"channel":1})"}) {
    EXPECT_TRUE(h.call("update", "plugin:updater:download_and_install", args)
                    .starts_with("error invalid args `"))
        << args;
  }
  EXPECT_EQ(h.call("update", "plugin:updater:download_and_install", R"({"rid":2,"channel":1})"),
            "error no update with rid 2");
  // The malformed requests did not use the handle up.
  EXPECT_EQ(h.call("update", "plugin:updater:download_and_install", R"({"rid":1,"channel":1})"),
            "ok null");
  // One manifest and one installer request in all, so neither the refused windows nor the
  // malformed or unknown handles reached the network.
  EXPECT_EQ(h.server.requested_paths(), (std::vector<std::string>{h.manifest_path, "/installer"}));
}

}  // namespace
}  // namespace nuvel::fw
