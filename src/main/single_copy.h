#pragma once

#include <memory>
#include <optional>
#include <string>

#include "framework/app.h"
#include "framework/single_instance.h"
#include "framework/system.h"
#include "main/app_assembly.h"
#include "main/launch_request.h"

namespace nuvel {

// What a start of the program comes to, before anything is shown.
struct Launch {
  // Set: the process ends now with this code (the running copy took the request, or a quit
  // found none running). Messages for the user are already on standard error.
  std::optional<int> exit_code;
  // This process is the profile's one copy; null when the facility could not be set up here,
  // and the program then runs without it.
  std::unique_ptr<fw::RunningInstance> running;
};

// Hands `request` to the copy that runs the profile of `system`, or makes this process that copy.
Launch launch(fw::SystemServices& system, LaunchRequest request);

// `setup`, then the requests of later starts served on `running` (none when null), then the
// start's own `request` carried out.
SetupStep serving_launch_requests(SetupStep setup, LaunchRequest request,
                                  fw::RunningInstance* running);

// Main thread: what a request does in the running copy, as the tray's entries do.
void carry_out(fw::App& app, LaunchRequest request);

// Any thread but the main one: carries out the request `word` on the main thread, and answers the
// reply for its sender once done.
std::string answer_launch_request(fw::App& app, const std::string& word);

}  // namespace nuvel
