#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nuvel::fw::updater {

// A semantic version: major.minor.patch, optional pre-release identifiers; build metadata is
// read and ignored, as it carries no precedence.
struct Version {
  unsigned long long major = 0;
  unsigned long long minor = 0;
  unsigned long long patch = 0;
  std::vector<std::string> pre_release;
};

// One leading "v" or "V" is allowed. None for anything else that is not a semantic version.
std::optional<Version> parse_version(std::string_view text);

// Semantic-version precedence: negative when a is older than b, 0 when equal, positive when newer.
int compare_versions(const Version& a, const Version& b);

}  // namespace nuvel::fw::updater
