#pragma once

#include <sys/types.h>

#include <cstdio>
#include <optional>
#include <string>

namespace nuvel::bench {

// The bench's own executable run again as the measured child, with `flag` as its one argument, in
// a fresh profile under `home` (its XDG data, cache and config folders, emptied first), its
// standard output read line by line. The destructor waits for the child to end.
class ChildRun {
 public:
  ChildRun(const char* self, const char* flag, const std::string& home);
  ~ChildRun();
  ChildRun(const ChildRun&) = delete;
  ChildRun& operator=(const ChildRun&) = delete;

  // The child's next line of output; none once it has ended (or could not start).
  std::optional<std::string> next_line();

 private:
  pid_t pid_ = -1;
  FILE* lines_ = nullptr;
};

}  // namespace nuvel::bench
