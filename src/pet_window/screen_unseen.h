#pragma once

#include <memory>

#include "framework/app.h"
#include "pet_window/hit_test_pace.h"

namespace nuvel {

// Tells the pet page, with "screen-unseen", each time nobody can see the screen any more and each
// time someone can again, so that she draws nothing and keeps to herself meanwhile; and rests the
// hit-test thread (`pace`) for as long. Main thread, once.
void rest_while_unseen(fw::App& app, std::shared_ptr<HitTestPace> pace);

}  // namespace nuvel
