/*
 * Registers a WebKitWebView subclass whose natural size equals its minimum: class_init installs
 * two overrides that ask WebKit's own methods first and then lower the natural value.
 */
#include "framework/gtk/window_sized_view.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace {

struct NuvelWindowSizedView {
  // GObject casts between an instance and its parent by address, so the parent must stay the first
  // member.
  WebKitWebView parent;
};

struct NuvelWindowSizedViewClass {
  WebKitWebViewClass parent_class;
};

G_DEFINE_TYPE(NuvelWindowSizedView, nuvel_window_sized_view, WEBKIT_TYPE_WEB_VIEW)

GtkWidgetClass* web_view_class() { return GTK_WIDGET_CLASS(nuvel_window_sized_view_parent_class); }

// A minimum of 1 with a natural width of 800 comes out as 1 and 1.
void least_width(GtkWidget* widget, gint* minimum, gint* natural) {
  web_view_class()->get_preferred_width(widget, minimum, natural);
  *natural = *minimum;
}

void least_height(GtkWidget* widget, gint* minimum, gint* natural) {
  web_view_class()->get_preferred_height(widget, minimum, natural);
  *natural = *minimum;
}

void nuvel_window_sized_view_class_init(NuvelWindowSizedViewClass* view_class) {
  GtkWidgetClass* widget_class = GTK_WIDGET_CLASS(view_class);
  widget_class->get_preferred_width = least_width;
  widget_class->get_preferred_height = least_height;
}

void nuvel_window_sized_view_init(NuvelWindowSizedView*) {}

}  // namespace

namespace nuvel::fw::gtk {

GType window_sized_view_type() { return nuvel_window_sized_view_get_type(); }

}  // namespace nuvel::fw::gtk
