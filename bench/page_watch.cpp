/*
 * Runs a page-load measurement from the GTK main loop. A repeating timer finds the program's views
 * if the caller gave none, then runs the ready script in the drawing view until it answers true,
 * and last waits for the loads and the settling time. The script's answer arrives in an
 * asynchronous callback, which sets the flag that later ticks read. Timer and callback hold a bare
 * pointer to the watch, so it must outlive them.
 */
#include "page_watch.h"

#include <gtk/gtk.h>

#include <cstring>

namespace nuvel::bench {

void PageWatch::watch(std::vector<WebKitWebView*> views, WebKitWebView* drawn) {
  views_ = std::move(views);
  drawn_ = drawn;
  start_polling();
}

void PageWatch::watch_program() {
  program_ = true;
  start_polling();
}

// The source id is not kept, so the timer ends only when poll returns G_SOURCE_REMOVE.
void PageWatch::start_polling() { g_timeout_add(10, poll, this); }

// The pages that load with the program: the pet's, in a window of its title; the others come
// with their windows' first show.
bool PageWatch::find_program_views() {
  std::vector<WebKitWebView*> views;
  WebKitWebView* pet = nullptr;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* item = toplevels; item != nullptr; item = item->next) {
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(item->data));
    if (child == nullptr || !WEBKIT_IS_WEB_VIEW(child)) continue;
    views.push_back(WEBKIT_WEB_VIEW(child));
    const char* title = gtk_window_get_title(GTK_WINDOW(item->data));
    if (title != nullptr && std::strcmp(title, "Nuvel Pet") == 0) pet = WEBKIT_WEB_VIEW(child);
  }
  g_list_free(toplevels);
  // The members stay untouched until the pet's window is found, so drawn_ remains null and the
  // next tick searches afresh.
  if (pet == nullptr) return false;
  views_ = std::move(views);
  drawn_ = pet;
  return true;
}

bool PageWatch::all_loaded() const {
  for (WebKitWebView* view : views_) {
    // A view without a URI has not begun a load; is_loading alone would count it as finished.
    if (webkit_web_view_is_loading(view) || webkit_web_view_get_uri(view) == nullptr) return false;
  }
  return true;
}

void PageWatch::on_ready_answer(GObject* view, GAsyncResult* result, gpointer self) {
  auto& watch = *static_cast<PageWatch*>(self);
  JSCValue* value =
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
  if (value == nullptr) return;
  bool ready = jsc_value_to_boolean(value);
  g_object_unref(value);
  // Ticks do not wait for earlier answers, so several may arrive true; the flag lets the hook run
  // once.
  if (ready && !watch.first_frame_) {
    watch.first_frame_ = true;
    if (watch.hooks_.on_first_frame) watch.hooks_.on_first_frame();
  }
}

gboolean PageWatch::poll(gpointer self) {
  auto& watch = *static_cast<PageWatch*>(self);
  if (watch.drawn_ == nullptr && !(watch.program_ && watch.find_program_views())) {
    return G_SOURCE_CONTINUE;
  }
  if (!watch.first_frame_) {
    webkit_web_view_evaluate_javascript(watch.drawn_, watch.hooks_.ready_script, -1, nullptr,
                                        nullptr, nullptr, on_ready_answer, &watch);
  }
  auto now = std::chrono::steady_clock::now();
  if (!watch.all_loaded_at_ && watch.first_frame_ && watch.all_loaded()) watch.all_loaded_at_ = now;
  if (watch.all_loaded_at_ && now - *watch.all_loaded_at_ > watch.hooks_.settle) {
    if (watch.hooks_.on_settled) watch.hooks_.on_settled();
    return G_SOURCE_REMOVE;
  }
  return G_SOURCE_CONTINUE;
}

}  // namespace nuvel::bench
