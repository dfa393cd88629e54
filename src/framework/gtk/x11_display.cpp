#include "framework/gtk/x11_display.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>

namespace nuvel::fw::gtk {
namespace {

struct ThreadDisplay {
  Display* display = nullptr;
  std::string name;
  ~ThreadDisplay() {
    if (display != nullptr) XCloseDisplay(display);
  }
};

}  // namespace

void allow_xlib_threads() { XInitThreads(); }

Result<Position> query_pointer(const std::string& display_name) {
  thread_local ThreadDisplay connection;
  if (connection.display == nullptr || connection.name != display_name) {
    if (connection.display != nullptr) XCloseDisplay(connection.display);
    connection.name = display_name;
    connection.display = XOpenDisplay(display_name.empty() ? nullptr : display_name.c_str());
    if (connection.display == nullptr) return fail("cannot open X display " + display_name);
  }
  Display* display = connection.display;
  Window root = DefaultRootWindow(display);
  Window root_return = 0;
  Window child = 0;
  int root_x = 0;
  int root_y = 0;
  int window_x = 0;
  int window_y = 0;
  unsigned int mask = 0;
  if (!XQueryPointer(display, root, &root_return, &child, &root_x, &root_y, &window_x, &window_y,
                     &mask)) {
    return fail("the pointer is on another screen");
  }
  return Position{root_x, root_y};
}

std::uint32_t server_time(GdkWindow* window) { return gdk_x11_get_server_time(window); }

}  // namespace nuvel::fw::gtk
