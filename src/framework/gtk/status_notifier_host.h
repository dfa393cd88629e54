#pragma once

namespace nuvel::fw::gtk {

// True when the session bus has a StatusNotifier watcher with a host registered, so an
// application indicator will be shown by that host. Asks with a short timeout and never starts
// a bus of its own beyond what the environment names.
bool status_notifier_host_reachable();

}  // namespace nuvel::fw::gtk
