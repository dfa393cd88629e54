#include "framework/gtk/app_scheme.h"

#include <gtest/gtest.h>

namespace nuvel::fw::gtk {
namespace {

TEST(AppSchemeTest, MapsRequestUrisToBundlePaths) {
  struct Case {
    const char* uri;
    std::optional<std::string> path;
  };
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

TEST(AppSchemeTest, OnlyTheAppOriginCounts) {
  EXPECT_TRUE(is_app_origin_uri("nuvel://app/index.html"));
  EXPECT_TRUE(is_app_origin_uri("nuvel://app"));
  EXPECT_FALSE(is_app_origin_uri("nuvel://app.evil/index.html"));
  EXPECT_FALSE(is_app_origin_uri("nuvel://application/"));
  EXPECT_FALSE(is_app_origin_uri("https://nuvel://app/"));
  EXPECT_FALSE(is_app_origin_uri("about:blank"));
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
      {"https://misskey.example/agents/embed/1/a", true, false, true},  // the drawer's frame
      {"about:blank", true, false, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(app_navigation_allowed(c.uri, "/settings.html", c.page_loaded, c.reload), c.allowed)
        << c.uri << " loaded " << c.page_loaded << " reload " << c.reload;
  }
}

}  // namespace
}  // namespace nuvel::fw::gtk
