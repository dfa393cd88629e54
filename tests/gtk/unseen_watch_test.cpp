// The screen watch on a private Xvfb: the screen saver switched by xset, the session lock told by a
// stand-in screen-saver service on a private session bus; and the watch of input that goes past
// the X server, with a stand-in idle monitor. Each test needs a process of its own, as ctest runs
// them: a process keeps the display and the session bus it used first.
#include "framework/gtk/unseen_watch.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "framework/gtk/input_elsewhere_watch.h"
#include "x_session.h"

namespace nuvel::fw::gtk {
namespace {

using namespace std::chrono_literals;
using testing::run_tool;
using testing::wait_until;

constexpr auto kPatience = 10s;

void pump() {
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  g_usleep(10'000);
}

// A display of its own and a session bus as asked: none, or a private one.
class WatchedDesktop {
 public:
  explicit WatchedDesktop(testing::XSession::Options options, bool session_bus = false)
      : x_(std::move(options)) {
    if (session_bus) {
      folder_ = ::testing::TempDir() + "nuvel-unseen-" + std::to_string(::getpid());
      std::filesystem::create_directories(folder_);
      const std::string socket = folder_ + "/bus";
      address_ = "unix:path=" + socket;
      bus_ = std::make_unique<testing::ChildProcess>(
          std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--address=" + address_},
          folder_ + "/bus.log");
      EXPECT_TRUE(wait_until([&] { return std::filesystem::exists(socket); }, kPatience));
    }
    ::setenv("DBUS_SESSION_BUS_ADDRESS", session_bus ? address_.c_str() : "disabled:", 1);
    EXPECT_TRUE(gtk_init_check(nullptr, nullptr));
  }
  ~WatchedDesktop() {
    bus_.reset();
    if (!folder_.empty()) std::filesystem::remove_all(folder_);
  }

  const std::string& bus_address() const { return address_; }

  // Starts the watch; what it reports goes to heard().
  void watch() {
    watch_ = std::make_unique<UnseenWatch>(gdk_display_get_default(),
                                           [this](bool unseen) { heard_.push_back(unseen); });
  }
  const std::vector<bool>& heard() const { return heard_; }
  bool hears(std::size_t count) {
    return wait_until([&] { return heard_.size() >= count; }, kPatience, pump);
  }

  // Starts the watch of input that goes past the X server; each telling counts in elsewhere().
  void watch_elsewhere() {
    elsewhere_watch_ = std::make_unique<InputElsewhereWatch>(
        gdk_display_get_default(), [this] { ++elsewhere_; }, 50ms);
  }
  int elsewhere() const { return elsewhere_; }

 private:
  testing::XSession x_;
  std::string folder_;
  std::string address_;
  std::unique_ptr<testing::ChildProcess> bus_;
  std::vector<bool> heard_;
  std::unique_ptr<UnseenWatch> watch_;
  int elsewhere_ = 0;
  std::unique_ptr<InputElsewhereWatch> elsewhere_watch_;
};

// Owns a name on its own connection with one object of one interface, as a desktop's service
// does; each method call is answered by `answer`.
class StandInService {
 public:
  StandInService(const std::string& address, const char* name, const char* path,
                 const char* introspection, std::function<GVariant*()> answer)
      : name_(name), path_(path), answer_(std::move(answer)) {
    GError* error = nullptr;
    connection_ = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    EXPECT_NE(connection_, nullptr) << (error ? error->message : "");
    g_clear_error(&error);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(introspection, nullptr);
    static const GDBusInterfaceVTable vtable = {&StandInService::on_call, nullptr, nullptr, {}};
    object_ = g_dbus_connection_register_object(connection_, path, node->interfaces[0], &vtable,
                                                this, nullptr, nullptr);
    g_dbus_node_info_unref(node);
    owned_ = g_bus_own_name_on_connection(connection_, name, G_BUS_NAME_OWNER_FLAGS_NONE, nullptr,
                                          nullptr, nullptr, nullptr);
  }
  ~StandInService() {
    leave();
    g_dbus_connection_unregister_object(connection_, object_);
    g_object_unref(connection_);
  }

  // A signal of the service's interface (named as the service), from its object.
  void emit(const char* signal, GVariant* parameters) {
    g_dbus_connection_emit_signal(connection_, nullptr, path_, name_, signal, parameters, nullptr);
  }
  // Gives the name up, as a service that quits.
  void leave() {
    if (owned_ != 0) g_bus_unown_name(owned_);
    owned_ = 0;
  }

 private:
  static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                      GVariant*, GDBusMethodInvocation* invocation, gpointer self) {
    g_dbus_method_invocation_return_value(invocation,
                                          static_cast<StandInService*>(self)->answer_());
  }

  const char* name_;
  const char* path_;
  std::function<GVariant*()> answer_;
  GDBusConnection* connection_ = nullptr;
  guint object_ = 0;
  guint owned_ = 0;
};

// org.freedesktop.ScreenSaver, as a desktop's screen locker keeps it.
class StandInScreenSaver {
 public:
  StandInScreenSaver(const std::string& address, bool active)
      : active_(active),
        service_(address, "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                 "<node><interface name='org.freedesktop.ScreenSaver'>"
                 "<method name='GetActive'><arg type='b' direction='out'/></method>"
                 "<signal name='ActiveChanged'><arg type='b'/></signal>"
                 "</interface></node>",
                 [this] { return g_variant_new("(b)", active_); }) {}

  void set_active(bool active) {
    active_ = active;
    service_.emit("ActiveChanged", g_variant_new("(b)", active));
  }
  // Gives the name up, as a locker that quits.
  void leave() { service_.leave(); }

 private:
  bool active_;
  StandInService service_;
};

// mutter's idle monitor, telling how long since it saw input: `idle` as set.
class StandInIdleMonitor {
 public:
  StandInIdleMonitor(const std::string& address, std::chrono::milliseconds idle)
      : idle_(idle),
        service_(address, "org.gnome.Mutter.IdleMonitor", "/org/gnome/Mutter/IdleMonitor/Core",
                 "<node><interface name='org.gnome.Mutter.IdleMonitor'>"
                 "<method name='GetIdletime'><arg type='t' direction='out'/></method>"
                 "</interface></node>",
                 [this] {
                   ++asked_;
                   return g_variant_new("(t)", static_cast<guint64>(idle_.count()));
                 }) {}

  void set_idle(std::chrono::milliseconds idle) { idle_ = idle; }
  int asked() const { return asked_; }

 private:
  std::chrono::milliseconds idle_;
  int asked_ = 0;
  StandInService service_;
};

TEST(UnseenWatch, TheScreenSaverStartedAndEndedByXset) {
  WatchedDesktop desktop({.window_manager = false});
  desktop.watch();
  pump();
  EXPECT_TRUE(desktop.heard().empty());
  run_tool({"xset", "s", "activate"});
  ASSERT_TRUE(desktop.hears(1));
  // Activated again while on: nothing changes.
  run_tool({"xset", "s", "activate"});
  run_tool({"xset", "s", "reset"});
  ASSERT_TRUE(desktop.hears(2));
  run_tool({"xset", "s", "activate"});
  ASSERT_TRUE(desktop.hears(3));
  EXPECT_EQ(desktop.heard(), (std::vector<bool>{true, false, true}));
}

TEST(UnseenWatch, AScreenSaverAlreadyOnIsToldAtOnce) {
  WatchedDesktop desktop({.window_manager = false});
  run_tool({"xset", "s", "activate"});
  desktop.watch();
  EXPECT_EQ(desktop.heard(), (std::vector<bool>{true}));
}

TEST(UnseenWatch, TheSessionLockFromTheScreenSaverService) {
  WatchedDesktop desktop({.window_manager = false}, true);
  StandInScreenSaver locker(desktop.bus_address(), true);
  desktop.watch();
  // Asked when the service is found.
  ASSERT_TRUE(desktop.hears(1));
  locker.set_active(false);
  ASSERT_TRUE(desktop.hears(2));
  locker.set_active(true);
  ASSERT_TRUE(desktop.hears(3));
  // A locker that goes leaves the lock unknown, which counts as seen.
  locker.leave();
  ASSERT_TRUE(desktop.hears(4));
  EXPECT_EQ(desktop.heard(), (std::vector<bool>{true, false, true, false}));
}

TEST(UnseenWatch, NothingWithoutTheScreenSaverExtensionOrASessionBus) {
  WatchedDesktop desktop(
      {.window_manager = false, .server_arguments = {"-extension", "MIT-SCREEN-SAVER"}});
  desktop.watch();
  // The core protocol's screen saver still runs; nothing tells of it.
  run_tool({"xset", "s", "activate"});
  const auto until = std::chrono::steady_clock::now() + 1s;
  while (std::chrono::steady_clock::now() < until) pump();
  EXPECT_TRUE(desktop.heard().empty());
}

TEST(InputElsewhereWatch, InputTheIdleMonitorSawLaterThanTheXServer) {
  WatchedDesktop desktop({.window_manager = false}, true);
  desktop.watch_elsewhere();
  // No idle monitor on the bus: nothing to compare with.
  const auto until = std::chrono::steady_clock::now() + 500ms;
  while (std::chrono::steady_clock::now() < until) pump();
  EXPECT_EQ(desktop.elsewhere(), 0);
  // The desktop saw input just now; Xvfb has had none since it started.
  StandInIdleMonitor monitor(desktop.bus_address(), 0ms);
  ASSERT_TRUE(wait_until([&] { return desktop.elsewhere() > 0; }, kPatience, pump));
  // The desktop's last input older than the X server's: nothing more is told.
  monitor.set_idle(1h);
  pump();
  const int told = desktop.elsewhere();
  const int asked = monitor.asked();
  ASSERT_TRUE(wait_until([&] { return monitor.asked() >= asked + 3; }, kPatience, pump));
  EXPECT_EQ(desktop.elsewhere(), told);
}

}  // namespace
}  // namespace nuvel::fw::gtk
