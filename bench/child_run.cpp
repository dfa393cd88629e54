/*
 * Forks a child that executes the given program with its standard output on a pipe, which the
 * parent reads until end of file.
 */
#include "child_run.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace nuvel::bench {

ChildRun::ChildRun(const char* self, const char* flag, const std::string& home) {
  std::filesystem::remove_all(home);
  std::filesystem::create_directories(home);
  int out[2];
  if (pipe(out) != 0) return;
  pid_ = fork();
  if (pid_ == 0) {
    dup2(out[1], 1);
    close(out[0]);
    setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home + "/cache").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    execl(self, self, flag, nullptr);
    _exit(127);
  }
  // While the parent held this write end, next_line would never see end of file.
  close(out[1]);
  lines_ = fdopen(out[0], "r");
}

ChildRun::~ChildRun() {
  // Closed before the wait, so a child still writing cannot block forever on a full pipe.
  if (lines_ != nullptr) fclose(lines_);
  int status = 0;
  if (pid_ > 0) waitpid(pid_, &status, 0);
}

std::optional<std::string> ChildRun::next_line() {
  char line[256];
  // Lines over 255 characters arrive in pieces; the newline is kept.
  if (lines_ == nullptr || std::fgets(line, sizeof line, lines_) == nullptr) return std::nullopt;
  return std::string(line);
}

}  // namespace nuvel::bench
