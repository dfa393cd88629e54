/*
 * Writes the tray icon as a PNG, builds a GTK menu from the configured items and puts both on the
 * panel, through an application indicator when a notifier host answers and through a GtkStatusIcon
 * otherwise. The choice is made once in create, so one of indicator_ and status_icon_ stays null.
 * Both ways share the menu and report into shown_. A click on an item reaches on_activate, which
 * puts a check mark back to its stored state and then passes the item's id to the click sink. The
 * signal handlers hold raw pointers to the tray or its click data.
 */
#include "framework/gtk/indicator_tray.h"

#include <glib/gstdio.h>
#include <libayatana-appindicator/app-indicator.h>
#include <unistd.h>

#include <cerrno>

#include "framework/gtk/status_notifier_host.h"

namespace nuvel::fw::gtk {
namespace {

// Written beside `path` and renamed over it, so that a host reading the icon of a run that is
// still going never sees half a file.
Status write_png(const RgbaImage& icon, const std::filesystem::path& path) {
  // The buffer must hold exactly four bytes a pixel, so a 22 by 22 icon needs 1936. The product is
  // taken in size_t, so large 32-bit dimensions do not wrap before the comparison.
  if (icon.width == 0 || icon.height == 0 ||
      icon.rgba.size() != std::size_t{icon.width} * icon.height * 4) {
    return fail("tray icon image is empty or malformed");
  }
  std::string temp = path.string() + ".XXXXXX";
  // g_mkstemp replaces the X's in place, so temp names the real file from here on. The file lies
  // in the target's folder because rename cannot cross file systems.
  int fd = g_mkstemp(temp.data());
  if (fd < 0) return fail("cannot write " + path.string() + ": " + g_strerror(errno));
  ::close(fd);
  // The pixbuf borrows the icon's bytes without copying or freeing them, so it must go before the
  // icon does. Saving only reads them, which is why the const can be cast away.
  GdkPixbuf* pixbuf =
      gdk_pixbuf_new_from_data(const_cast<guchar*>(icon.rgba.data()), GDK_COLORSPACE_RGB, TRUE, 8,
                               static_cast<int>(icon.width), static_cast<int>(icon.height),
                               static_cast<int>(icon.width * 4), nullptr, nullptr);
  GError* error = nullptr;
  gboolean saved = gdk_pixbuf_save(pixbuf, temp.c_str(), "png", &error, nullptr);
  g_object_unref(pixbuf);
  // Rename is tried only after a successful save, so error is still null here, as g_set_error
  // requires.
  if (saved && ::rename(temp.c_str(), path.c_str()) != 0) {
    saved = FALSE;
    g_set_error(&error, G_FILE_ERROR, g_file_error_from_errno(errno), "cannot write %s: %s",
                path.c_str(), g_strerror(errno));
  }
  if (!saved) {
    ::unlink(temp.c_str());
    std::string message = error != nullptr ? error->message : "cannot write " + path.string();
    g_clear_error(&error);
    return fail(message);
  }
  return {};
}

}  // namespace

Result<std::unique_ptr<IndicatorTray>> IndicatorTray::create(const TraySpec& config,
                                                             const std::filesystem::path& icon_dir,
                                                             const std::string& app_id,
                                                             ClickSink clicks) {
  // One name for every run: the folder keeps one icon, not one per run.
  std::filesystem::path icon_path = icon_dir / "tray.png";
  // The icon goes first, as both kinds of tray load it by path; a failure here returns before any
  // widget exists.
  if (auto written = write_png(config.icon, icon_path); !written) return fail(written.error());

  std::unique_ptr<IndicatorTray> tray(new IndicatorTray());
  tray->clicks_ = std::move(clicks);
  tray->menu_ = gtk_menu_new();
  // A new menu has a floating reference. Sinking it makes the tray an owner, which the
  // destructor's unref balances.
  g_object_ref_sink(tray->menu_);
  for (const TrayMenuItem& entry : config.items) {
    GtkWidget* item = nullptr;
    if (entry.separator) {
      item = gtk_separator_menu_item_new();
    } else if (entry.checked) {
      item = gtk_check_menu_item_new_with_label(entry.text.c_str());
      // Set before the handler is connected, because changing the state emits "activate" and would
      // count as a click.
      gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), *entry.checked);
    } else {
      item = gtk_menu_item_new_with_label(entry.text.c_str());
    }
    gtk_widget_set_sensitive(item, entry.enabled);
    if (!entry.separator) {
      // Each click record has its own allocation, so the pointer given to the handler stays valid
      // when the vector grows.
      auto& data = tray->click_data_.emplace_back(new ItemClick{tray.get(), entry.id});
      gulong handler = g_signal_connect(item, "activate", G_CALLBACK(on_activate), data.get());
      if (entry.checked) {
        tray->checks_[entry.id] = CheckItem{GTK_CHECK_MENU_ITEM(item), handler, *entry.checked};
      }
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(tray->menu_), item);
    gtk_widget_show(item);
  }

  if (status_notifier_host_reachable()) {
    tray->show_indicator(app_id, icon_path, config.tooltip);
  } else {
    tray->show_status_icon(icon_path, config.tooltip);
  }
  return tray;
}

void IndicatorTray::show_indicator(const std::string& app_id,
                                   const std::filesystem::path& icon_path,
                                   const std::string& tooltip) {
  std::string dir = icon_path.parent_path().string();
  indicator_ = app_indicator_new_with_path(app_id.c_str(), icon_path.c_str(),
                                           APP_INDICATOR_CATEGORY_APPLICATION_STATUS, dir.c_str());
  // The full path serves as the icon name, and the tooltip text as the icon's description.
  app_indicator_set_icon_full(indicator_, icon_path.c_str(), tooltip.c_str());
  app_indicator_set_title(indicator_, tooltip.c_str());
  app_indicator_set_menu(indicator_, GTK_MENU(menu_));
  app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_ACTIVE);
  // The host answered just now; the indicator reports when it loses or regains it.
  shown_ = true;
  g_signal_connect(indicator_, APP_INDICATOR_SIGNAL_CONNECTION_CHANGED,
                   G_CALLBACK(on_connection_changed), this);
}

void IndicatorTray::on_connection_changed(AppIndicator*, gboolean connected, gpointer data) {
  static_cast<IndicatorTray*>(data)->shown_ = connected != FALSE;
}

// GtkStatusIcon is deprecated, yet it is GTK's one XEMBED tray client.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS
void IndicatorTray::show_status_icon(const std::filesystem::path& icon_path,
                                     const std::string& tooltip) {
  // shown_ stays false on this path until a tray embeds the icon and on_embedded_changed hears of
  // it.
  status_icon_ = gtk_status_icon_new_from_file(icon_path.c_str());
  gtk_status_icon_set_tooltip_text(status_icon_, tooltip.c_str());
  gtk_status_icon_set_title(status_icon_, tooltip.c_str());
  g_signal_connect(status_icon_, "activate", G_CALLBACK(on_icon_click), this);
  g_signal_connect(status_icon_, "popup-menu", G_CALLBACK(on_icon_menu), this);
  g_signal_connect(status_icon_, "notify::embedded", G_CALLBACK(on_embedded_changed), this);
  gtk_status_icon_set_visible(status_icon_, TRUE);
}

void IndicatorTray::on_embedded_changed(GObject* icon, GParamSpec*, gpointer data) {
  static_cast<IndicatorTray*>(data)->shown_ =
      gtk_status_icon_is_embedded(GTK_STATUS_ICON(icon)) != FALSE;
}

void IndicatorTray::on_icon_click(GtkStatusIcon* icon, gpointer data) {
  // "activate" brings neither button nor time, so the click is passed on as button 1 with the
  // current event's time.
  on_icon_menu(icon, 1, gtk_get_current_event_time(), data);
}

void IndicatorTray::on_icon_menu(GtkStatusIcon* icon, guint button, guint time, gpointer data) {
  auto* tray = static_cast<IndicatorTray*>(data);
  // GTK calls the position function with the icon as its data, which places the menu beside the
  // icon.
  gtk_menu_popup(GTK_MENU(tray->menu_), nullptr, nullptr, gtk_status_icon_position_menu, icon,
                 button, time);
}
G_GNUC_END_IGNORE_DEPRECATIONS

IndicatorTray::~IndicatorTray() {
  // The check items belong to the menu, so their handlers are disconnected while the tray still
  // holds its reference to it.
  for (auto& [id, check] : checks_) g_signal_handler_disconnect(check.widget, check.handler);
  if (indicator_ != nullptr) {
    // Something else may still hold the object after the unref; without this its signals would
    // reach a destroyed tray.
    g_signal_handlers_disconnect_by_data(indicator_, this);
    g_object_unref(indicator_);
  }
  if (status_icon_ != nullptr) {
    g_signal_handlers_disconnect_by_data(status_icon_, this);
    g_object_unref(status_icon_);
  }
  if (menu_ != nullptr) g_object_unref(menu_);
}

void IndicatorTray::on_activate(GtkMenuItem*, gpointer data) {
  auto* click = static_cast<ItemClick*>(data);
  IndicatorTray* tray = click->tray;
  // GTK has already flipped a check mark; the mark follows the program's set_checked only.
  if (auto found = tray->checks_.find(click->id); found != tray->checks_.end()) {
    CheckItem& check = found->second;
    // Setting the mark emits "activate" again, which would run this handler recursively if it were
    // not blocked.
    g_signal_handler_block(check.widget, check.handler);
    gtk_check_menu_item_set_active(check.widget, check.checked);
    g_signal_handler_unblock(check.widget, check.handler);
  }
  // The sink runs after the mark is restored, so a set_checked made from within it lasts. With a
  // stored true, a click shows false, the lines above return it to true, and set_checked(id,
  // false) from the sink then clears it.
  if (tray->clicks_) tray->clicks_(click->id);
}

Status IndicatorTray::set_checked(const std::string& id, bool checked) {
  auto found = checks_.find(id);
  if (found == checks_.end()) return fail("no check item " + id + " in the tray menu");
  CheckItem& check = found->second;
  // Stored as well as shown, since on_activate restores the mark from this value after the next
  // click.
  check.checked = checked;
  g_signal_handler_block(check.widget, check.handler);
  gtk_check_menu_item_set_active(check.widget, checked);
  g_signal_handler_unblock(check.widget, check.handler);
  return {};
}

void IndicatorTray::remove() {
  // Only hides the icon; the objects and the menu live on until the destructor.
  if (indicator_ != nullptr) app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_PASSIVE);
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  if (status_icon_ != nullptr) gtk_status_icon_set_visible(status_icon_, FALSE);
  G_GNUC_END_IGNORE_DEPRECATIONS
}

}  // namespace nuvel::fw::gtk
