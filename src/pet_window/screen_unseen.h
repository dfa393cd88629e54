#pragma once

#include <atomic>
#include <memory>

#include "framework/app.h"

namespace nuvel {

// Tells the pet page, with "screen-unseen", each time nobody can see the screen any more and each
// time someone can again, so that she draws nothing and keeps to herself meanwhile; `unseen` holds
// the latest word for the hit-test thread. Main thread, once.
void tell_pet_when_unseen(fw::App& app, std::shared_ptr<std::atomic<bool>> unseen);

}  // namespace nuvel
