/*
 * Pins the configuration the program is built with: its windows, web processes, access rights,
 * identity and icon. Window and access expectations are written out as tables and compared row by
 * row, so an intended change to the configuration needs the same change here. The icon tests at
 * the end read small bundles, some of them spoiled on purpose.
 */
#include "main/app_config.h"

#include <gtest/gtest.h>

#include <map>

#include "fixture_assets.h"
#include "main/build_settings.h"
#include "main/png_image.h"
#include "pack.h"

namespace nuvel {
namespace {

// The expected values of one window. Rows are filled by position, so the order of the nine flags
// matters: moving one still compiles and silently changes what each row means. An empty minimum
// means the window sets none.
struct WindowRow {
  const char* label;
  const char* page;
  const char* title;
  double width, height;
  std::optional<double> min_width, min_height;
  bool resizable, focus, transparent, decorations, shadow, always_on_top, skip_taskbar, visible,
      center;
};

// Rows are matched by index, so the test fixes the creation order as well as the values.
TEST(AppConfig, FiveWindowsInCreationOrder) {
  // Read the flags in the order of WindowRow. The pet's row, for example, says not resizable, no
  // focus, transparent, no decorations, no shadow, always on top, kept off the taskbar, visible
  // and not centred.
  const WindowRow rows[] = {
      {"pet",
       "index.html",
       "Nuvel Pet",
       512,
       768,
       {},
       {},
       false,
       false,
       true,
       false,
       false,
       true,
       true,
       true,
       false},
      {"chat",
       "chat.html",
       "Nuvel 聊天",
       480,
       400,
       {},
       {},
       false,
       false,
       true,
       false,
       false,
       true,
       true,
       false,
       false},
      {"settings", "settings.html", "Nuvel 设置", 380, 620, 360, 480, true, true, false, true, true,
       true, false, false, false},
      {"records", "records.html", "Nuvel \u00b7 聊天记录", 760, 680, 480, 420, true, true, false,
       true, true, false, false, false, false},
      {"update",
       "update.html",
       "Nuvel \u00b7 软件更新",
       420,
       520,
       {},
       {},
       false,
       true,
       false,
       true,
       true,
       true,
       false,
       false,
       true},
  };
  const std::vector<fw::WindowSpec> windows = configured_windows();
  // Must stop the test on a mismatch, because the loop below indexes `rows` by the number of
  // configured windows.
  ASSERT_EQ(windows.size(), std::size(rows));
  for (std::size_t i = 0; i < windows.size(); ++i) {
    const fw::WindowSpec& w = windows[i];
    const WindowRow& r = rows[i];
    // Names the window in each failure of this round, since the checks themselves don't mention
    // it.
    SCOPED_TRACE(r.label);
    EXPECT_EQ(w.label, r.label);
    EXPECT_EQ(w.page, r.page);
    EXPECT_EQ(w.title, r.title);
    EXPECT_EQ(w.width, r.width);
    EXPECT_EQ(w.height, r.height);
    EXPECT_EQ(w.min_width, r.min_width);
    EXPECT_EQ(w.min_height, r.min_height);
    EXPECT_EQ(w.resizable, r.resizable);
    EXPECT_EQ(w.focus, r.focus);
    EXPECT_EQ(w.transparent, r.transparent);
    EXPECT_EQ(w.decorations, r.decorations);
    EXPECT_EQ(w.shadow, r.shadow);
    EXPECT_EQ(w.always_on_top, r.always_on_top);
    EXPECT_EQ(w.skip_taskbar, r.skip_taskbar);
    EXPECT_EQ(w.visible, r.visible);
    EXPECT_EQ(w.center, r.center);
    // Only the pet's page loads with its window; the hidden ones load at their first show.
    EXPECT_EQ(w.defer_page, !r.visible);
  }
}

// The settings window frames the Misskey server's page, whose process WebKit may end: it must
// take neither the pet nor her chat with it. The windows the user opens now and then come with
// their process at the first show and give it back after use; the pet keeps hers.
TEST(AppConfig, EachHiddenWindowsPageComesWhenShownAndGivesItsProcessBack) {
  std::map<std::string, fw::WindowSpec> windows;
  // Keyed by label for the lookups below. Looking up a label that is not configured would quietly
  // add a default spec.
  for (const fw::WindowSpec& window : configured_windows()) windows[window.label] = window;
  EXPECT_NE(windows["pet"].web_process, windows["chat"].web_process);
  // Empty means that the pet's page is not released while hidden.
  EXPECT_FALSE(windows["pet"].release_hidden_after);
  // Transparent and animated, the pet's and chat's pages need GL compositing.
  EXPECT_TRUE(windows["pet"].accelerated_compositing);
  EXPECT_TRUE(windows["chat"].accelerated_compositing);
  for (const char* label : {"chat", "settings", "records", "update"}) {
    SCOPED_TRACE(label);
    // Stops here when empty, since the next line reads the value.
    ASSERT_TRUE(windows[label].release_hidden_after);
    // An upper bound: a shorter delay passes too.
    EXPECT_LE(*windows[label].release_hidden_after, std::chrono::minutes(1));
  }
  // These three share one web process, separate from both the pet's and the chat's. They are
  // opaque and do without accelerated compositing.
  for (const char* label : {"settings", "records", "update"}) {
    SCOPED_TRACE(label);
    EXPECT_NE(windows[label].web_process, windows["pet"].web_process);
    EXPECT_NE(windows[label].web_process, windows["chat"].web_process);
    EXPECT_EQ(windows[label].web_process, windows["settings"].web_process);
    EXPECT_FALSE(windows[label].transparent);
    EXPECT_FALSE(windows[label].accelerated_compositing);
  }
}

// Rights belong to a pair of window label and capability. The same capability can differ between
// windows: "window:hide" is granted to pet and update but refused to chat.
TEST(AppConfig, AccessTables) {
  const fw::AccessTable access = configured_access();
  struct Row {
    const char* label;
    const char* capability;
    bool allowed;
  };
  // The refused rows carry as much weight as the granted ones. When a window gains a right, add
  // its row here and keep the refusals for the others.
  const Row rows[] = {
      {"pet", "window:set_position", true},
      {"pet", "window:set_size", true},
      {"pet", "window:set_always_on_top", true},
      {"pet", "window:show", true},
      {"pet", "window:hide", true},
      {"pet", "window:start_dragging", true},
      {"pet", "window:set_focus", false},
      {"pet", "plugin:updater:check", false},
      {"pet", "plugin:secrets:get", false},
      {"chat", "window:keep_page", true},
      {"pet", "window:keep_page", false},
      {"settings", "window:keep_page", false},
      {"update", "window:hide", true},
      {"update", "window:show", false},
      {"update", "plugin:updater:check", true},
      {"update", "plugin:updater:download", true},
      {"update", "plugin:updater:install", true},
      {"update", "plugin:updater:download_and_install", true},
      {"update", "plugin:updater:installable", true},
      {"settings", "plugin:updater:installable", false},
      {"update", "plugin:secrets:get", false},
      {"chat", "plugin:secrets:get", true},
      {"settings", "plugin:secrets:set", true},
      {"records", "plugin:secrets:delete", true},
      {"chat", "window:hide", false},
      {"settings", "window:set_position", false},
      {"records", "plugin:updater:install", false},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(access.allows(row.label, row.capability), row.allowed)
        << row.label << " " << row.capability;
  }
}

// Values that vary with the build are compared with build_settings instead of literals, so a new
// version or endpoint needs no edit here. The package name is a fixed literal.
TEST(AppConfig, IdentityAndUpdaterSettingsComeFromTheBuild) {
  const fw::AppContext context = build_app_context(testing::fixture_bundle());
  EXPECT_EQ(context.product.display_name, build_settings::product_name);
  EXPECT_EQ(context.product.version, build_settings::version);
  EXPECT_EQ(context.product.package_name, "nuvel-pet");
  EXPECT_TRUE(context.product.authors.empty());
  // The first window is the pet's, so the product name must also match the title expected in the
  // window table above.
  EXPECT_EQ(context.windows.front().title, build_settings::product_name);
  EXPECT_EQ(context.updater.endpoints,
            std::vector<std::string>{std::string(build_settings::update_endpoint)});
  EXPECT_EQ(context.updater.public_key, build_settings::update_public_key);
  EXPECT_EQ(context.updater.windows_install_mode, build_settings::update_install_mode);
  // An address comparison: the context points at the given bundle and does not copy it, so the
  // bundle must outlive the context.
  EXPECT_EQ(context.assets, &testing::fixture_bundle());
}

// The icon decodes to rows of four bytes per pixel: 3 by 2 pixels make 24 bytes.
TEST(AppConfig, DefaultWindowIconIsTheBundlesIcon) {
  const auto icon = load_default_window_icon(testing::fixture_bundle());
  ASSERT_TRUE(icon.has_value());
  EXPECT_EQ(icon->width, 3u);
  EXPECT_EQ(icon->height, 2u);
  // Alpha is not multiplied into the colours: the second pixel keeps green 255 at alpha 128, and
  // the third keeps blue 255 at alpha 0.
  EXPECT_EQ(icon->rgba,
            (std::vector<std::uint8_t>{255, 0,  0,  255, 0,   255, 0,  128, 0, 0, 255, 0,
                                       10,  20, 30, 40,  200, 100, 50, 255, 1, 2, 3,   4}));
}

// Both cases answer with an empty optional, so a caller can't tell a missing icon from a broken
// one.
TEST(AppConfig, NoIconWhenMissingOrUnreadable) {
  auto blob = bundle::pack_files({{"/index.html", {'x'}}}, {});
  ASSERT_TRUE(blob.has_value());
  EXPECT_EQ(load_default_window_icon(fw::AssetBundle(*blob)), std::nullopt);

  // Begins like a PNG but ends before the eight-byte signature is complete.
  auto bad = bundle::pack_files({{"/icon.png", {0x89, 'P', 'N', 'G', 1, 2, 3}}}, {});
  ASSERT_TRUE(bad.has_value());
  EXPECT_EQ(load_default_window_icon(fw::AssetBundle(*bad)), std::nullopt);
}

TEST(PngImage, TruncatedFileFails) {
  auto file = testing::fixture_bundle().get_asset("/icon.png");
  ASSERT_TRUE(file.has_value());
  // A PNG ends with a 12-byte IEND chunk, so cutting 20 bytes also reaches into the chunk before
  // it.
  file->resize(file->size() - 20);
  EXPECT_FALSE(decode_png(*file).has_value());
}

}  // namespace
}  // namespace nuvel
