// Small X clients for the end-to-end roads, which are written in Node and have no X library:
//   nuvel_e2e_x wallpaper R G B     paints the desktop in one colour
//   nuvel_e2e_x owner SELECTION     prints the selection's owner window (0 when none)
//   nuvel_e2e_x desktop R G B       maps a screen-sized desktop window of that colour and prints
//                                   "ready" once shown, then "press BUTTON X Y" for every click
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "x_session.h"

namespace {

int usage() {
  std::fprintf(stderr, "usage: nuvel_e2e_x wallpaper R G B | owner SELECTION | desktop R G B\n");
  return 2;
}

unsigned long rgb(char** argv) {
  return (std::strtoul(argv[0], nullptr, 10) << 16) | (std::strtoul(argv[1], nullptr, 10) << 8) |
         std::strtoul(argv[2], nullptr, 10);
}

int print_owner(const char* selection) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return 1;
  Window owner = XGetSelectionOwner(display, XInternAtom(display, selection, False));
  std::printf("%lu\n", owner);
  XCloseDisplay(display);
  return 0;
}

// A desktop-type window sits below every other window, the way a file manager's desktop does,
// so a click the pet lets through lands here.
int record_clicks(unsigned long colour) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return 1;
  int screen = DefaultScreen(display);
  Window root = RootWindow(display, screen);
  XSetWindowAttributes attributes{};
  attributes.background_pixel = colour;
  attributes.event_mask = ButtonPressMask | ExposureMask | StructureNotifyMask;
  Window window = XCreateWindow(display, root, 0, 0, DisplayWidth(display, screen),
                                DisplayHeight(display, screen), 0, CopyFromParent, InputOutput,
                                CopyFromParent, CWBackPixel | CWEventMask, &attributes);
  Atom type = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DESKTOP", False);
  XChangeProperty(display, window, XInternAtom(display, "_NET_WM_WINDOW_TYPE", False), XA_ATOM,
                  32, PropModeReplace, reinterpret_cast<unsigned char*>(&type), 1);
  XStoreName(display, window, "nuvel-e2e-desktop");
  XMapWindow(display, window);
  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == MapNotify) {
      std::printf("ready %lu\n", window);
    } else if (event.type == ButtonPress) {
      std::printf("press %u %d %d\n", event.xbutton.button, event.xbutton.x_root,
                  event.xbutton.y_root);
    }
    std::fflush(stdout);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  std::string command = argv[1];
  if (command == "wallpaper" && argc == 5) {
    unsigned long colour = rgb(argv + 2);
    nuvel::testing::set_desktop_colour(colour >> 16, (colour >> 8) & 0xff, colour & 0xff);
    return 0;
  }
  if (command == "owner" && argc == 3) return print_owner(argv[2]);
  if (command == "desktop" && argc == 5) return record_clicks(rgb(argv + 2));
  return usage();
}
