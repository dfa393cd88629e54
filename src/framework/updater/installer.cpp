/*
 * Stores a downloaded installer in a folder of its own, maps files for reading and starts a
 * program detached from this process. The installer file is created, filled piece by piece and
 * then finished, which closes it; it must be closed before it is started, because Linux refuses to
 * execute a file that is open for writing. Unless told to keep it, the owning object removes the
 * folder when it is destroyed.
 */
#include "framework/updater/installer.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <utility>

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

// "basicUi" succeeds with an empty list, which differs from the error for an unknown mode.
Result<std::vector<std::string>> install_mode_arguments(std::string_view mode) {
  if (mode == "passive") return std::vector<std::string>{"--", "--passive"};
  if (mode == "quiet") return std::vector<std::string>{"--quiet", "--", "--quiet"};
  if (mode == "basicUi") return std::vector<std::string>{};
  return fail("unknown install mode: " + std::string(mode));
}

// mkdtemp replaces the X's in `pattern` itself, so afterwards the string holds the real path. The
// folder it makes is open to this user only.
Result<PrivateInstaller> PrivateInstaller::create(const std::filesystem::path& parent) {
  std::string pattern = (parent / "update-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    return fail("cannot create a folder for the installer: " + os_error_text(errno));
  }
  std::filesystem::path folder(pattern);
  std::filesystem::path file = folder / "installer.run";
  // O_EXCL insists on a new file, O_CLOEXEC keeps the descriptor out of programs started
  // meanwhile, and mode 0700 makes the file executable.
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0700);
  if (fd < 0) {
    // Saved first, because removing the folder can change errno.
    int code = errno;
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return fail("cannot create the installer file: " + os_error_text(code));
  }
  return PrivateInstaller(std::move(folder), fd);
}

// Leaves `other` with fd -1 and keep_ true, so its destructor neither closes the file nor removes
// the folder that now belongs here.
PrivateInstaller::PrivateInstaller(PrivateInstaller&& other) noexcept
    : folder_(std::move(other.folder_)),
      fd_(std::exchange(other.fd_, -1)),
      keep_(std::exchange(other.keep_, true)) {}

PrivateInstaller::~PrivateInstaller() {
  if (fd_ >= 0) ::close(fd_);
  if (keep_) return;
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

// write may take only part: if 4 of 10 bytes go out, the loop goes on with the other 6. A signal
// before anything was written just repeats the call. After a failure, part of the piece may
// already be in the file.
Status PrivateInstaller::append(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t put = ::write(fd_, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return fail("cannot write the installer file: " + os_error_text(errno));
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
  return {};
}

// Gives up the descriptor before closing, so the destructor does not close it again even when
// close fails. The result matters, since close can report a write error that came late. A second
// call fails, and so does an append after it.
Status PrivateInstaller::finish() {
  int fd = std::exchange(fd_, -1);
  if (::close(fd) != 0) return fail("cannot write the installer file: " + os_error_text(errno));
  return {};
}

// Goes by the name prefix that PrivateInstaller::create uses, so call it only while no such folder
// in `parent` is still needed. A missing `parent` and folders that cannot be removed are passed
// over silently.
void remove_finished_installers(const std::filesystem::path& parent) {
  std::error_code error;
  for (std::filesystem::directory_iterator it(parent, error), end; !error && it != end;
       it.increment(error)) {
    if (!it->path().filename().string().starts_with("update-")) continue;
    std::error_code ignored;
    std::filesystem::remove_all(it->path(), ignored);
  }
}

Result<MappedFile> MappedFile::open(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return fail("cannot read " + path.string() + ": " + os_error_text(errno));
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    int code = errno;
    ::close(fd);
    return fail("cannot read " + path.string() + ": " + os_error_text(code));
  }
  auto size = static_cast<std::size_t>(info.st_size);
  // mmap refuses a length of zero, so an empty file becomes a null pointer with size 0, which the
  // destructor does not unmap.
  if (size == 0) {
    ::close(fd);
    return MappedFile(nullptr, 0);
  }
  void* data = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  // Taken before close, which may change errno. The mapping stays valid once the descriptor is
  // closed.
  int code = errno;
  ::close(fd);
  if (data == MAP_FAILED) return fail("cannot read " + path.string() + ": " + os_error_text(code));
  return MappedFile(static_cast<const std::uint8_t*>(data), size);
}

MappedFile::MappedFile(MappedFile&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

MappedFile::~MappedFile() {
  if (data_ != nullptr) ::munmap(const_cast<std::uint8_t*>(data_), size_);
}

// Returns the child's process id without waiting for it. The arguments go to the program directly,
// with no shell to split or expand them.
Result<pid_t> start_program(const std::filesystem::path& program,
                            const std::vector<std::string>& arguments) {
  std::string path = program.string();
  std::vector<char*> argv;
  argv.push_back(path.data());
  // argv needs writable pointers, so they point into these copies, which must stay unchanged until
  // posix_spawn returns.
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
  // The mask and the default signals set above take effect only with their flags here.
  posix_spawnattr_setflags(&setup.attributes,
                           POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);
  posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // Closes every descriptor from 3 up in the child; standard output and error stay shared with
  // this process.
  posix_spawn_file_actions_addclosefrom_np(&setup.actions, STDERR_FILENO + 1);

  pid_t child = 0;
  int code =
      ::posix_spawn(&child, path.c_str(), &setup.actions, &setup.attributes, argv.data(), environ);
  // posix_spawn returns its error code directly, so errno is not read.
  if (code != 0) return fail("cannot start the installer: " + os_error_text(code));
  return child;
}

}  // namespace nuvel::fw::updater
