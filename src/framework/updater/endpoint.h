#pragma once

#include <string>
#include <string_view>

#include "framework/result.h"

namespace nuvel::fw::updater {

// What this build asks the release server for.
struct Platform {
  std::string target;       // operating system, "linux"
  std::string arch;         // processor architecture, "x86_64"
  std::string bundle_type;  // kind of installer, "run"
  std::string current_version;
};

// The platform this program was compiled for.
Platform this_platform(std::string current_version);

// Fills {{target}}, {{arch}}, {{current_version}} and {{bundle_type}} (values percent-encoded);
// any other placeholder is an error.
Result<std::string> fill_endpoint(std::string_view endpoint_template, const Platform& platform);

// Updates travel over https; plain http only to a loopback address (a local test server).
Status check_update_url(const std::string& url);
bool is_loopback_http(const std::string& url);

}  // namespace nuvel::fw::updater
