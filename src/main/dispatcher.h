#pragma once

#include <string_view>

#include "framework/app.h"
#include "shared/command.h"

namespace nuvel {

// The program's own commands, joined from every subsystem's list; none when `name` is not one
// of them (byte for byte, case-sensitive).
const CommandEntry* find_command(std::string_view name);

// Runs a program command and answers it before returning true; false leaves `request`
// unanswered for the framework.
bool dispatch_command(fw::CommandRequest& request);

}  // namespace nuvel
