/*
 * Follows the X screen saver and the display's power level on GDK's own connection. start() checks
 * for the extension, subscribes to its events on the root window, installs a GDK filter and takes
 * a first reading. From then on each screen-saver event passes through the filter, which replaces
 * the stored reading and then calls the callback. The destructor undoes the filter and the
 * subscription. Either half of a reading can be none on its own, as the saver and the power level
 * come from separate extensions.
 */
#include "framework/gtk/x_screen_saver.h"

#include <X11/Xlib.h>
#include <X11/extensions/dpms.h>
#include <X11/extensions/scrnsaver.h>
#include <gdk/gdkx.h>

namespace nuvel::fw::gtk {
namespace {

std::optional<SaverState> saver_state(int state) {
  switch (state) {
    case ScreenSaverOff:
      return SaverState::off;
    case ScreenSaverOn:
      return SaverState::on;
    case ScreenSaverCycle:
      return SaverState::cycling;
    case ScreenSaverDisabled:
      return SaverState::disabled;
    default:
      return std::nullopt;
  }
}

// The state stays none when the query fails, and the info block is freed on both paths. Xlib
// allocates that block, so it has to go back through XFree.
std::optional<SaverState> queried_saver(Display* display) {
  XScreenSaverInfo* info = XScreenSaverAllocInfo();
  if (info == nullptr) return std::nullopt;
  std::optional<SaverState> state;
  if (XScreenSaverQueryInfo(display, DefaultRootWindow(display), info)) {
    state = saver_state(info->state);
  }
  XFree(info);
  return state;
}

// None without the extension, on a display that cannot save power, or while it is switched off.
std::optional<PowerLevel> power_level(Display* display) {
  int event_base = 0;
  int error_base = 0;
  if (!DPMSQueryExtension(display, &event_base, &error_base) || !DPMSCapable(display)) {
    return std::nullopt;
  }
  CARD16 level = DPMSModeOn;
  BOOL enabled = False;
  if (!DPMSInfo(display, &level, &enabled) || !enabled) return std::nullopt;
  switch (level) {
    case DPMSModeStandby:
      return PowerLevel::standby;
    case DPMSModeSuspend:
      return PowerLevel::suspend;
    case DPMSModeOff:
      return PowerLevel::off;
    // DPMSModeOn lands here, as does a level the cases above do not name.
    default:
      return PowerLevel::on;
  }
}

}  // namespace

std::unique_ptr<XScreenSaverWatch> XScreenSaverWatch::start(GdkDisplay* display,
                                                            std::function<void()> changed) {
  if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return nullptr;
  Display* xdisplay = GDK_DISPLAY_XDISPLAY(display);
  int event_base = 0;
  int error_base = 0;
  if (!XScreenSaverQueryExtension(xdisplay, &event_base, &error_base)) return nullptr;
  std::unique_ptr<XScreenSaverWatch> watch(
      new XScreenSaverWatch(display, event_base, std::move(changed)));
  // Events are selected and the filter installed before the first reading is taken. A change that
  // comes during the queries then waits as an event and corrects the reading later; the other way
  // round it could be missed.
  XScreenSaverSelectInput(xdisplay, DefaultRootWindow(xdisplay), ScreenSaverNotifyMask);
  gdk_window_add_filter(nullptr, &XScreenSaverWatch::filter, watch.get());
  watch->reading_ = {queried_saver(xdisplay), power_level(xdisplay)};
  return watch;
}

XScreenSaverWatch::XScreenSaverWatch(GdkDisplay* display, int event_base,
                                     std::function<void()> changed)
    : display_(display), event_base_(event_base), changed_(std::move(changed)) {}

XScreenSaverWatch::~XScreenSaverWatch() {
  // GDK finds a filter by function and data together, so both must match what start() passed. The
  // filter holds a bare pointer to this object and must be gone before the object is.
  gdk_window_remove_filter(nullptr, &XScreenSaverWatch::filter, this);
  Display* xdisplay = GDK_DISPLAY_XDISPLAY(display_);
  XScreenSaverSelectInput(xdisplay, DefaultRootWindow(xdisplay), 0);
}

GdkFilterReturn XScreenSaverWatch::filter(GdkXEvent* native, GdkEvent*, gpointer self) {
  auto* watch = static_cast<XScreenSaverWatch*>(self);
  const auto* event = static_cast<const XEvent*>(native);
  // The server assigns extension events their numbers at run time, so the type is the queried base
  // plus the extension's own offset.
  if (event->type == watch->event_base_ + ScreenSaverNotify) {
    const auto* notify = reinterpret_cast<const XScreenSaverNotifyEvent*>(event);
    // The event carries the saver's state but no power level, which has to be asked for.
    watch->reading_ = {saver_state(notify->state),
                       power_level(GDK_DISPLAY_XDISPLAY(watch->display_))};
    watch->changed_();
  }
  // GDK has no use for these events; others may.
  return GDK_FILTER_CONTINUE;
}

}  // namespace nuvel::fw::gtk
