#pragma once

#include <string>
#include <string_view>

#include "framework/result.h"

namespace nuvel::fw::updater {

// What a release's signed trusted comment says about the installer it signs:
//   "version:<X.Y.Z> target:<os>-<arch> file:<installer file name>"
// blank-separated key:value fields in any order; version and target are required, file is
// informational, any other field (minisign's own timestamp) is ignored.
struct ReleaseClaim {
  std::string version;
  std::string target;
  std::string file;
};

Result<ReleaseClaim> parse_release_claim(std::string_view trusted_comment);

// The signed claim must name exactly the version the manifest offers and this build's target;
// otherwise a properly signed older installer could be offered under a newer version.
Status check_release_claim(std::string_view trusted_comment, std::string_view offered_version,
                           std::string_view target);

}  // namespace nuvel::fw::updater
