// What the installer test needs of the program and the desktop, each through the real code:
//   release_probe autostart <config folder> <program>   writes the program's auto-start entry
//   release_probe launch <desktop file> [<action>]      starts the entry (or one of its actions)
//   release_probe actions <desktop file>                prints "<id> <name>" per action
//   release_probe secret-set <key> <value>              stores a secret as the program does
//   release_probe secret-get <key>                      prints it, or exits 1 when there is none
#include <gio/gdesktopappinfo.h>

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "framework/secrets/libsecret_backend.h"
#include "framework/secrets/secrets_plugin.h"
#include "main/build_settings.h"
#include "main/xdg_autostart.h"

namespace {

int usage() {
  std::fputs("usage: release_probe autostart|launch|actions|secret-set|secret-get ...\n", stderr);
  return 2;
}

std::unique_ptr<nuvel::fw::SecretBackend> program_secrets() {
  return nuvel::fw::make_libsecret_backend(
      nuvel::fw::secret_schema_name(nuvel::build_settings::identifier),
      std::string(nuvel::build_settings::product_name) + ": ");
}

GDesktopAppInfo* load_entry(const char* file) {
  GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(file);
  if (info == nullptr) std::fprintf(stderr, "release_probe: cannot read %s\n", file);
  return info;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return usage();
  const std::string_view command = argv[1];
  if (command == "autostart" && argc == 4) {
    auto written =
        nuvel::XdgAutostart(argv[2]).enable(argv[3], nuvel::build_settings::product_name);
    if (!written) std::fprintf(stderr, "release_probe: %s\n", written.error().c_str());
    return written ? 0 : 1;
  }
  if (command == "launch" && (argc == 3 || argc == 4)) {
    GDesktopAppInfo* info = load_entry(argv[2]);
    if (info == nullptr) return 1;
    bool launched = true;
    if (argc == 4) {
      g_desktop_app_info_launch_action(info, argv[3], nullptr);
    } else {
      GError* error = nullptr;
      launched = g_app_info_launch(G_APP_INFO(info), nullptr, nullptr, &error);
      if (!launched) std::fprintf(stderr, "release_probe: %s\n", error->message);
      g_clear_error(&error);
    }
    g_object_unref(info);
    return launched ? 0 : 1;
  }
  if (command == "actions" && argc == 3) {
    GDesktopAppInfo* info = load_entry(argv[2]);
    if (info == nullptr) return 1;
    for (const gchar* const* action = g_desktop_app_info_list_actions(info); *action != nullptr;
         ++action) {
      gchar* name = g_desktop_app_info_get_action_name(info, *action);
      std::printf("%s %s\n", *action, name);
      g_free(name);
    }
    g_object_unref(info);
    return 0;
  }
  if (command == "secret-set" && argc == 4) {
    auto stored = program_secrets()->set(argv[2], argv[3]);
    if (!stored) std::fprintf(stderr, "release_probe: %s\n", stored.error().c_str());
    return stored ? 0 : 1;
  }
  if (command == "secret-get" && argc == 3) {
    auto found = program_secrets()->get(argv[2]);
    if (!found) std::fprintf(stderr, "release_probe: %s\n", found.error().c_str());
    if (!found || !*found) return 1;
    std::printf("%s\n", (*found)->c_str());
    return 0;
  }
  return usage();
}
