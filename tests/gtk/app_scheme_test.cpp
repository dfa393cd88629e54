/*
 * Checks how URIs of the nuvel scheme are judged and served. One group turns a URI into a bundle
 * path and the path into a content type; the other decides from the origin, the scheme, the frame
 * and the load state whether a document may be shown. Both lean on the same distinction: the
 * scheme alone makes a URI the app's business, while the exact host "app", in any letter case,
 * makes it the app's origin. The functions keep no state, so each row stands alone.
 */
#include "framework/gtk/app_scheme.h"

#include <gtest/gtest.h>

namespace nuvel::fw::gtk {
namespace {

TEST(AppSchemeTest, MapsRequestUrisToBundlePaths) {
  struct Case {
    const char* uri;
    std::optional<std::string> path;
  };
  // Query and fragment are cut off and the rest is percent-decoded, so "%2F" becomes a real slash
  // and UTF-8 bytes become their characters. Letter case is ignored in scheme and host but kept in
  // the path: Index.html is not index.html. An escape that is cut short, "%4", or not hexadecimal,
  // "%zz", voids the whole URI.
  const Case cases[] = {
      {"nuvel://app", "/index.html"},
      {"nuvel://app/", "/index.html"},
      {"nuvel://app/?from=tray", "/index.html"},
      {"nuvel://app/#top", "/index.html"},
      {"nuvel://app/chat.html", "/chat.html"},
      {"nuvel://app/assets/main-Bf3kq9.js?v=2#x", "/assets/main-Bf3kq9.js"},
      {"nuvel://app/%E8%AF%B4%E6%98%8E%20file.txt", "/说明 file.txt"},
      {"nuvel://app/a%2Fb", "/a/b"},
      {"nuvel://app/Index.html", "/Index.html"},
      // The host in any letter case, user info and an empty port: WebKit's origin is the same.
      {"nuvel://APP/index.html", "/index.html"},
      {"nuvel://App", "/index.html"},
      {"NUVEL://app/chat.html", "/chat.html"},
      {"nuvel://u:p@app/chat.html", "/chat.html"},
      {"nuvel://app:/chat.html", "/chat.html"},
      // Other spellings make other origins to WebKit: not ours to serve.
      {"nuvel://%61pp/index.html", std::nullopt},
      {"nuvel://app./index.html", std::nullopt},
      {"nuvel://app:80/index.html", std::nullopt},
      {"nuvel:/app/index.html", std::nullopt},
      {"nuvel:app/index.html", std::nullopt},
      {"nuvel://app/bad%4", std::nullopt},
      {"nuvel://app/bad%zz", std::nullopt},
      {"nuvel://apple/index.html", std::nullopt},
      {"nuvel://other/index.html", std::nullopt},
      {"http://app/index.html", std::nullopt},
      {"file:///etc/passwd", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(bundle_path_for_uri(c.uri), c.path) << c.uri;
}

TEST(AppSchemeTest, ContentTypesFollowTheExtension) {
  struct Case {
    const char* path;
    const char* type;
  };
  // The extension is compared without regard to letter case, as ".CSS" shows, and is looked for in
  // the last part of the path: the dot in "/dir.js/file" belongs to a folder. An unknown or absent
  // extension gives application/octet-stream.
  const Case cases[] = {
      {"/index.html", "text/html"},
      {"/assets/main-Bf3kq9.js", "text/javascript"},
      {"/assets/pet-1a2b.CSS", "text/css"},
      {"/dialogue/time/morning.json", "application/json"},
      {"/fonts/OFL.txt", "text/plain"},
      {"/icon.png", "image/png"},
      {"/fonts/NotoSerifSC-common-latin.woff2", "font/woff2"},
      {"/fonts/NotoSerifSC-var.ttf", "font/ttf"},
      {"/shaders/vertshadersrc.vert", "text/plain"},
      {"/live2d/nuvel/16.moc3", "application/octet-stream"},
      {"/no-extension", "application/octet-stream"},
      {"/dir.js/file", "application/octet-stream"},
  };
  for (const Case& c : cases) EXPECT_EQ(content_type_for_path(c.path), c.type) << c.path;
}

TEST(AppSchemeTest, OriginAndSchemeOfAUri) {
  struct Case {
    const char* uri;
    bool app_origin;
    bool app_scheme;
  };
  // The scheme test needs the name followed by a colon, so "nuvel" alone and "nuvelx:" fail. The
  // origin test looks at the host after any user info: "x@app" is the app, while "app@evil" has
  // the host evil. A URI can have the scheme without the origin, and those rows matter to the
  // rules below.
  const Case cases[] = {
      {"nuvel://app/index.html", true, true},
      {"nuvel://app", true, true},
      {"nuvel://APP/index.html", true, true},
      {"nuvel://App/", true, true},
      {"Nuvel://aPp?x", true, true},
      {"nuvel://x@app#y", true, true},
      {"nuvel://%61pp/index.html", false, true},
      {"nuvel://app./index.html", false, true},
      {"nuvel://app:1/", false, true},
      {"nuvel://app.evil/index.html", false, true},
      {"nuvel://application/", false, true},
      {"nuvel://app@evil/", false, true},
      {"nuvel:", false, true},
      {"nuvelx://app/", false, false},
      {"https://nuvel://app/", false, false},
      {"about:blank", false, false},
      {"nuvel", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_app_origin_uri(c.uri), c.app_origin) << c.uri;
    EXPECT_EQ(is_app_scheme_uri(c.uri), c.app_scheme) << c.uri;
  }
}

TEST(AppSchemeTest, FramesShowTheAppSchemeOnlyInTheTopFrameAndTheTopFrameNothingElse) {
  struct Case {
    const char* uri;
    bool top_frame;
    bool subframe;
  };
  // The second pair of rows has the app's scheme but another origin. Such a document fits neither
  // side: it is not the app, so the top frame refuses it, and it has the scheme, so a subframe
  // does too.
  const Case cases[] = {
      {"nuvel://app/settings.html", true, false},
      {"nuvel://APP/index.html", true, false},
      {"nuvel://%61pp/index.html", false, false},
      {"nuvel://app./index.html", false, false},
      {"https://misskey.example/agents/embed/1/a", false, true},
      {"about:blank", false, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(app_response_allowed(c.uri, true), c.top_frame) << c.uri;
    EXPECT_EQ(app_response_allowed(c.uri, false), c.subframe) << c.uri;
  }
}

TEST(AppSchemeTest, AppDocumentsLoadOnlyAsTheViewsOwnPage) {
  struct Case {
    const char* uri;
    bool page_loaded;
    bool reload;
    bool allowed;
  };
  const Case cases[] = {
      {"nuvel://app/settings.html", false, false, true},  // the first load
      {"nuvel://app/settings.html?x=1#main", false, false, true},
      {"nuvel://app/settings.html", true, true, true},    // the page reloads itself
      {"nuvel://app/settings.html", true, false, false},  // a stranger loads it again
      {"nuvel://app/index.html", true, false, false},
      {"nuvel://app/index.html", false, false, false},
      {"nuvel://app/index.html", true, true, false},
      {"nuvel://app/", false, false, false},
      {"nuvel://app/%zz", false, false, false},
      // Other spellings of the app origin are app documents too: never in a frame.
      {"nuvel://APP/index.html", true, false, false},
      {"nuvel://App/index.html", false, false, false},
      {"nuvel://%61pp/index.html", true, false, false},
      {"nuvel://app./index.html", true, false, false},
      {"nuvel://%61pp/settings.html", false, false, false},
      {"nuvel://app./settings.html", false, false, false},
      {"NUVEL://APP/settings.html", true, true, true},                  // the page reloading itself
      {"https://misskey.example/agents/embed/1/a", true, false, true},  // the drawer's frame
      {"about:blank", true, false, true},
  };
  for (const Case& c : cases) {
    // The states are printed with the URI because several rows share the same address and differ
    // in these two flags.
    EXPECT_EQ(app_navigation_allowed(c.uri, "/settings.html", c.page_loaded, c.reload), c.allowed)
        << c.uri << " loaded " << c.page_loaded << " reload " << c.reload;
  }
}

}  // namespace
}  // namespace nuvel::fw::gtk
