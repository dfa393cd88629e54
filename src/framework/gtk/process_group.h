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
  // A loaded page gives up its view; it loads again, in the group's next process, when its window
  // is next shown, with its session storage and what was sent to it meanwhile. The old process
  // ends with its last view.
  virtual void release_page() = 0;
  // The member's view, null while its page has none.
  virtual WebKitWebView* page_view() const = 0;

 protected:
  ~ProcessGroupMember() = default;
};

// The views whose pages share one web process (related views of the group's first view), and
// the timer that gives that process back once the release decision says so (process_release.h):
// every loaded page gives up its view, and the process, with what the pages took while shown,
// ends with the last one; the pages load again, in a new process, as their windows are shown.
// Main thread.
class ProcessGroup {
 public:
  ProcessGroup() = default;
  ~ProcessGroup();
  ProcessGroup(const ProcessGroup&) = delete;
  ProcessGroup& operator=(const ProcessGroup&) = delete;

  // The live view new views of the group are related to: the first one made, or once that went,
  // a member's that is still there; null when there is none (before the first view, and once the
  // pages gave their process back).
  WebKitWebView* first_view();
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
