#pragma once

#include <webkit2/webkit2.h>

namespace nuvel::fw::gtk {

// The page zoom that cancels the one WebKitGTK derives from the font resolution (gtk-xft-dpi,
// X's Xft.dpi): WebKit lays a page out at dpi / 96 times the zoom level asked for.
double zoom_for_font_dpi(int xft_dpi);

// Keeps one CSS pixel of `view` one logical pixel of its window whatever the font resolution
// says, now and whenever it changes: the pages measure their windows in logical pixels times the
// scale factor, as devicePixelRatio tells them.
void keep_css_pixels_logical(WebKitWebView* view);

}  // namespace nuvel::fw::gtk
