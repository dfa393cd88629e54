#pragma once

#include <span>

#include "main/command.h"

namespace nuvel {

// miauth_begin and miauth_end.
std::span<const CommandEntry> miauth_commands();

}  // namespace nuvel
