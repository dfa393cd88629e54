// A stand-in for the desktop's secret service on the session bus, for the backend's tests.
//   fake_secret_service silent             owns the name and never answers anything
//   fake_secret_service prompt <ms>        stores through a prompt that completes after <ms>
//   fake_secret_service dismiss <ms>       the same prompt, dismissed after <ms>
// Prints "ready" once it owns org.freedesktop.secrets, then serves until killed.
#include <gio/gio.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

// These paths are handed out in replies and signals only; no object is registered on the bus for
// them, since the filter answers by method name and ignores the path a call was sent to.
constexpr const char* kCollection = "/org/freedesktop/secrets/collection/login";
constexpr const char* kPrompt = "/org/freedesktop/secrets/prompt/p1";
constexpr const char* kItem = "/org/freedesktop/secrets/collection/login/i1";

// One instance lives in main's frame and is shared by pointer with GDBus's worker thread and the
// prompt threads. It has no lock: main fills it before installing the filter, and afterwards it is
// only read.
struct Mode {
  bool silent = true;
  bool dismiss = false;
  int prompt_ms = 0;
  GDBusConnection* bus = nullptr;
};

// The element type is spelled out because GLib cannot infer it from an array with no children.
GVariant* empty_properties() {
  return g_variant_new("(@a{sv})", g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0));
}

// The wait needs its own thread: sleeping in the filter would block GDBus's worker and with it
// every other message on the connection. The thread is detached, so mode must stay valid until the
// process ends.
void complete_prompt_later(Mode* mode) {
  std::thread([mode] {
    std::this_thread::sleep_for(std::chrono::milliseconds(mode->prompt_ms));
    // The new variant is floating and the "v" in the signal's "(bv)" body takes it over, so it is
    // not unreferenced here.
    GVariant* result = mode->dismiss ? g_variant_new_string("") : g_variant_new_object_path(kItem);
    g_dbus_connection_emit_signal(mode->bus, nullptr, kPrompt, "org.freedesktop.Secret.Prompt",
                                  "Completed", g_variant_new("(bv)", mode->dismiss, result),
                                  nullptr);
    g_dbus_connection_flush_sync(mode->bus, nullptr, nullptr);
  }).detach();
}

// The answer to one method call, or null to answer with an error.
GVariant* answer(Mode* mode, const std::string& member, GVariant* body) {
  if (member == "GetAll") {
    // "&s" borrows the string from body, so it must not be freed and is valid only as long as the
    // message.
    const gchar* interface = nullptr;
    g_variant_get(body, "(&s)", &interface);
    if (std::string(interface) != "org.freedesktop.Secret.Service") return empty_properties();
    GVariantBuilder properties;
    g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
    const gchar* collections[] = {kCollection};
    g_variant_builder_add(&properties, "{sv}", "Collections", g_variant_new_objv(collections, 1));
    return g_variant_new("(a{sv})", &properties);
  }
  if (member == "OpenSession") {
    const gchar* algorithm = nullptr;
    GVariant* input = nullptr;
    // Unlike the borrowed "&s", "v" hands back a new reference, hence the unref below.
    g_variant_get(body, "(&sv)", &algorithm, &input);
    g_variant_unref(input);
    // Any other algorithm gets the NotSupported error, which leaves the client to ask again with
    // "plain".
    if (std::string(algorithm) != "plain") return nullptr;
    return g_variant_new("(vo)", g_variant_new_string(""), "/org/freedesktop/secrets/session/s1");
  }
  if (member == "ReadAlias") return g_variant_new("(o)", kCollection);
  // "/" stands for no item yet: the caller has to call Prompt on the returned path and wait for
  // its Completed signal.
  if (member == "CreateItem") return g_variant_new("(oo)", "/", kPrompt);
  if (member == "Prompt") {
    complete_prompt_later(mode);
    return g_variant_new("()");
  }
  return nullptr;
}

// Runs on GDBus's worker thread for every incoming message.
GDBusMessage* filter(GDBusConnection* bus, GDBusMessage* message, gboolean incoming,
                     gpointer data) {
  // Outgoing messages and replies must pass through unchanged; swallowing them would also lose the
  // answer to main's own RequestName call.
  if (!incoming || g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL) {
    return message;
  }
  auto* mode = static_cast<Mode*>(data);
  // In silent mode the call is still consumed below but gets no reply, so the caller waits until
  // its own timeout.
  if (!mode->silent) {
    GVariant* body = g_dbus_message_get_body(message);
    GVariant* value = answer(mode, g_dbus_message_get_member(message),
                             body != nullptr ? body : g_variant_new("()"));
    // A null value becomes an error reply, so a client calling an unhandled method fails at once
    // instead of waiting.
    GDBusMessage* reply = value != nullptr ? g_dbus_message_new_method_reply(message)
                                           : g_dbus_message_new_method_error(
                                                 message, "org.freedesktop.DBus.Error.NotSupported",
                                                 "not supported by the fake service");
    if (value != nullptr) g_dbus_message_set_body(reply, value);
    g_dbus_connection_send_message(bus, reply, G_DBUS_SEND_MESSAGE_FLAGS_NONE, nullptr, nullptr);
    g_object_unref(reply);
  }
  // The filter owns the message it receives. Returning null stops further handling, so the
  // reference has to be dropped here.
  g_object_unref(message);
  return nullptr;
}

}  // namespace

// Without arguments the mode is silent; any word other than "silent" or "dismiss" gives a prompt
// that completes, after 0 ms if no delay is given.
int main(int argc, char** argv) {
  Mode mode;
  std::string name = argc > 1 ? argv[1] : "silent";
  mode.silent = name == "silent";
  mode.dismiss = name == "dismiss";
  mode.prompt_ms = argc > 2 ? std::atoi(argv[2]) : 0;

  GError* error = nullptr;
  mode.bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (mode.bus == nullptr) {
    std::fprintf(stderr, "fake secret service: %s\n", error->message);
    return 1;
  }
  // The filter goes in before the name is requested, so a client that finds the name cannot get a
  // call in ahead of it.
  g_dbus_connection_add_filter(mode.bus, filter, &mode, nullptr);
  GVariant* owned = g_dbus_connection_call_sync(
      mode.bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "RequestName", g_variant_new("(su)", "org.freedesktop.secrets", 4u), G_VARIANT_TYPE("(u)"),
      G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
  if (owned == nullptr) {
    std::fprintf(stderr, "fake secret service: %s\n", error->message);
    return 1;
  }
  g_variant_unref(owned);
  std::printf("ready\n");
  // Output to a pipe is buffered, and the loop below never quits, so without the flush a parent
  // waiting for "ready" would not see it.
  std::fflush(stdout);
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_main_loop_run(loop);
  return 0;
}
