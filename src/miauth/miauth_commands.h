#pragma once

#include <span>

#include "shared/command.h"

namespace nuvel {

// miauth_begin and miauth_end.
std::span<const CommandEntry> miauth_commands();

}  // namespace nuvel
