// Small X clients for the end-to-end roads, which are written in Node and have no X library:
//   nuvel_e2e_x wallpaper R G B     paints the desktop in one colour
//   nuvel_e2e_x owner SELECTION     prints the selection's owner window (0 when none)
//   nuvel_e2e_x desktop R G B       maps a screen-sized desktop window of that colour and prints
//                                   "ready" once shown, then "press BUTTON X Y" for every click
//   nuvel_e2e_x watch X Y W H MS SECONDS R G B R0 R1 G0 G1 B0 B1 [DIR BELOW KEEP]
//                                   reads that rectangle of the screen every MS ms for SECONDS s
//                                   and prints "sample T DRAWN INSIDE" for each read: T ms since
//                                   the first, the pixels that are not the desktop colour R G B
//                                   and those inside the colour box R0..R1 G0..G1 B0..B1; with
//                                   DIR, the first KEEP reads with fewer than BELOW pixels inside
//                                   the box are written there as PPM pictures, named by T
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <time.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "screen_area.h"
#include "x_session.h"

namespace {

int usage() {
  std::fprintf(
      stderr,
      "usage: nuvel_e2e_x wallpaper R G B | owner SELECTION | desktop R G B | watch X Y W H "
      "MS SECONDS R G B R0 R1 G0 G1 B0 B1 [DIR BELOW KEEP]\n");
  return 2;
}

long number(const char* text) { return std::strtol(text, nullptr, 10); }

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
  XChangeProperty(display, window, XInternAtom(display, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32,
                  PropModeReplace, reinterpret_cast<unsigned char*>(&type), 1);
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

struct ColourBox {
  int low[3];
  int high[3];
  bool holds(const int rgb[3]) const {
    for (int c = 0; c < 3; ++c) {
      if (rgb[c] < low[c] || rgb[c] > high[c]) return false;
    }
    return true;
  }
};

using nuvel::testing::ScreenArea;

void write_picture(const ScreenArea& area, const std::string& file) {
  std::FILE* out = std::fopen(file.c_str(), "wb");
  if (out == nullptr) return;
  std::fprintf(out, "P6\n%d %d\n255\n", area.width(), area.height());
  for (int y = 0; y < area.height(); ++y) {
    for (int x = 0; x < area.width(); ++x) {
      std::uint32_t p = area.row(y)[x];
      unsigned char rgb[3] = {static_cast<unsigned char>(p >> 16),
                              static_cast<unsigned char>(p >> 8), static_cast<unsigned char>(p)};
      std::fwrite(rgb, 1, 3, out);
    }
  }
  std::fclose(out);
}

void add_ms(timespec& at, long ms) {
  at.tv_nsec += ms * 1000000L;
  at.tv_sec += at.tv_nsec / 1000000000L;
  at.tv_nsec %= 1000000000L;
}

long ms_between(const timespec& from, const timespec& to) {
  return (to.tv_sec - from.tv_sec) * 1000L + (to.tv_nsec - from.tv_nsec) / 1000000L;
}

// Reads on a fixed beat and counts as it goes, so that only two numbers a read cross the pipe.
int watch(char** argv, int extra, char** rest) {
  std::unique_ptr<Display, decltype(&XCloseDisplay)> display(XOpenDisplay(nullptr), &XCloseDisplay);
  if (!display) return 1;
  ScreenArea area(display.get(), static_cast<int>(number(argv[0])),
                  static_cast<int>(number(argv[1])), static_cast<int>(number(argv[2])),
                  static_cast<int>(number(argv[3])));
  if (!area.ready()) return 1;
  const long every_ms = number(argv[4]);
  const long for_ms = number(argv[5]) * 1000L;
  const int desktop[3] = {static_cast<int>(number(argv[6])), static_cast<int>(number(argv[7])),
                          static_cast<int>(number(argv[8]))};
  ColourBox box{};
  for (int c = 0; c < 3; ++c) {
    box.low[c] = static_cast<int>(number(argv[9 + 2 * c]));
    box.high[c] = static_cast<int>(number(argv[10 + 2 * c]));
  }
  std::string dir = extra == 3 ? rest[0] : "";
  long below = extra == 3 ? number(rest[1]) : 0;
  long keep = extra == 3 ? number(rest[2]) : 0;
  timespec start{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  timespec next = start;
  for (;;) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    long t = ms_between(start, now);
    if (t >= for_ms) break;
    if (area.take()) {
      long drawn = 0;
      long inside = 0;
      for (int y = 0; y < area.height(); ++y) {
        const std::uint32_t* row = area.row(y);
        for (int x = 0; x < area.width(); ++x) {
          std::uint32_t p = row[x];
          int rgb[3] = {static_cast<int>((p >> 16) & 0xff), static_cast<int>((p >> 8) & 0xff),
                        static_cast<int>(p & 0xff)};
          drawn += std::abs(rgb[0] - desktop[0]) + std::abs(rgb[1] - desktop[1]) +
                       std::abs(rgb[2] - desktop[2]) >
                   6;
          inside += box.holds(rgb);
        }
      }
      std::printf("sample %ld %ld %ld\n", t, drawn, inside);
      std::fflush(stdout);
      if (!dir.empty() && inside < below && keep > 0) {
        write_picture(area, dir + "/" + std::to_string(t) + ".ppm");
        --keep;
      }
    }
    // A read that came late is not made up for by a burst of reads.
    clock_gettime(CLOCK_MONOTONIC, &now);
    do {
      add_ms(next, every_ms);
    } while (ms_between(now, next) <= 0);
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
  }
  std::printf("done\n");
  std::fflush(stdout);
  return 0;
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
  if (command == "watch" && (argc == 17 || argc == 20))
    return watch(argv + 2, argc - 17, argv + 17);
  return usage();
}
