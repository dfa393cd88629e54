#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "framework/app.h"
#include "framework/args.h"
#include "framework/json_text.h"
#include "framework/result.h"

namespace nuvel {

// One program command as its body sees it. The body reads its arguments in their documented
// order (the first unreadable key decides the error), then runs; an error text reaches the page
// unchanged as the rejection value.
struct CommandCall {
  fw::App& app;
  const fw::Args& args;
  const std::string& caller_label;  // supplied by the framework, never by the page
};

using CommandBody = Result<fw::JsonText> (*)(CommandCall& call);

struct CommandEntry {
  std::string_view name;
  CommandBody body;
};

// Runs `entry` for `request` and answers it: the arguments must be an object, then the body's
// value or error text is the answer.
inline void run_command(const CommandEntry& entry, fw::CommandRequest& request) {
  const fw::Args args(request.name(), request.args());
  if (auto object = args.require_object(); !object) {
    request.reject(object.error());
    return;
  }
  CommandCall call{request.app(), args, request.caller_label()};
  const Result<fw::JsonText> answer = entry.body(call);
  if (answer) {
    request.resolve(*answer);
  } else {
    request.reject(answer.error());
  }
}

// The entry named exactly `name` (byte for byte, case-sensitive) in any of `lists`.
inline const CommandEntry* find_command_in(
    std::initializer_list<std::span<const CommandEntry>> lists, std::string_view name) {
  for (auto list : lists) {
    for (const CommandEntry& entry : list) {
      if (entry.name == name) return &entry;
    }
  }
  return nullptr;
}

// A dispatcher over some command lists; names it does not know are left to the framework.
inline fw::CommandDispatcher dispatcher_over(
    std::initializer_list<std::span<const CommandEntry>> lists) {
  return [all = std::vector<std::span<const CommandEntry>>(lists)](fw::CommandRequest& request) {
    for (auto list : all) {
      if (const CommandEntry* entry = find_command_in({list}, request.name())) {
        run_command(*entry, request);
        return true;
      }
    }
    return false;
  };
}

}  // namespace nuvel
