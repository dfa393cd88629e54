#include "framework/updater/installer.h"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "framework/os_error.h"

extern char** environ;

namespace nuvel::fw::updater {
namespace {

// posix_spawn attributes and file actions, destroyed on every path.
struct SpawnSetup {
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_t actions;
  SpawnSetup() {
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_init(&actions);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

}  // namespace

Result<std::vector<std::string>> install_mode_arguments(std::string_view mode) {
  if (mode == "passive") return std::vector<std::string>{"--", "--passive"};
  if (mode == "quiet") return std::vector<std::string>{"--quiet", "--", "--quiet"};
  if (mode == "basicUi") return std::vector<std::string>{};
  return fail("unknown install mode: " + std::string(mode));
}

Result<std::filesystem::path> write_private_executable(const std::filesystem::path& parent,
                                                       std::span<const std::uint8_t> bytes) {
  std::string pattern = (parent / "update-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    return fail("cannot create a folder for the installer: " + os_error_text(errno));
  }
  std::filesystem::path folder(pattern);
  std::filesystem::path file = folder / "installer.run";
  auto give_up = [&](std::string_view what, int code) {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return fail(std::string(what) + os_error_text(code));
  };
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0700);
  if (fd < 0) return give_up("cannot create the installer file: ", errno);
  std::size_t written = 0;
  while (written < bytes.size()) {
    ssize_t put = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) {
      int code = errno;
      ::close(fd);
      return give_up("cannot write the installer file: ", code);
    }
    written += static_cast<std::size_t>(put);
  }
  if (::close(fd) != 0) return give_up("cannot write the installer file: ", errno);
  return file;
}

Result<pid_t> start_program(const std::filesystem::path& program,
                            const std::vector<std::string>& arguments) {
  std::string path = program.string();
  std::vector<char*> argv;
  argv.push_back(path.data());
  std::vector<std::string> copies = arguments;
  for (std::string& argument : copies) argv.push_back(argument.data());
  argv.push_back(nullptr);

  SpawnSetup setup;
  // The child starts with no blocked signals and default dispositions, away from our session.
  sigset_t none;
  sigemptyset(&none);
  sigset_t all;
  sigfillset(&all);
  posix_spawnattr_setsigmask(&setup.attributes, &none);
  posix_spawnattr_setsigdefault(&setup.attributes, &all);
  posix_spawnattr_setflags(&setup.attributes,
                           POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);
  posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&setup.actions, STDERR_FILENO + 1);

  pid_t child = 0;
  int code =
      ::posix_spawn(&child, path.c_str(), &setup.actions, &setup.attributes, argv.data(), environ);
  if (code != 0) return fail("cannot start the installer: " + os_error_text(code));
  return child;
}

}  // namespace nuvel::fw::updater
