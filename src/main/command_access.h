#pragma once

#include <string_view>

#include "framework/access.h"

namespace nuvel {

// Whether the page of window `caller` may call the program command `command`: only the windows
// whose pages use a command may call it, so that a page taken over by a stranger reaches no more
// than its own window needs.
bool command_allowed(std::string_view command, std::string_view caller);

// The events pages send one another, granted to their senders.
void grant_page_events(fw::AccessTable& access);

}  // namespace nuvel
