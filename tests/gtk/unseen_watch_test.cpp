// The screen watch on a private Xvfb: the screen saver switched by xset, the session lock told by a
// stand-in screen-saver service on a private session bus. Each test needs a process of its own, as
// ctest runs them: a process keeps the display and the session bus it used first.
#include "framework/gtk/unseen_watch.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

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

 private:
  testing::XSession x_;
  std::string folder_;
  std::string address_;
  std::unique_ptr<testing::ChildProcess> bus_;
  std::vector<bool> heard_;
  std::unique_ptr<UnseenWatch> watch_;
};

// Owns org.freedesktop.ScreenSaver on its own connection, as a desktop's screen locker does.
class StandInScreenSaver {
 public:
  StandInScreenSaver(const std::string& address, bool active) : active_(active) {
    GError* error = nullptr;
    connection_ = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    EXPECT_NE(connection_, nullptr) << (error ? error->message : "");
    g_clear_error(&error);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    static const GDBusInterfaceVTable vtable = {&StandInScreenSaver::on_call, nullptr, nullptr, {}};
    object_ = g_dbus_connection_register_object(connection_, kPath, node->interfaces[0], &vtable,
                                                this, nullptr, nullptr);
    g_dbus_node_info_unref(node);
    name_ = g_bus_own_name_on_connection(connection_, kName, G_BUS_NAME_OWNER_FLAGS_NONE, nullptr,
                                         nullptr, nullptr, nullptr);
  }
  ~StandInScreenSaver() {
    leave();
    g_dbus_connection_unregister_object(connection_, object_);
    g_object_unref(connection_);
  }

  void set_active(bool active) {
    active_ = active;
    g_dbus_connection_emit_signal(connection_, nullptr, kPath, kName, "ActiveChanged",
                                  g_variant_new("(b)", active), nullptr);
  }
  // Gives the name up, as a locker that quits.
  void leave() {
    if (name_ != 0) g_bus_unown_name(name_);
    name_ = 0;
  }

 private:
  static constexpr const char* kName = "org.freedesktop.ScreenSaver";
  static constexpr const char* kPath = "/org/freedesktop/ScreenSaver";
  static constexpr const char* kIntrospection =
      "<node><interface name='org.freedesktop.ScreenSaver'>"
      "<method name='GetActive'><arg type='b' direction='out'/></method>"
      "<signal name='ActiveChanged'><arg type='b'/></signal>"
      "</interface></node>";

  static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                      GVariant*, GDBusMethodInvocation* invocation, gpointer self) {
    g_dbus_method_invocation_return_value(
        invocation, g_variant_new("(b)", static_cast<StandInScreenSaver*>(self)->active_));
  }

  GDBusConnection* connection_ = nullptr;
  guint object_ = 0;
  guint name_ = 0;
  bool active_;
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

}  // namespace
}  // namespace nuvel::fw::gtk
