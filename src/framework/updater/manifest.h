#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "framework/result.h"
#include "framework/updater/endpoint.h"

namespace nuvel::fw::updater {

// A newer release that the manifest offers for this platform.
struct UpdateOffer {
  std::string version;  // as the manifest writes it
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  std::string url;        // the installer
  std::string signature;  // its minisign signature (file text or Base64 of it)
};

// The release manifest:
//   {"version": "0.3.0", "notes": "...", "pub_date": "2026-01-01T00:00:00Z",
//    "platforms": {"linux-x86_64": {"url": "https://...", "signature": "..."}}}
// or, from an endpoint that already names the platform, "url" and "signature" at the top.
// None when the version is the running one or no entry names this platform; an older version
// is refused.
Result<std::optional<UpdateOffer>> choose_update(const nlohmann::json& manifest,
                                                 const Platform& platform);

}  // namespace nuvel::fw::updater
