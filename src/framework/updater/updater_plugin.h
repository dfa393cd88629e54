#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/app.h"
#include "framework/result.h"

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
//     meanwhile "plugin:updater:progress" events {channel, event, data} go to the caller.
// The installer is run only after its minisign signature has been verified with the configured
// public key; without a usable key nothing is installed. Network work runs on a thread of the
// facility's own, never on the main loop.
std::unique_ptr<Plugin> make_updater_plugin(UpdaterOptions options = {});

}  // namespace nuvel::fw
