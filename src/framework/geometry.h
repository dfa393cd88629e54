#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace nuvel::fw {

// All native geometry is in physical screen pixels.
struct Position {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const Position&) const = default;
};

struct Size {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const Size&) const = default;
};

// The pointer as the window system last saw it. Not seen: the system has lost sight of it (under
// XWayland, over a window of the Wayland compositor's own), and `position` is where it was last.
struct CursorReading {
  Position position;
  bool seen = true;
  bool operator==(const CursorReading&) const = default;
};

struct Rect {
  Position position;
  Size size;
  bool operator==(const Rect&) const = default;
};

struct Monitor {
  std::string name;
  Position position;
  Size size;
  double scale_factor = 1.0;
  Rect work_area;
  bool operator==(const Monitor&) const = default;
};

// Top-down, 4 bytes per pixel, straight alpha.
struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;
};

}  // namespace nuvel::fw
