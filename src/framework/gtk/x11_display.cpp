/*
 * Answers questions about the pointer, window frames, the work area and idle time through Xlib.
 * query_pointer() uses a connection of its own on each thread, which also listens for crossings on
 * the root window, so one reading tells both the position and whether the pointer is off the bare
 * root. The other functions and classes go through GDK's connection. Frame extents take two steps:
 * request_frame_extents() asks the window manager, and frame_extents() reads the property once it
 * is there.
 */
#include "framework/gtk/x11_display.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/sync.h>
#include <gdk/gdkx.h>

#include <cstring>
#include <utility>

namespace nuvel::fw::gtk {
namespace {

// One per thread, closed when the thread ends. on_root keeps what the last crossing said and
// starts false, so the pointer counts as over a window until an event tells otherwise.
struct ThreadDisplay {
  Display* display = nullptr;
  std::string name;
  int input_opcode = -1;  // XInput's major opcode; -1 without XInput 2
  bool on_root = false;
  ~ThreadDisplay() {
    if (display != nullptr) XCloseDisplay(display);
  }
};

// The root window hears the pointer arrive from one of its windows (an enter from an inferior)
// and leave for one (a leave to an inferior), whichever windows those are.
void watch_root_crossings(ThreadDisplay& connection) {
  int event = 0;
  int error = 0;
  int major = 2;
  int minor = 0;
  if (!XQueryExtension(connection.display, "XInputExtension", &connection.input_opcode, &event,
                       &error) ||
      XIQueryVersion(connection.display, &major, &minor) != Success) {
    // XQueryExtension may already have stored an opcode; without a usable XInput 2 it must go back
    // to -1, which keeps query_pointer() from reading events.
    connection.input_opcode = -1;
    return;
  }
  unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
  XISetMask(bits, XI_Enter);
  XISetMask(bits, XI_Leave);
  XIEventMask mask{XIAllMasterDevices, sizeof bits, bits};
  XISelectEvents(connection.display, DefaultRootWindow(connection.display), &mask, 1);
}

void read_root_crossings(ThreadDisplay& connection) {
  Display* display = connection.display;
  // XPending does not wait for events, so this drains what has arrived and returns. The last
  // matching crossing wins: an enter followed by a leave ends with on_root false.
  while (XPending(display) > 0) {
    XEvent event;
    XNextEvent(display, &event);
    XGenericEventCookie* cookie = &event.xcookie;
    // XGetEventData comes last because its success obliges the XFreeEventData below; events
    // dropped here have no data to free.
    if (cookie->type != GenericEvent || cookie->extension != connection.input_opcode ||
        !XGetEventData(display, cookie)) {
      continue;
    }
    const auto* crossing = static_cast<const XIEnterEvent*>(cookie->data);
    // The detail keeps out crossings that do not involve a child window, such as the pointer
    // arriving from another screen.
    if ((cookie->evtype == XI_Enter || cookie->evtype == XI_Leave) &&
        crossing->event == DefaultRootWindow(display) && crossing->detail == XINotifyInferior) {
      connection.on_root = cookie->evtype == XI_Enter;
    }
    XFreeEventData(display, cookie);
  }
}

}  // namespace

// Must run before any other Xlib call in the process, GDK's included, as query_pointer() can then
// use Xlib on several threads.
void allow_xlib_threads() { XInitThreads(); }

Result<CursorReading> query_pointer(const std::string& display_name) {
  thread_local ThreadDisplay connection;
  // The connection is kept between calls and replaced only when the name differs. A failed open
  // leaves it null, so the next call tries again.
  if (connection.display == nullptr || connection.name != display_name) {
    if (connection.display != nullptr) XCloseDisplay(connection.display);
    connection.name = display_name;
    connection.on_root = false;
    connection.display = XOpenDisplay(display_name.empty() ? nullptr : display_name.c_str());
    if (connection.display == nullptr) return fail("cannot open X display " + display_name);
    watch_root_crossings(connection);
  }
  Display* display = connection.display;
  // Crossings are read before the position; one that arrives during the XQueryPointer round trip
  // waits for the next call.
  if (connection.input_opcode >= 0) read_root_crossings(connection);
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
  // Without XInput 2 on_root stays false, so the second value is then true wherever the pointer
  // is.
  return CursorReading{Position{root_x, root_y}, !connection.on_root};
}

// Sent to the root window with the substructure masks, the message reaches the window manager.
// Nothing here waits for its answer.
void request_frame_extents(GdkWindow* window) {
  GdkDisplay* gdk_display = gdk_window_get_display(window);
  Display* display = GDK_DISPLAY_XDISPLAY(gdk_display);
  XEvent request{};
  request.xclient.type = ClientMessage;
  request.xclient.window = GDK_WINDOW_XID(window);
  request.xclient.message_type =
      gdk_x11_get_xatom_by_name_for_display(gdk_display, "_NET_REQUEST_FRAME_EXTENTS");
  request.xclient.format = 32;
  XSendEvent(display, DefaultRootWindow(display), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &request);
}

WorkAreaWatch::WorkAreaWatch(GdkScreen* screen, std::function<void()> changed)
    : root_(gdk_screen_get_root_window(screen)),
      atom_(gdk_x11_get_xatom_by_name_for_display(gdk_screen_get_display(screen), "_NET_WORKAREA")),
      changed_(std::move(changed)) {
  // Setting events replaces the window's mask, so the bits already there are kept.
  gdk_window_set_events(
      root_, static_cast<GdkEventMask>(gdk_window_get_events(root_) | GDK_PROPERTY_CHANGE_MASK));
  gdk_window_add_filter(root_, on_root_event, this);
}

// A filter is found by its function and data together, so both must match those given to the
// constructor.
WorkAreaWatch::~WorkAreaWatch() { gdk_window_remove_filter(root_, on_root_event, this); }

GdkFilterReturn WorkAreaWatch::on_root_event(GdkXEvent* native, GdkEvent*, gpointer self) {
  const auto* event = static_cast<XEvent*>(native);
  auto* watch = static_cast<WorkAreaWatch*>(self);
  if (event->type == PropertyNotify && event->xproperty.atom == watch->atom_) watch->changed_();
  // The filter only listens: GDK and other filters still get the event.
  return GDK_FILTER_CONTINUE;
}

GdkAtom frame_extents_atom() { return gdk_atom_intern_static_string("_NET_FRAME_EXTENTS"); }

std::optional<Size> frame_extents(GdkWindow* window) {
  GdkDisplay* gdk_display = gdk_window_get_display(window);
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long remaining = 0;
  unsigned char* data = nullptr;
  int status =
      XGetWindowProperty(GDK_DISPLAY_XDISPLAY(gdk_display), GDK_WINDOW_XID(window),
                         gdk_x11_get_xatom_by_name_for_display(gdk_display, "_NET_FRAME_EXTENTS"),
                         0, 4, False, XA_CARDINAL, &type, &format, &count, &remaining, &data);
  std::optional<Size> extents;
  // A window without the property also answers Success, but with type None and no items, so each
  // part is checked before the data is read.
  if (status == Success && type == XA_CARDINAL && format == 32 && count == 4) {
    // Left, right, top, bottom; Xlib hands 32-bit items over as longs.
    const auto* edges = reinterpret_cast<const long*>(data);
    // Edges of 1, 1, 30 and 1 give a size of 2 by 31: what the frame adds to the width and to the
    // height.
    extents = Size{static_cast<std::uint32_t>(edges[0] + edges[1]),
                   static_cast<std::uint32_t>(edges[2] + edges[3])};
  }
  if (data != nullptr) XFree(data);
  return extents;
}

XInputIdle::XInputIdle(GdkDisplay* display) : display_(display) {
  Display* x = GDK_DISPLAY_XDISPLAY(display);
  int event_base = 0;
  int error_base = 0;
  int major = 0;
  int minor = 0;
  // The extension must be initialised before its other calls. Where that fails no counter is
  // looked up.
  if (!XSyncQueryExtension(x, &event_base, &error_base) || !XSyncInitialize(x, &major, &minor)) {
    return;
  }
  int count = 0;
  XSyncSystemCounter* counters = XSyncListSystemCounters(x, &count);
  for (int i = 0; i < count; ++i) {
    if (std::strcmp(counters[i].name, "IDLETIME") == 0) counter_ = counters[i].counter;
  }
  if (counters != nullptr) XSyncFreeSystemCounterList(counters);
}

std::optional<std::chrono::milliseconds> XInputIdle::read() const {
  // Zero stands for no IDLETIME counter found.
  if (counter_ == 0) return std::nullopt;
  XSyncValue value;
  if (!XSyncQueryCounter(GDK_DISPLAY_XDISPLAY(display_), counter_, &value)) return std::nullopt;
  // The counter comes in two 32-bit halves: high 1 and low 5 make 4294967301 ms. The low half is
  // joined as unsigned, so its top bit does not spread into the high half.
  const auto ms = (static_cast<std::int64_t>(XSyncValueHigh32(value)) << 32) |
                  static_cast<std::uint32_t>(XSyncValueLow32(value));
  return std::chrono::milliseconds(ms);
}

// Blocks for a round trip to the X server.
std::uint32_t server_time(GdkWindow* window) { return gdk_x11_get_server_time(window); }

}  // namespace nuvel::fw::gtk
