#pragma once

#include <glib.h>
#include <webkit2/webkit2.h>

#include <optional>
#include <vector>

#include "framework/process_release.h"

namespace nuvel::fw::gtk {

// A window whose page lives in a group's web process.
class ProcessGroupMember {
 public:
  virtual ReleasableWindow releasable() const = 0;
  // Ends the web process of the window's page, if it has one.
  virtual void release_page() = 0;

 protected:
  ~ProcessGroupMember() = default;
};

// The views whose pages share one web process (related views of the group's first view), and
// the timer that ends that process once the release decision says so (process_release.h).
// Main thread.
class ProcessGroup {
 public:
  ProcessGroup() = default;
  ~ProcessGroup();
  ProcessGroup(const ProcessGroup&) = delete;
  ProcessGroup& operator=(const ProcessGroup&) = delete;

  // The live view new views of the group are related to; null before the first one.
  WebKitWebView* first_view() const { return first_view_; }
  void add_view(WebKitWebView* view);

  void join(ProcessGroupMember& member);
  void leave(ProcessGroupMember& member);
  // A member was shown or hidden, or its page loaded or went: the release is due anew.
  void changed();

 private:
  static gboolean on_due(gpointer self);
  std::optional<ReleasableWindow::Clock::time_point> release_due() const;
  void cancel_timer();

  WebKitWebView* first_view_ = nullptr;  // owned by its window
  std::vector<ProcessGroupMember*> members_;
  guint timer_ = 0;
};

}  // namespace nuvel::fw::gtk
