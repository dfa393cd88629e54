#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "framework/result.h"

namespace nuvel::fw::updater {

// The installer's arguments for an install mode. The run bundle (a makeself archive) reads its
// own options first and hands what follows "--" to the installer's script: "passive" (progress
// shown, no questions) is "-- --passive", "quiet" is "--quiet -- --quiet" (the unpacking silent
// too), "basicUi" takes none. Any other mode is refused.
Result<std::vector<std::string>> install_mode_arguments(std::string_view mode);

// The installer as it is downloaded, where only this user can reach it: a fresh folder
// "update-XXXXXX" (mode 0700) under the facility's folder, holding the file "installer.run",
// created anew (mode 0700) and written as the bytes arrive, and the folder the bundle unpacks
// into. The folder goes on destruction unless kept for the installer's run.
class PrivateInstaller {
 public:
  static Result<PrivateInstaller> create(const std::filesystem::path& parent);
  PrivateInstaller(PrivateInstaller&& other) noexcept;
  PrivateInstaller& operator=(PrivateInstaller&&) = delete;
  ~PrivateInstaller();

  Status append(std::string_view bytes);
  // Ends the writing; the file is complete on success.
  Status finish();
  // Leaves the folder for the installer, which outlives this program.
  void keep() { keep_ = true; }

  const std::filesystem::path& folder() const { return folder_; }
  std::filesystem::path file() const { return folder_ / "installer.run"; }
  // Where the bundle is told to unpack (its own folder under /tmp is a name anyone can take).
  std::filesystem::path unpack_folder() const { return folder_ / "unpacked"; }

 private:
  PrivateInstaller(std::filesystem::path folder, int fd) : folder_(std::move(folder)), fd_(fd) {}

  std::filesystem::path folder_;
  int fd_ = -1;
  bool keep_ = false;
};

// Removes the folders that earlier updates left under `parent`: their installers have run by the
// time the program starts again.
void remove_finished_installers(const std::filesystem::path& parent);

// A file's bytes, mapped read-only while this lives, so that a large file is read in place.
class MappedFile {
 public:
  static Result<MappedFile> open(const std::filesystem::path& path);
  MappedFile(MappedFile&& other) noexcept;
  MappedFile& operator=(MappedFile&&) = delete;
  ~MappedFile();

  std::span<const std::uint8_t> bytes() const { return {data_, size_}; }

 private:
  MappedFile(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

// Starts `program` with `arguments` as its argument vector, without a shell, in a session of its
// own, with standard input from /dev/null and none of this process's other descriptors.
// Answers the child's process id; nobody waits for it.
Result<pid_t> start_program(const std::filesystem::path& program,
                            const std::vector<std::string>& arguments);

}  // namespace nuvel::fw::updater
