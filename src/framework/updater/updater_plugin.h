#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/app.h"
#include "framework/result.h"
#include "framework/updater/minisign.h"

namespace nuvel::fw {

struct UpdaterOptions {
  using Launcher = std::function<Result<pid_t>(const std::filesystem::path& installer,
                                               const std::vector<std::string>& arguments)>;
  // Starts the verified installer; by default as its own process, without a shell.
  Launcher launch;
  // Once the installer runs, the program ends so that the installer can replace it.
  bool exit_after_install = true;
};

// The update facility "updater", configured from the AppContext's UpdaterSettings:
//   plugin:updater:check -> null, or {"rid", "version", "currentVersion", "date", "body"} for a
//     newer release that the manifest at the endpoint offers for this platform;
//   plugin:updater:download_and_install {rid, channel} -> null once the installer has started;
//     meanwhile "plugin:updater:progress" events {channel, event, data} go to the caller;
//   plugin:updater:installable -> whether this build can install updates at all (it has a
//     usable public key).
// The installer is run only after its minisign signature has been verified with the configured
// public key and its signed trusted comment names the offered version and this build's target;
// without a usable key nothing is installed. Network work runs on a thread of the facility's
// own, never on the main loop.
std::unique_ptr<Plugin> make_updater_plugin(UpdaterOptions options = {});

// The key that verifies installers, or why this build cannot install updates.
Result<updater::MinisignPublicKey> update_key(const UpdaterSettings& settings);

}  // namespace nuvel::fw
