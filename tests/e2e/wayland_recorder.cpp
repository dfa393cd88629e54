// A Wayland-native window for the roads on nested compositors: a GTK window, started with
// GDK_BACKEND=wayland, that fills the screen in one colour and reports on standard output
//   ready                 once it is shown over the whole screen
//   press BUTTON X Y      for every click reaching it (window pixels; Wayland gives no others)
//   focus in|out          when it gains or loses the keyboard
//   key NAME              for every key typed into it
//   nuvel_e2e_wayland R G B
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>

namespace {

void say(const char* format, auto... values) {
  std::printf(format, values...);
  std::putchar('\n');
  std::fflush(stdout);
}

gboolean on_press(GtkWidget*, GdkEventButton* event, gpointer) {
  if (event->type == GDK_BUTTON_PRESS) {
    say("press %u %d %d", event->button, static_cast<int>(event->x), static_cast<int>(event->y));
  }
  return TRUE;
}

gboolean on_key(GtkWidget*, GdkEventKey* event, gpointer) {
  say("key %s", gdk_keyval_name(event->keyval));
  return TRUE;
}

gboolean on_focus(GtkWidget*, GdkEventFocus* event, gpointer) {
  say("focus %s", event->in ? "in" : "out");
  return FALSE;
}

// A maximized window is first mapped at its own size and grows a moment later; clicks count once
// it covers the screen.
gboolean on_configure(GtkWidget* window, GdkEventConfigure* event, gpointer) {
  static bool ready = false;
  GdkRectangle screen;
  gdk_monitor_get_geometry(
      gdk_display_get_monitor_at_window(gdk_display_get_default(), gtk_widget_get_window(window)),
      &screen);
  if (!ready && event->width >= screen.width && event->height >= screen.height) {
    ready = true;
    say("ready");
  }
  return FALSE;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  if (argc != 4) {
    std::fprintf(stderr, "usage: nuvel_e2e_wayland R G B\n");
    return 2;
  }
  GdkRGBA colour{std::strtod(argv[1], nullptr) / 255, std::strtod(argv[2], nullptr) / 255,
                 std::strtod(argv[3], nullptr) / 255, 1};
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "nuvel-e2e-wayland");
  gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  // The colour is the whole window's: no theme background over it.
  GtkCssProvider* css = gtk_css_provider_new();
  char rule[96];
  std::snprintf(rule, sizeof rule, "window { background: rgb(%d,%d,%d); }",
                static_cast<int>(colour.red * 255), static_cast<int>(colour.green * 255),
                static_cast<int>(colour.blue * 255));
  gtk_css_provider_load_from_data(css, rule, -1, nullptr);
  gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  gtk_widget_add_events(window, GDK_BUTTON_PRESS_MASK | GDK_KEY_PRESS_MASK | GDK_FOCUS_CHANGE_MASK);
  g_signal_connect(window, "button-press-event", G_CALLBACK(on_press), nullptr);
  g_signal_connect(window, "key-press-event", G_CALLBACK(on_key), nullptr);
  g_signal_connect(window, "focus-in-event", G_CALLBACK(on_focus), nullptr);
  g_signal_connect(window, "focus-out-event", G_CALLBACK(on_focus), nullptr);
  g_signal_connect(window, "configure-event", G_CALLBACK(on_configure), nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  // Maximized, not full-screen: a focused full-screen window would stand above the pet.
  gtk_window_maximize(GTK_WINDOW(window));
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
