/*
 * Keeps track of the view that new views are related to, and runs one timer for releasing the
 * members' pages. Each change drops the timer and works the due time out again from all members.
 * When the timer fires the time is checked once more before the pages are told to go. Members are
 * held as plain pointers, so each must leave before it is destroyed.
 */
#include "framework/gtk/process_group.h"

#include <algorithm>
#include <chrono>

namespace nuvel::fw::gtk {

ProcessGroup::~ProcessGroup() {
  cancel_timer();
  forget_first_view();
}

void ProcessGroup::forget_first_view() {
  if (first_view_ == nullptr) return;
  // Without this GObject would write null into the destroyed group when the view goes.
  g_object_remove_weak_pointer(G_OBJECT(first_view_), reinterpret_cast<gpointer*>(&first_view_));
  first_view_ = nullptr;
}

WebKitWebView* ProcessGroup::first_view() {
  // The weak pointer turns null when the first view is destroyed; the first member that still has
  // a view then supplies the next.
  for (const ProcessGroupMember* member : members_) {
    if (first_view_ != nullptr) break;
    if (WebKitWebView* view = member->page_view()) add_view(view);
  }
  return first_view_;
}

void ProcessGroup::add_view(WebKitWebView* view) {
  if (first_view_ != nullptr) return;
  first_view_ = view;
  g_object_add_weak_pointer(G_OBJECT(view), reinterpret_cast<gpointer*>(&first_view_));
}

void ProcessGroup::join(ProcessGroupMember& member) { members_.push_back(&member); }

void ProcessGroup::leave(ProcessGroupMember& member) {
  // The member goes before changed() runs, so it is not asked for its state while leaving.
  std::erase(members_, &member);
  changed();
}

void ProcessGroup::cancel_timer() {
  if (timer_ != 0) g_source_remove(timer_);
  timer_ = 0;
}

std::optional<ReleasableWindow::Clock::time_point> ProcessGroup::release_due() const {
  std::vector<ReleasableWindow> windows;
  windows.reserve(members_.size());
  for (const ProcessGroupMember* member : members_) windows.push_back(member->releasable());
  return release_time(windows);
}

void ProcessGroup::changed() {
  cancel_timer();
  auto due = release_due();
  if (!due) return;
  // Rounding up keeps the timer from firing before the due time: 1.2 ms becomes 2. A time already
  // past becomes 0 below.
  auto wait = std::chrono::ceil<std::chrono::milliseconds>(*due - ReleasableWindow::Clock::now());
  timer_ = g_timeout_add(static_cast<guint>(std::max<std::int64_t>(0, wait.count())), on_due, this);
}

gboolean ProcessGroup::on_due(gpointer self) {
  auto* group = static_cast<ProcessGroup*>(self);
  // The source ends by the return value, so its id is cleared first; changed() would otherwise
  // remove the source that is running.
  group->timer_ = 0;
  auto due = group->release_due();
  if (!due) return G_SOURCE_REMOVE;
  if (*due > ReleasableWindow::Clock::now()) {
    group->changed();
    return G_SOURCE_REMOVE;
  }
  // The group's process ends with the last of these views; the next view made starts the next
  // one, and the others are related to it.
  std::vector<ProcessGroupMember*> members = group->members_;
  // Walking the copy keeps the loop valid if release_page makes members join or leave.
  for (ProcessGroupMember* member : members) member->release_page();
  return G_SOURCE_REMOVE;
}

}  // namespace nuvel::fw::gtk
