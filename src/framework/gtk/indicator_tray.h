#pragma once

#include <gtk/gtk.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "framework/tray.h"

// The library's own C name, declared here so the header needs none of its headers.
using AppIndicator = struct _AppIndicator;  // NOLINT(bugprone-reserved-identifier)

namespace nuvel::fw::gtk {

// The tray as an application indicator (StatusNotifierItem) where a host runs, otherwise as an
// XEMBED status icon of our own: the indicator library's own XEMBED fallback trips a GDK
// assertion on every start. Indicators have no tooltips, so there the tooltip becomes the
// indicator's title; the menu opens on a left or right click either way.
class IndicatorTray final : public TrayBackend {
 public:
  using ClickSink = std::function<void(const std::string& item_id)>;

  // The icon is written as the PNG `icon_dir`/tray.png, where the indicator host reads it.
  static Result<std::unique_ptr<IndicatorTray>> create(const TraySpec& config,
                                                       const std::filesystem::path& icon_dir,
                                                       const std::string& app_id, ClickSink clicks);
  ~IndicatorTray() override;

  Status set_checked(const std::string& id, bool checked) override;
  // The indicator while its host is connected; the status icon while a tray embeds it.
  bool shown() const override { return shown_; }
  // Takes the icon off the panel for good.
  void remove();
  // The menu as the indicator shows it.
  GtkWidget* menu() const { return menu_; }

 private:
  struct CheckItem {
    GtkCheckMenuItem* widget = nullptr;
    gulong handler = 0;
    bool checked = false;
  };
  struct ItemClick {
    IndicatorTray* tray;
    std::string id;
  };

  IndicatorTray() = default;
  void show_indicator(const std::string& app_id, const std::filesystem::path& icon_path,
                      const std::string& tooltip);
  void show_status_icon(const std::filesystem::path& icon_path, const std::string& tooltip);
  static void on_activate(GtkMenuItem* item, gpointer data);
  static void on_icon_click(GtkStatusIcon* icon, gpointer data);
  static void on_icon_menu(GtkStatusIcon* icon, guint button, guint time, gpointer data);
  static void on_connection_changed(AppIndicator* indicator, gboolean connected, gpointer data);
  static void on_embedded_changed(GObject* icon, GParamSpec* property, gpointer data);

  AppIndicator* indicator_ = nullptr;
  GtkStatusIcon* status_icon_ = nullptr;
  GtkWidget* menu_ = nullptr;
  ClickSink clicks_;
  std::map<std::string, CheckItem> checks_;
  std::vector<std::unique_ptr<ItemClick>> click_data_;
  std::atomic<bool> shown_{false};
};

}  // namespace nuvel::fw::gtk
