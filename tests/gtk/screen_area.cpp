/*
 * Has the X server copy screen pixels into memory shared with this process. The constructor gives
 * up at a failed step and leaves attached_ false, which makes take() return false without touching
 * the image.
 */
#include "screen_area.h"

#include <X11/Xutil.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstddef>

namespace nuvel::testing {

ScreenArea::ScreenArea(Display* display)
    : ScreenArea(display, 0, 0, DisplayWidth(display, DefaultScreen(display)),
                 DisplayHeight(display, DefaultScreen(display))) {}

ScreenArea::ScreenArea(Display* display, int x, int y, int width, int height)
    : display_(display), x_(x), y_(y) {
  if (!XShmQueryExtension(display)) return;
  int screen = DefaultScreen(display);
  Visual* visual = DefaultVisual(display, screen);
  // row() hands out the pixels as they lie in memory, so only this channel order gives 0xRRGGBB.
  if (visual->red_mask != 0xff0000 || visual->green_mask != 0xff00 || visual->blue_mask != 0xff) {
    return;
  }
  image_ = XShmCreateImage(display, visual, DefaultDepth(display, screen), ZPixmap, nullptr,
                           &segment_, width, height);
  if (image_ == nullptr) return;
  // Sized by bytes_per_line, as rows may be padded beyond their width.
  segment_.shmid =
      shmget(IPC_PRIVATE, static_cast<std::size_t>(image_->bytes_per_line) * image_->height,
             IPC_CREAT | 0600);
  if (segment_.shmid < 0) return;
  segment_.shmaddr = image_->data = static_cast<char*>(shmat(segment_.shmid, nullptr, 0));
  segment_.readOnly = False;
  attached_ = XShmAttach(display, &segment_) != 0;
  // Marked for removal now, so that it goes with the last detach however the program ends.
  shmctl(segment_.shmid, IPC_RMID, nullptr);
}

ScreenArea::~ScreenArea() {
  if (attached_) XShmDetach(display_, &segment_);
  if (image_ != nullptr && image_->data != nullptr) shmdt(segment_.shmaddr);
  if (image_ != nullptr) {
    // XDestroyImage would pass the data to free(), but it is shared memory and not from the heap.
    image_->data = nullptr;
    XDestroyImage(image_);
  }
}

bool ScreenArea::take() {
  return attached_ &&
         XShmGetImage(display_, DefaultRootWindow(display_), image_, x_, y_, AllPlanes) != 0;
}

}  // namespace nuvel::testing
