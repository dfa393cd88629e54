#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace nuvel::fw::gtk {

// The pages live under this one origin; local storage is keyed by it, so it never changes.
inline constexpr std::string_view kAppScheme = "nuvel";
inline constexpr std::string_view kAppOrigin = "nuvel://app";

// The bundle path a request URI asks for: the bare root is "/index.html", query and fragment are
// dropped, the path is percent-decoded. None for a URI off the app origin, or a malformed escape.
std::optional<std::string> bundle_path_for_uri(std::string_view uri);

// The media type of a bundle file, by its extension.
std::string_view content_type_for_path(std::string_view path);

// True when `uri` is on the app origin as WebKit's security origin reads it: scheme and host in
// any letter case ("nuvel://APP/"), with user info or an empty port ("nuvel://u@app:/"). Another
// spelling of the host ("%61pp", "app.") or a port makes another origin.
bool is_app_origin_uri(std::string_view uri);

// True for any URI of the app scheme, whatever its host: every document of the scheme counts as
// an app document, so that no spelling of the origin slips past the rules below.
bool is_app_scheme_uri(std::string_view uri);

// Whether a view whose page is the bundle path `page_path` may navigate a frame to `uri`. An app
// document loads only as the view's own page: once at the start, then only when the page reloads
// itself. Anything else (the page inside a subframe, a subframe moving the top frame to another
// app page) would hand a stranger a frame of the app origin. Other origins are left to the
// response check, which keeps them out of the top frame.
bool app_navigation_allowed(std::string_view uri, std::string_view page_path, bool page_loaded,
                            bool reload);

// Whether a frame may show the response for `uri`: the top frame only the app origin, a subframe
// nothing of the app scheme.
bool app_response_allowed(std::string_view uri, bool top_frame);

}  // namespace nuvel::fw::gtk
