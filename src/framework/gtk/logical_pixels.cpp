/*
 * Sets a view's zoom to the inverse of the font resolution, once at the call and again on each
 * change of the setting.
 */
#include "framework/gtk/logical_pixels.h"

namespace nuvel::fw::gtk {
namespace {

constexpr double kReferenceDpi = 96.0;
// GtkSettings gives the resolution in 1024ths of a dot per inch, or -1 for the default.
constexpr double kDpiUnit = 1024.0;

void apply_zoom(GtkSettings* settings, WebKitWebView* view) {
  int xft_dpi = -1;
  g_object_get(settings, "gtk-xft-dpi", &xft_dpi, nullptr);
  webkit_web_view_set_zoom_level(view, zoom_for_font_dpi(xft_dpi));
}

void on_dpi_changed(GtkSettings* settings, GParamSpec*, gpointer view) {
  apply_zoom(settings, WEBKIT_WEB_VIEW(view));
}

}  // namespace

double zoom_for_font_dpi(int xft_dpi) {
  // Zero is caught with -1, as it would divide by zero below.
  if (xft_dpi <= 0) return 1.0;
  // 144 dpi arrives as 147456, so 98304 / 147456 gives about 0.667, which times 144 / 96 is 1.
  return kReferenceDpi * kDpiUnit / xft_dpi;
}

void keep_css_pixels_logical(WebKitWebView* view) {
  GtkSettings* settings = gtk_settings_get_default();
  if (settings == nullptr) return;
  apply_zoom(settings, view);
  // The connection ends with the view, so the handler needs no disconnect.
  g_signal_connect_object(settings, "notify::gtk-xft-dpi", G_CALLBACK(on_dpi_changed), view,
                          static_cast<GConnectFlags>(0));
}

}  // namespace nuvel::fw::gtk
