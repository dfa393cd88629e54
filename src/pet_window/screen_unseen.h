#pragma once

#include "framework/app.h"

namespace nuvel {

// Tells the pet page, with "screen-unseen", each time nobody can see the screen any more and each
// time someone can again, so that she draws nothing and keeps to herself meanwhile. Main thread,
// once.
void tell_pet_when_unseen(fw::App& app);

}  // namespace nuvel
