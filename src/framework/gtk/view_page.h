#pragma once

#include <glib.h>
#include <webkit2/webkit2.h>

#include <string>

#include "framework/held_messages.h"
#include "framework/page_recovery.h"
#include "framework/result.h"
#include "framework/window_backend.h"

namespace nuvel::fw::gtk {

// Told when a page starts loading, when its load ended, and when it is gone.
class ViewPageListener {
 public:
  virtual void page_loading() = 0;
  virtual void page_load_ended() = 0;
  virtual void page_gone() = 0;

 protected:
  ~ViewPageListener() = default;
};

// The page of one window through its life: waiting for its first view, loading in a view,
// taking messages, gone once its web process ended until it loads again, and without a view
// again once its process was given back. What is sent while the page cannot take it is held
// for the document that takes over (HeldMessages), in whichever view that comes. Main thread.
class ViewPage {
 public:
  ViewPage(std::string label, ViewPageListener& listener);
  ~ViewPage();
  ViewPage(const ViewPage&) = delete;
  ViewPage& operator=(const ViewPage&) = delete;

  // The page loads in `view` (made for it, not loading yet) from now on.
  void attach(WebKitWebView* view);
  // The page's view goes, with its window or with its web process given back; until a view comes
  // again, everything sent is held.
  void detach();

  // The page's document sent a message: it has the bridge and takes what was held for it.
  void document_spoke();
  Status deliver(PageMessage message);

  // A page whose web process is gone loads again in the same view; nothing otherwise.
  void restore();
  // The page never had a view: it has not been asked to load yet.
  bool waiting() const { return !attached_once_; }
  // A view is loading or shows the page.
  bool loaded() const { return view_ != nullptr && !gone_; }
  // The page is about to lose its view: from now on everything is held for it.
  void stop_receiving() { receives_ = false; }

 private:
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static void on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                            gpointer self);
  void after_crash(WebKitWebProcessTerminationReason reason);
  void start_loading();
  void take_held();
  void evaluate(const std::string& message_text);

  std::string label_;
  ViewPageListener& listener_;
  WebKitWebView* view_ = nullptr;  // owned by the window's container
  bool attached_once_ = false;
  bool gone_ = false;
  bool receives_ = false;
  HeldMessages held_;
  CrashRecovery recovery_;
  guint restore_source_ = 0;
};

}  // namespace nuvel::fw::gtk
