/*
 * Runs one page through loading, taking messages, losing its web process and loading again. While
 * receives_ is false a message goes to held_; while it is true, it goes straight into the page as
 * a script. The document's first message or the end of its load, whichever comes first, sets the
 * flag and empties held_ through take_held(). A new load or an ended process clears it again, and
 * gone_ stays set from that end until restore() or attach() starts another load.
 */
#include "framework/gtk/view_page.h"

#include <cstdio>
#include <utility>
#include <vector>

#include "framework/gtk/app_scheme.h"
#include "framework/gtk/page_bridge.h"
#include "framework/gtk/web_engine.h"

namespace nuvel::fw::gtk {

ViewPage::ViewPage(std::string label, ViewPageListener& listener)
    : label_(std::move(label)), listener_(listener) {}

ViewPage::~ViewPage() {
  // The idle source and the signal handlers carry a bare `this`, so both must go before the object
  // does.
  if (restore_source_ != 0) g_source_remove(restore_source_);
  detach();
}

void ViewPage::attach(WebKitWebView* view) {
  detach();
  view_ = view;
  attached_once_ = true;
  gone_ = false;
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_terminated), this);
  start_loading();
}

void ViewPage::detach() {
  receives_ = false;
  if (view_ != nullptr) g_signal_handlers_disconnect_by_data(view_, this);
  view_ = nullptr;
}

void ViewPage::document_spoke() {
  if (view_ != nullptr && !receives_) take_held();
}

Status ViewPage::deliver(PageMessage message) {
  if (!receives_) {
    held_.hold(std::move(message));
    return {};
  }
  const char* uri = webkit_web_view_get_uri(view_);
  if (uri == nullptr || !is_app_origin_uri(uri)) return fail(label_ + " page is not loaded");
  evaluate(message.text);
  return {};
}

void ViewPage::restore() {
  if (!gone_ || view_ == nullptr) return;
  // A restore asked for while the idle one is still queued replaces it, so the page loads once.
  if (restore_source_ != 0) g_source_remove(restore_source_);
  restore_source_ = 0;
  gone_ = false;
  start_loading();
}

void ViewPage::start_loading() {
  // Cleared before the listener hears of the load, so what it sends from page_loading() is held
  // for the new document.
  receives_ = false;
  listener_.page_loading();
  WebEngine::load_page(view_);
}

void ViewPage::take_held() {
  receives_ = true;
  for (const std::string& text : held_.take()) evaluate(text);
}

void ViewPage::evaluate(const std::string& message_text) {
  std::string script = receive_call_script(message_text);
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

void ViewPage::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  auto* page = static_cast<ViewPage*>(self);
  if (event == WEBKIT_LOAD_STARTED) page->receives_ = false;
  // A load that ended with its process reports itself finished too, with no document behind it;
  // a refused one leaves the document before it in place.
  if (event == WEBKIT_LOAD_FINISHED && !page->gone_ && !page->receives_) page->take_held();
  if (event == WEBKIT_LOAD_FINISHED) page->listener_.page_load_ended();
}

void ViewPage::on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                             gpointer self) {
  auto* page = static_cast<ViewPage*>(self);
  // A page that never loaded lost nothing.
  if (!page->loaded()) return;
  // Both flags change before page_gone(), so a message the listener sends from there is held and a
  // restore() it calls goes ahead.
  page->receives_ = false;
  page->gone_ = true;
  // A process ended through the API is no crash: it neither counts towards the reload limit nor
  // brings the page back by itself.
  if (reason != WEBKIT_WEB_PROCESS_TERMINATED_BY_API) page->after_crash(reason);
  page->listener_.page_gone();
}

void ViewPage::after_crash(WebKitWebProcessTerminationReason reason) {
  const char* what =
      reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "went over its memory limit" : "crashed";
  if (recovery_.after_crash(CrashRecovery::Clock::now()) ==
      CrashRecovery::Decision::wait_for_show) {
    std::fprintf(stderr,
                 "[gtk] %s page: its web process %s again after %d reloads within %lld s; the "
                 "page loads again when its window is next shown\n",
                 label_.c_str(), what, CrashRecovery::kMostReloads,
                 static_cast<long long>(CrashRecovery::kReloadWindow.count()));
    // No reload is queued and gone_ stays set, so the page waits for a call to restore().
    return;
  }
  std::fprintf(stderr, "[gtk] %s page: its web process %s; loading the page again\n",
               label_.c_str(), what);
  // Not from inside WebKit's report of the ended process.
  restore_source_ = g_idle_add(
      [](gpointer self) -> gboolean {
        auto* page = static_cast<ViewPage*>(self);
        // Cleared first, so restore() does not remove the source that is running; the return value
        // ends it.
        page->restore_source_ = 0;
        page->restore();
        return G_SOURCE_REMOVE;
      },
      this);
}

}  // namespace nuvel::fw::gtk
