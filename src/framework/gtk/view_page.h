#pragma once

#include <glib.h>
#include <webkit2/webkit2.h>

#include <string>

#include "framework/held_messages.h"
#include "framework/page_recovery.h"
#include "framework/result.h"
#include "framework/window_backend.h"

namespace nuvel::fw::gtk {

// Told when a page starts loading and when it is gone.
class ViewPageListener {
 public:
  virtual void page_loading() = 0;
  virtual void page_gone() = 0;

 protected:
  ~ViewPageListener() = default;
};

// The page of one window's web view through its life: waiting until it is asked for (a deferred
// page), loading, taking messages, and gone once its web process ended until it loads again.
// What is sent while the page cannot take it is held for the document that takes over
// (HeldMessages), also when the page moves to a new view. Main thread.
class ViewPage {
 public:
  // `held`: what the page's previous view held for it.
  ViewPage(std::string label, WebKitWebView* view, bool deferred, ViewPageListener& listener,
           HeldMessages held = {});
  ~ViewPage();
  ViewPage(const ViewPage&) = delete;
  ViewPage& operator=(const ViewPage&) = delete;

  // The page's document sent a message: it has the bridge and takes what was held for it.
  void document_spoke();
  Status deliver(PageMessage message);

  // A deferred page starts loading; nothing otherwise.
  void load_deferred();
  bool deferred() const { return deferred_; }
  // A page whose web process is gone loads again; nothing otherwise.
  void restore();
  // Loaded or loading: neither deferred nor gone.
  bool loaded() const { return !deferred_ && !gone_; }
  // The page is about to move to a new view: from now on everything is held for it.
  void stop_receiving() { receives_ = false; }
  // What was held, for the page in its new view.
  HeldMessages hand_over();
  // The view went with its window.
  void detach();

 private:
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static void on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                            gpointer self);
  void after_crash(WebKitWebProcessTerminationReason reason);
  void start_loading();
  void take_held();
  void evaluate(const std::string& message_text);

  std::string label_;
  WebKitWebView* view_;  // null once its window is destroyed
  ViewPageListener& listener_;
  bool deferred_;
  bool gone_ = false;
  bool receives_ = false;
  HeldMessages held_;
  CrashRecovery recovery_;
  guint restore_source_ = 0;
};

}  // namespace nuvel::fw::gtk
