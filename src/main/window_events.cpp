/*
 * Routes a window event by window label and event kind to at most one branch; other pairs pass
 * untouched. Close requests are turned into hiding or quitting, pet changes carry over to the chat
 * window's place and the pet's own state, and changes of size, scale or compositing renew a
 * window's input shape. The handler keeps no state itself and reads what it needs from the app.
 */
#include "main/window_events.h"

#include "chat_window/chat_placement.h"
#include "chat_window/chat_runtime.h"
#include "framework/updater/updater_plugin.h"
#include "main/update_window_state.h"
#include "pet_window/window_shapes.h"
#include "tray/tray_actions.h"

namespace nuvel {
namespace {

void hide_instead_of_closing(const fw::Window& window, fw::WindowEvent& event) {
  // The window has to survive: show_records and show_update only look up an existing one and fail
  // when there is none.
  event.keep_open();
  (void)window.hide();
}

}  // namespace

void handle_window_event(fw::App& app, const fw::Window& window, fw::WindowEvent& event) {
  const std::string& label = window.label();
  const fw::WindowEventKind kind = event.kind;
  using Kind = fw::WindowEventKind;

  if ((label == "settings" || label == "records") && kind == Kind::CloseRequested) {
    hide_instead_of_closing(window, event);
  } else if (label == "update" && kind == Kind::CloseRequested) {
    // A build that cannot install updates cannot hold the user to one: closing only hides.
    if (app.state<UpdateWindowState>().mandatory() && fw::update_key(app.context().updater)) {
      app.exit_app(0);
    } else {
      hide_instead_of_closing(window, event);
    }
  } else if (label == "pet" &&
             (kind == Kind::Resized || kind == Kind::Moved || kind == Kind::ScaleFactorChanged ||
              kind == Kind::WorkAreaChanged)) {
    // Runs for each of the four kinds, while a mere move or work area change leaves the pet's
    // shape alone.
    position_chat_window(app, app.state<LocalPetAnchorSlot>());
    // Input regions are in the window's own pixels: the same grid covers a new size anew.
    if (kind == Kind::Resized || kind == Kind::ScaleFactorChanged) (void)shape_window(app, label);
  } else if (label == "pet" && kind == Kind::AlwaysOnTopChanged) {
    show_pet_on_top(app, event.always_on_top);
  } else if (((label == "pet" || label == "chat") && kind == Kind::CompositedChanged) ||
             (label == "chat" && (kind == Kind::Resized || kind == Kind::ScaleFactorChanged))) {
    (void)shape_window(app, label);
  } else if (label == "chat" && kind == Kind::Destroyed) {
    // Publishes the same closed state as hide_chat, for a window that went away without that
    // command.
    publish_chat_state(app, app.state<ChatRuntime>(), false);
  }
}

}  // namespace nuvel
