/*
 * Polls the tray icon from a detached thread and sends the pet window one event if NoTrayWatch
 * decides that the icon is missing. The thread holds `app` by reference, so the app must outlive
 * the loop.
 */
#include "tray/no_tray_notice.h"

#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <system_error>
#include <thread>

#include "framework/json_text.h"
#include "shared/bridge_names.h"
#include "tray/no_tray_watch.h"

namespace nuvel {

namespace {

constexpr std::chrono::milliseconds kLookPeriod{250};

}  // namespace

void start_no_tray_notice(fw::App& app, fw::Tray tray) {
  try {
    std::thread([&app, tray = std::move(tray)] {
      NoTrayWatch watch([] { return std::chrono::steady_clock::now(); });
      // Ends at the first sighting or after the notice; 5000 ms of patience at 250 ms a look makes
      // about 20 looks.
      while (watch.watching()) {
        std::this_thread::sleep_for(kLookPeriod);
        if (watch.tell_now(tray.shown())) {
          (void)app.emit_to_window(
              "pet", event_names::kTrayAction,
              fw::JsonText::of(nlohmann::json{{"action", kTrayMissingAction}}));
        }
      }
    }).detach();
  } catch (const std::system_error& error) {
    // Without the watch the program runs on; only the hint is lost.
    std::fprintf(stderr, "[tray] cannot watch for a missing tray: %s\n", error.what());
  }
}

}  // namespace nuvel
