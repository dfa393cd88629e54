#include "pet_window/screen_unseen.h"

#include <cstdio>
#include <nlohmann/json.hpp>
#include <utility>

#include "framework/json_text.h"
#include "shared/bridge_names.h"

namespace nuvel {

void rest_while_unseen(fw::App& app, std::shared_ptr<HitTestPace> pace) {
  app.watch_screen([&app, pace = std::move(pace)](bool unseen) {
    pace->set_unseen(unseen);
    // Addressed to the pet window, so that a page still loading hears it once it listens.
    const Status sent = app.emit_to_window("pet", event_names::kScreenUnseen,
                                           fw::JsonText::of(nlohmann::json{{"unseen", unseen}}));
    if (!sent) std::fprintf(stderr, "[pet] screen-unseen event failed: %s\n", sent.error().c_str());
  });
}

}  // namespace nuvel
