#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace nuvel::testing {

// A private X server for one test process: Xvfb on a display number it picks itself, optionally
// openbox and xcompmgr on it. DISPLAY points at it while it runs; everything stops with it.
class XSession {
 public:
  struct Options {
    bool window_manager = true;
    bool compositor = false;
    std::string screen = "1280x800x24";
    // More of Xvfb's options, e.g. {"-extension", "MIT-SCREEN-SAVER"}.
    std::vector<std::string> server_arguments;
  };

  explicit XSession(Options options);
  ~XSession();
  XSession(const XSession&) = delete;
  XSession& operator=(const XSession&) = delete;

  const std::string& display() const { return display_; }

 private:
  void spawn(std::vector<std::string> argv);

  std::string display_;
  std::vector<pid_t> children_;
};

// A program started for a test with its output in `log`; stopped (SIGTERM, then SIGKILL) when
// the object goes, and killed with the test process in any case.
class ChildProcess {
 public:
  ChildProcess(std::vector<std::string> argv, const std::string& log);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  // True while the program runs.
  bool running();

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
};

// Runs `argv` (no shell) with DISPLAY set and answers its standard output; empty on failure.
std::string run_tool(const std::vector<std::string>& argv);

// The number after `key` in xwininfo's report `info` ("Width: ", "Absolute upper-left X:  "); -1
// when the report lacks it.
int geometry_value(const std::string& info, const std::string& key);

// Polls `done` until it holds or `limit` passes; `between` runs between polls (e.g. a GTK pump).
bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit,
                const std::function<void()>& between = {});

// Paints the desktop in one colour, where the compositor looks for the wallpaper too.
void set_desktop_colour(unsigned char red, unsigned char green, unsigned char blue);

// Asks the window manager to close the top-level X window `xid`, as its close button would.
void request_wm_close(unsigned long xid);

}  // namespace nuvel::testing
