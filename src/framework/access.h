#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <tuple>

namespace nuvel::fw {

// Which framework and plug-in commands each window may call, and which events a page may send to
// the others through them. The program's own commands are not gated here. Capabilities are names
// such as "window:set_position" or "plugin:updater:check"; an entry ending in ":*" grants every
// capability with that prefix. Every window implicitly has the default set (queries and the event
// commands, see docs/bridge.md); an event passes only where it was granted by name.
class AccessTable {
 public:
  // The target of an event sent to every window.
  static constexpr std::string_view kAllWindows = "*";

  void grant(const std::string& label, const std::string& capability) {
    grants_[label].insert(capability);
  }
  // Window `sender` may send `event` to the window `target` (or to kAllWindows).
  void grant_event(std::string_view sender, std::string_view event, std::string_view target) {
    events_.emplace(sender, event, target);
  }

  bool allows(std::string_view label, std::string_view capability) const;
  bool allows_event(std::string_view sender, std::string_view event, std::string_view target) const;

  const std::map<std::string, std::set<std::string>, std::less<>>& grants() const {
    return grants_;
  }

 private:
  std::map<std::string, std::set<std::string>, std::less<>> grants_;
  std::set<std::tuple<std::string, std::string, std::string>, std::less<>> events_;
};

}  // namespace nuvel::fw
