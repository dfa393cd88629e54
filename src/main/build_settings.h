#pragma once

#include <string_view>

// The build settings that reach the executable (root CMakeLists.txt). They are defined in a
// source generated for each executable, so one build tree can make programs with other
// settings (another version, a test update server) from the same objects.
namespace nuvel::build_settings {

extern const std::string_view product_name;
extern const std::string_view version;
extern const std::string_view identifier;
extern const std::string_view update_endpoint;
extern const std::string_view update_public_key;
extern const std::string_view update_install_mode;

}  // namespace nuvel::build_settings
