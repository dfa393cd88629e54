#include "pet_window/screen_unseen.h"

#include <cstdio>
#include <nlohmann/json.hpp>

#include "framework/json_text.h"
#include "shared/bridge_names.h"

namespace nuvel {

void tell_pet_when_unseen(fw::App& app) {
  app.watch_screen([&app](bool unseen) {
    // Addressed to the pet window, so that a page still loading hears it once it listens.
    const Status sent = app.emit_to_window("pet", event_names::kScreenUnseen,
                                           fw::JsonText::of(nlohmann::json{{"unseen", unseen}}));
    if (!sent) std::fprintf(stderr, "[pet] screen-unseen event failed: %s\n", sent.error().c_str());
  });
}

}  // namespace nuvel
