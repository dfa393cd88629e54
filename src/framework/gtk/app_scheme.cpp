/*
 * Decides which URIs belong to the application's own pages, which bundle file each one names, and
 * whether a frame may load or show it. Each of these checks begins with the scheme test. The
 * origin parser then reduces the authority to its host and hands on what follows, which the path
 * lookup decodes and the navigation rule compares with the view's own page. No state is kept
 * between calls, so the caller supplies what it knows of the page and frame.
 */
#include "framework/gtk/app_scheme.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

#include "framework/ascii_text.h"

namespace nuvel::fw::gtk {
namespace {

constexpr std::string_view kAppHost = "app";

// What follows the authority of an app-origin URI ("/path?query#fragment", possibly empty).
std::optional<std::string_view> app_origin_rest(std::string_view uri) {
  if (!is_app_scheme_uri(uri)) return std::nullopt;
  std::string_view rest = uri.substr(kAppScheme.size() + 1);
  if (!rest.starts_with("//")) return std::nullopt;
  rest.remove_prefix(2);
  std::size_t end = std::min(rest.find_first_of("/?#"), rest.size());
  std::string_view host = rest.substr(0, end);
  // The last '@' ends the user info, so "app@other" has the host "other".
  if (std::size_t at = host.rfind('@'); at != std::string_view::npos) host.remove_prefix(at + 1);
  if (host.ends_with(':')) host.remove_suffix(1);  // an empty port is no port
  if (!ascii_iequal(host, kAppHost)) return std::nullopt;
  return rest.substr(end);
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out.push_back(text[i]);
      continue;
    }
    // Both digits must lie inside the text, so a trailing "%4" is malformed. "%41" gives 4 * 16 +
    // 1 = 65, the letter A. Output is not decoded again: "%2541" becomes "%41".
    if (i + 2 >= text.size()) return std::nullopt;
    int high = hex_value(text[i + 1]);
    int low = hex_value(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out.push_back(static_cast<char>(high * 16 + low));
    i += 2;
  }
  return out;
}

}  // namespace

bool is_app_scheme_uri(std::string_view uri) {
  return uri.size() > kAppScheme.size() && uri[kAppScheme.size()] == ':' &&
         ascii_iequal(uri.substr(0, kAppScheme.size()), kAppScheme);
}

bool is_app_origin_uri(std::string_view uri) { return app_origin_rest(uri).has_value(); }

std::optional<std::string> bundle_path_for_uri(std::string_view uri) {
  std::optional<std::string_view> after_host = app_origin_rest(uri);
  if (!after_host) return std::nullopt;
  std::string_view rest = after_host->substr(0, after_host->find_first_of("?#"));
  if (rest.empty() || rest == "/") return std::string("/index.html");
  return percent_decode(rest);
}

bool app_navigation_allowed(std::string_view uri, std::string_view page_path, bool page_loaded,
                            bool reload) {
  if (!is_app_scheme_uri(uri)) return true;
  std::optional<std::string> path = bundle_path_for_uri(uri);
  // The comparison is made on the decoded path, so "/%61.html" matches the page "/a.html". A URI
  // of the scheme with another host has no path and is refused here.
  if (!path || *path != page_path) return false;
  return !page_loaded || reload;
}

bool app_response_allowed(std::string_view uri, bool top_frame) {
  return top_frame ? is_app_origin_uri(uri) : !is_app_scheme_uri(uri);
}

std::string_view content_type_for_path(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 22> kTypes{{
      {".html", "text/html"},        {".htm", "text/html"},    {".js", "text/javascript"},
      {".mjs", "text/javascript"},   {".css", "text/css"},     {".json", "application/json"},
      {".map", "application/json"},  {".txt", "text/plain"},   {".frag", "text/plain"},
      {".vert", "text/plain"},       {".png", "image/png"},    {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},       {".gif", "image/gif"},    {".webp", "image/webp"},
      {".svg", "image/svg+xml"},     {".ico", "image/x-icon"}, {".woff2", "font/woff2"},
      {".woff", "font/woff"},        {".ttf", "font/ttf"},     {".otf", "font/otf"},
      {".wasm", "application/wasm"},
  }};
  // Only the last path segment is searched, so the dot in "/v1.2/readme" is not taken for an
  // extension and the generic type is returned. "/a.min.JS" yields ".JS", lowered to ".js" before
  // the lookup.
  std::size_t slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  std::size_t dot = name.rfind('.');
  if (dot != std::string_view::npos) {
    std::string extension(name.substr(dot));
    std::ranges::transform(extension, extension.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const auto& [suffix, type] : kTypes) {
      if (extension == suffix) return type;
    }
  }
  return "application/octet-stream";
}

}  // namespace nuvel::fw::gtk
