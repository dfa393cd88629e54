#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>

namespace nuvel::fw {

// Which framework and plug-in commands each window may call. The program's own commands are not
// gated here. Capabilities are names such as "window:set_position" or "plugin:updater:check";
// an entry ending in ":*" grants every capability with that prefix. Every window implicitly has
// the default set (queries and events, see docs/bridge.md).
class AccessTable {
 public:
  void grant(const std::string& label, const std::string& capability) {
    grants_[label].insert(capability);
  }

  bool allows(std::string_view label, std::string_view capability) const;

  const std::map<std::string, std::set<std::string>, std::less<>>& grants() const {
    return grants_;
  }

 private:
  std::map<std::string, std::set<std::string>, std::less<>> grants_;
};

}  // namespace nuvel::fw
