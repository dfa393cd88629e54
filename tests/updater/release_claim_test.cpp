/*
 * Checks how the signed comment of a release is matched against the version and target being
 * installed. The rows go through check(), which fixes these at 0.3.0 and linux-x86_64, so only the
 * comment varies.
 */
#include "framework/updater/release_claim.h"

#include <gtest/gtest.h>

namespace nuvel::fw::updater {
namespace {

std::string check(std::string_view comment) {
  Status checked = check_release_claim(comment, "0.3.0", "linux-x86_64");
  return checked ? "ok" : checked.error();
}

TEST(ReleaseClaim, NamesTheOfferedVersionAndThisTarget) {
  struct Case {
    std::string_view comment;
    std::string expected;
  };
  // Fields may be separated by spaces or tabs. An empty value, as in "version: target:...", counts
  // as a missing one, and a comment lacking both fields is reported for its version first. A
  // repeated field is refused even when its first value matches, so the outcome cannot depend on
  // which of the two is read.
  const Case cases[] = {
      {"version:0.3.0 target:linux-x86_64 file:nuvel-pet-0.3.0-linux-x86_64.run", "ok"},
      {"file:x.run target:linux-x86_64 version:0.3.0", "ok"},              // any order
      {"timestamp:1767225600\tversion:0.3.0\ttarget:linux-x86_64", "ok"},  // file optional
      {"version:0.3.0 target:linux-x86_64 note:other fields are ignored", "ok"},
      {"timestamp:1767225600\tfile:nuvel-0.1.0.run", "signed release names no version"},
      {"version:0.3.0 file:x.run", "signed release names no target"},
      {"version: target:linux-x86_64", "signed release names no version"},
      {"version:0.1.0 target:linux-x86_64",
       "signed release is version 0.1.0, not the offered 0.3.0"},
      // Exact text: a look-alike of the offered version is another release.
      {"version:v0.3.0 target:linux-x86_64",
       "signed release is version v0.3.0, not the offered 0.3.0"},
      {"version:0.3.0-rc.1 target:linux-x86_64",
       "signed release is version 0.3.0-rc.1, not the offered 0.3.0"},
      {"version:0.3.0 target:windows-x86_64",
       "signed release is for windows-x86_64, not for linux-x86_64"},
      {"version:0.3.0 version:0.1.0 target:linux-x86_64", "signed release names its version twice"},
      {"version:0.3.0 target:linux-x86_64 target:windows-x86_64",
       "signed release names its target twice"},
      {"", "signed release names no version"},
  };
  for (const Case& c : cases) EXPECT_EQ(check(c.comment), c.expected) << c.comment;
}

}  // namespace
}  // namespace nuvel::fw::updater
