#pragma once

#include <nlohmann/json.hpp>

#include "framework/geometry.h"

// Geometry as the pages receive it (docs/bridge.md).
namespace nuvel::fw {

nlohmann::json position_json(const Position& position);  // {"x","y"}
nlohmann::json size_json(const Size& size);              // {"width","height"}
// {"name","position","size","scaleFactor","workArea":{"position","size"}}
nlohmann::json monitor_json(const Monitor& monitor);

}  // namespace nuvel::fw
