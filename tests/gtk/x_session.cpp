/*
 * Runs a private X server, with a window manager and compositor on request, as child processes,
 * and gives tests helpers to run tools, wait and act on the display. XSession learns the display
 * number from Xvfb through a pipe and exports it as DISPLAY before it starts the other programs,
 * which find the server by it. The helpers that open the default display rely on the same
 * variable.
 */
#include "x_session.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace nuvel::testing {
namespace {

using namespace std::chrono_literals;

// The result points into the strings of argv, which must outlive it unchanged. The null ends the
// list, as exec requires.
std::vector<char*> c_argv(std::vector<std::string>& argv) {
  std::vector<char*> out;
  for (auto& arg : argv) out.push_back(arg.data());
  out.push_back(nullptr);
  return out;
}

bool root_has_property(Display* display, const char* name) {
  // With True the atom is not created, so a name no client has used yet gives None.
  Atom atom = XInternAtom(display, name, True);
  if (atom == None) return false;
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  int status = XGetWindowProperty(display, DefaultRootWindow(display), atom, 0, 1, False,
                                  AnyPropertyType, &type, &format, &count, &after, &data);
  if (data != nullptr) XFree(data);
  // A missing property also returns Success, but with type None.
  return status == Success && type != None;
}

bool selection_owned(Display* display, const char* name) {
  Atom atom = XInternAtom(display, name, False);
  return XGetSelectionOwner(display, atom) != None;
}

// Children die with the test process, however it ends, and never hold its output open.
pid_t spawn_child(std::vector<std::string> argv, int keep_fd, const char* log = "/dev/null") {
  // Built before the fork, because the child of a threaded process should not allocate memory
  // before exec.
  auto args = c_argv(argv);
  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    int null = ::open("/dev/null", O_RDWR);
    int out = ::open(log, O_WRONLY | O_CREAT | O_APPEND, 0600);
    ::dup2(null, 0);
    ::dup2(out, 1);
    ::dup2(out, 2);
    // Closes what the child inherited above stderr except keep_fd; -1 matches no descriptor, so
    // nothing is spared.
    for (int fd = 3; fd < 1024; ++fd) {
      if (fd != keep_fd) ::close(fd);
    }
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  // A program that cannot be run is not noticed here: its child just exits with 127.
  return pid;
}

}  // namespace

XSession::XSession(Options options) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) throw std::runtime_error("pipe failed");
  // With -displayfd the server picks a free display number and writes it when it is ready, so
  // reading the pipe is also the wait for its start. -noreset keeps its state when the last client
  // leaves, as the probe below may be.
  std::vector<std::string> server{"Xvfb",      "-displayfd", std::to_string(pipe_fds[1]),
                                  "-screen",   "0",          options.screen,
                                  "-nolisten", "tcp",        "-noreset"};
  server.insert(server.end(), options.server_arguments.begin(), options.server_arguments.end());
  children_.push_back(spawn_child(std::move(server), pipe_fds[1]));
  ::close(pipe_fds[1]);
  // "99" and a newline give ":99". The parent has closed its own write end, so a server that dies
  // ends the read with no digits instead of blocking it.
  std::string number;
  char c = 0;
  while (::read(pipe_fds[0], &c, 1) == 1 && c != '\n') number.push_back(c);
  ::close(pipe_fds[0]);
  if (number.empty()) throw std::runtime_error("Xvfb did not report its display");
  display_ = ":" + number;
  ::setenv("DISPLAY", display_.c_str(), 1);
  ::unsetenv("WAYLAND_DISPLAY");

  Display* probe = XOpenDisplay(display_.c_str());
  if (probe == nullptr) throw std::runtime_error("cannot connect to " + display_);
  if (options.window_manager) {
    spawn({"openbox", "--sm-disable"});
    // The window manager sets this property on the root window, so its presence shows that openbox
    // has taken over.
    if (!wait_until([&] { return root_has_property(probe, "_NET_SUPPORTING_WM_CHECK"); }, 30s)) {
      throw std::runtime_error("openbox did not start");
    }
  }
  if (options.compositor) {
    spawn({"xcompmgr"});
    if (!wait_until([&] { return selection_owned(probe, "_NET_WM_CM_S0"); }, 30s)) {
      throw std::runtime_error("xcompmgr did not start");
    }
  }
  XCloseDisplay(probe);
}

XSession::~XSession() {
  // In reverse order, so that the clients end before the server they are connected to.
  for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
    ::kill(*it, SIGTERM);
    int status = 0;
    ::waitpid(*it, &status, 0);
  }
}

void XSession::spawn(std::vector<std::string> argv) {
  children_.push_back(spawn_child(std::move(argv), -1));
}

ChildProcess::ChildProcess(std::vector<std::string> argv, const std::string& log)
    : pid_(spawn_child(std::move(argv), -1, log.c_str())) {}

ChildProcess::~ChildProcess() {
  // Once reaped, the pid may belong to another process and must not be signalled.
  if (reaped_) return;
  ::kill(pid_, SIGTERM);
  // running() also reaps the child, so only one that outlasts the ten seconds has to be killed and
  // waited for here.
  if (!wait_until([&] { return !running(); }, 10s)) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
}

bool ChildProcess::running() {
  if (reaped_) return false;
  int status = 0;
  // Gives 0 while the child lives and its pid once it has ended. That can be collected only once,
  // hence the flag.
  if (::waitpid(pid_, &status, WNOHANG) == pid_) reaped_ = true;
  return !reaped_;
}

// Returns what the tool wrote to standard output. A failed start gives an empty string, and the
// exit status is dropped.
std::string run_tool(const std::vector<std::string>& argv_in) {
  std::vector<std::string> argv = argv_in;
  int out[2];
  // Close-on-exec, so that a process the program under test starts meanwhile (a web process) does
  // not inherit the write end and hold the read below open after the tool has ended.
  if (::pipe2(out, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The duplicate does not carry close-on-exec, so the tool keeps it as its standard output.
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  auto args = c_argv(argv);
  pid_t pid = 0;
  int failed = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  std::string text;
  if (failed == 0) {
    char buffer[4096];
    ssize_t got = 0;
    while ((got = ::read(out[0], buffer, sizeof buffer)) > 0) text.append(buffer, got);
    // Waited for after the output has ended: a tool blocked on a full pipe would never exit.
    int status = 0;
    ::waitpid(pid, &status, 0);
  }
  ::close(out[0]);
  return text;
}

// With the key "Width:", "Width: 640" gives 640, as stoi skips the space. A missing key gives -1;
// a key with no number after it makes stoi throw.
int geometry_value(const std::string& info, const std::string& key) {
  std::size_t at = info.find(key);
  return at == std::string::npos ? -1 : std::stoi(info.substr(at + key.size()));
}

bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit,
                const std::function<void()>& between) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    // between() replaces the sleep, so it has to pace itself or the loop spins.
    if (between) {
      between();
    } else {
      std::this_thread::sleep_for(20ms);
    }
  }
  // One last look, for a condition met during the final pause.
  return done();
}

void set_desktop_colour(unsigned char red, unsigned char green, unsigned char blue) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return;
  int screen = DefaultScreen(display);
  Window root = RootWindow(display, screen);
  unsigned width = DisplayWidth(display, screen);
  unsigned height = DisplayHeight(display, screen);
  Pixmap wallpaper = XCreatePixmap(display, root, width, height, DefaultDepth(display, screen));
  GC gc = XCreateGC(display, wallpaper, 0, nullptr);
  // Packs the colour as 0xRRGGBB: 18, 52, 86 becomes 0x123456.
  XSetForeground(display, gc, (static_cast<unsigned long>(red) << 16) | (green << 8) | blue);
  XFillRectangle(display, wallpaper, gc, 0, 0, width, height);
  XFreeGC(display, gc);
  XSetWindowBackgroundPixmap(display, root, wallpaper);
  XClearWindow(display, root);
  // Publishes the pixmap's id on the root window, where programs that paint the backdrop
  // themselves, such as a compositor, look for it.
  for (const char* name : {"_XROOTPMAP_ID", "ESETROOT_PMAP_ID"}) {
    XChangeProperty(display, root, XInternAtom(display, name, False), XA_PIXMAP, 32,
                    PropModeReplace, reinterpret_cast<unsigned char*>(&wallpaper), 1);
  }
  // The wallpaper outlives this connection.
  XSetCloseDownMode(display, RetainPermanent);
  XCloseDisplay(display);
}

void request_wm_close(unsigned long xid) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = xid;
  event.xclient.message_type = XInternAtom(display, "_NET_CLOSE_WINDOW", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = CurrentTime;
  event.xclient.data.l[1] = 2;  // source: a pager or the user
  // Sent to the root window, where the window manager listens; the window to close is named inside
  // the event.
  XSendEvent(display, DefaultRootWindow(display), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XFlush(display);
  XCloseDisplay(display);
}

}  // namespace nuvel::testing
