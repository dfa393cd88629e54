/*
 * Turns positions, sizes and monitors into JSON objects, with the monitor built from the other two
 * converters so that nested values carry the same keys as those sent alone.
 */
#include "framework/geometry_json.h"

namespace nuvel::fw {

nlohmann::json position_json(const Position& position) {
  return {{"x", position.x}, {"y", position.y}};
}

nlohmann::json size_json(const Size& size) {
  return {{"width", size.width}, {"height", size.height}};
}

nlohmann::json monitor_json(const Monitor& monitor) {
  return {
      {"name", monitor.name},
      {"position", position_json(monitor.position)},
      {"size", size_json(monitor.size)},
      {"scaleFactor", monitor.scale_factor},
      {"workArea",
       {{"position", position_json(monitor.work_area.position)},
        {"size", size_json(monitor.work_area.size)}}},
  };
}

}  // namespace nuvel::fw
