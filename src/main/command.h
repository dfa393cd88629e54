#pragma once

#include <span>
#include <string>
#include <string_view>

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

}  // namespace nuvel
