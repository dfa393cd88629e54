#pragma once

#include <glib-object.h>

namespace nuvel::fw::gtk {

// A web view that asks its window for no size beyond its least. WebKit's own asks for the size its
// page laid out to, which a window the user may not resize would then keep as its least whenever
// GTK measured the view after its page laid out: the program could no longer make it smaller.
GType window_sized_view_type();

}  // namespace nuvel::fw::gtk
