/*
 * Copies the root window into a shared memory segment through MIT-SHM, which spares sending the
 * pixels over the X connection. The constructor returns early when the image or the segment cannot
 * be made, which leaves attached_ false and take answering false. The size is fixed at
 * construction, and row is meaningful only after a successful take.
 */
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstdint>

namespace nuvel::bench {

// One shared-memory picture of the root window.
class RootPicture {
 public:
  explicit RootPicture(Display* display) : display_(display) {
    int screen = DefaultScreen(display);
    image_ = XShmCreateImage(display, DefaultVisual(display, screen), DefaultDepth(display, screen),
                             ZPixmap, nullptr, &segment_, DisplayWidth(display, screen),
                             DisplayHeight(display, screen));
    if (image_ == nullptr) return;
    segment_.shmid =
        shmget(IPC_PRIVATE, static_cast<std::size_t>(image_->bytes_per_line) * image_->height,
               IPC_CREAT | 0600);
    if (segment_.shmid < 0) return;
    segment_.shmaddr = image_->data = static_cast<char*>(shmat(segment_.shmid, nullptr, 0));
    segment_.readOnly = False;
    attached_ = XShmAttach(display, &segment_) != 0;
    // Marked for removal now, so that it goes with the last detach however the bench ends.
    shmctl(segment_.shmid, IPC_RMID, nullptr);
  }
  ~RootPicture() {
    if (attached_) XShmDetach(display_, &segment_);
    if (image_ != nullptr && image_->data != nullptr) shmdt(segment_.shmaddr);
    if (image_ != nullptr) {
      // The pixels belong to the segment detached above, not to the image, so the pointer is
      // cleared before the image is destroyed.
      image_->data = nullptr;
      XDestroyImage(image_);
    }
  }
  // A copy would detach the same segment and destroy the same image a second time.
  RootPicture(const RootPicture&) = delete;
  RootPicture& operator=(const RootPicture&) = delete;

  bool take() {
    return attached_ &&
           XShmGetImage(display_, DefaultRootWindow(display_), image_, 0, 0, AllPlanes) != 0;
  }

  // Rows lie bytes_per_line apart, padding included, and are read as 32 bits per pixel. The next
  // take overwrites what the pointer shows.
  const std::uint32_t* row(int y) const {
    return reinterpret_cast<const std::uint32_t*>(image_->data + y * image_->bytes_per_line);
  }
  int width() const { return image_->width; }
  int height() const { return image_->height; }

 private:
  Display* display_;
  XShmSegmentInfo segment_{};
  XImage* image_ = nullptr;
  bool attached_ = false;
};

}  // namespace nuvel::bench
