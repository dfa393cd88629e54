#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace nuvel::fw::gtk {

// A page's session storage outlives its document, but not its view: a page given a new view
// takes it along, read from the old view with kReadSessionStorage and handed to the new one's
// top frame before any of the page's scripts run.

// Script for the top frame: its session storage as a JSON object of strings, or the empty text
// where there is none to read (a document that is not the page's yet).
inline constexpr std::string_view kReadSessionStorage =
    "(() => { try { return JSON.stringify(Object.fromEntries(Object.entries(sessionStorage))); } "
    "catch (error) { return ''; } })()";

// The user script that puts `entries` (as kReadSessionStorage answers them) into the session
// storage of a top frame of the app origin that has none yet; none when `entries` is not a JSON
// object of strings, or is empty.
std::optional<std::string> session_storage_user_script(std::string_view entries);

}  // namespace nuvel::fw::gtk
