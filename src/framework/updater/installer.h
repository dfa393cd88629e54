#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "framework/result.h"

namespace nuvel::fw::updater {

// The installer's arguments for an install mode. The run bundle (a makeself archive) reads its
// own options first and hands what follows "--" to the installer's script: "passive" (progress
// shown, no questions) is "-- --passive", "quiet" is "--quiet -- --quiet" (the unpacking silent
// too), "basicUi" takes none. Any other mode is refused.
Result<std::vector<std::string>> install_mode_arguments(std::string_view mode);

// Writes `bytes` as an executable file only this user can reach: a fresh folder (mode 0700)
// under `parent`, the file inside it created anew (mode 0700). Answers the file's path.
Result<std::filesystem::path> write_private_executable(const std::filesystem::path& parent,
                                                       std::span<const std::uint8_t> bytes);

// Starts `program` with `arguments` as its argument vector, without a shell, in a session of its
// own, with standard input from /dev/null and none of this process's other descriptors.
// Answers the child's process id; nobody waits for it.
Result<pid_t> start_program(const std::filesystem::path& program,
                            const std::vector<std::string>& arguments);

}  // namespace nuvel::fw::updater
