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
  // Gives a loaded page a new view, in the group's next process: loaded afresh (hidden), with its
  // session storage and what was sent to it meanwhile. The old process ends with its last view.
  virtual void renew_page() = 0;

 protected:
  ~ProcessGroupMember() = default;
};

// The views whose pages share one web process (related views of the group's first view), and
// the timer that gives that process back once the release decision says so (process_release.h):
// every loaded page moves to a new view in a new process, which holds what a fresh start holds,
// and the old process, with what the pages took while shown, ends. Main thread.
class ProcessGroup {
 public:
  ProcessGroup() = default;
  ~ProcessGroup();
  ProcessGroup(const ProcessGroup&) = delete;
  ProcessGroup& operator=(const ProcessGroup&) = delete;

  // The live view new views of the group are related to; null before the first one, and again
  // while the pages move to a new process.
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
  void forget_first_view();

  WebKitWebView* first_view_ = nullptr;  // owned by its window
  std::vector<ProcessGroupMember*> members_;
  guint timer_ = 0;
};

}  // namespace nuvel::fw::gtk
