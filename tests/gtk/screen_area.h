#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

#include <cstdint>

namespace nuvel::testing {

// A rectangle of the root window as the compositor left it, read through MIT-SHM: fast enough to
// catch every frame a window shows. Pixels are 0xRRGGBB; a display whose default visual is not
// 24-bit RGB in that order, or without shared memory, gives an area that is not ready.
class ScreenArea {
 public:
  ScreenArea(Display* display, int x, int y, int width, int height);
  // The whole screen.
  explicit ScreenArea(Display* display);
  ~ScreenArea();
  ScreenArea(const ScreenArea&) = delete;
  ScreenArea& operator=(const ScreenArea&) = delete;

  bool ready() const { return attached_; }
  // Reads the rectangle again; false when the server refused.
  bool take();
  int width() const { return image_->width; }
  int height() const { return image_->height; }
  const std::uint32_t* row(int y) const {
    return reinterpret_cast<const std::uint32_t*>(image_->data + y * image_->bytes_per_line);
  }

 private:
  Display* display_;
  int x_;
  int y_;
  XShmSegmentInfo segment_{};
  XImage* image_ = nullptr;
  bool attached_ = false;
};

}  // namespace nuvel::testing
