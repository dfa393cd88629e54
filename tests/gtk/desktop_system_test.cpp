/*
 * Checks the data, config and runtime folders and the program path that DesktopSystem answers,
 * against real directories and links on disk. The fixture points HOME and TMPDIR into a scratch
 * folder and clears the XDG variables before each test, so a test sets just the ones it is about.
 * The environment belongs to the whole process, so a variable set in one test lasts until the next
 * SetUp.
 */
#include "framework/gtk/desktop_system.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace nuvel::fw::gtk {
namespace {

namespace fs = std::filesystem;

class DesktopSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs running side by side apart; tests within one process
    // reuse the same path.
    root_ = fs::path(::testing::TempDir()) / ("nuvel-desktop-" + std::to_string(::getpid()));
    fs::create_directories(root_);
    ::setenv("HOME", root_.c_str(), 1);
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("XDG_RUNTIME_DIR");
    ::setenv("TMPDIR", root_.c_str(), 1);
  }
  // A per-user folder or symlink left here would change which runtime folder the next test gets.
  void TearDown() override { fs::remove_all(root_); }

  // lstat reads a symlink itself, not its target, so a link cannot pass for a private folder. If
  // the call fails, the zeroed struct yields 0, which fails the 0700 checks too.
  static unsigned mode_of(const fs::path& dir) {
    struct stat info {};
    ::lstat(dir.c_str(), &info);
    return info.st_mode & 0777;
  }

  fs::path root_;
};

TEST_F(DesktopSystemTest, XdgFoldersWithTheirFallbacks) {
  DesktopSystem system("nuvel-pet");
  EXPECT_EQ(system.user_data_dir(), root_ / ".local/share/nuvel-pet");
  EXPECT_EQ(system.user_config_dir(), root_ / ".config");
  ::setenv("XDG_DATA_HOME", "/srv/data", 1);
  ::setenv("XDG_CONFIG_HOME", "relative/config", 1);  // not absolute: ignored
  // The object was built before the variables changed, so this holds only if they are read on each
  // call.
  EXPECT_EQ(system.user_data_dir(), fs::path("/srv/data/nuvel-pet"));
  EXPECT_EQ(system.user_config_dir(), root_ / ".config");
}

TEST_F(DesktopSystemTest, RuntimeFolderIsPrivate) {
  fs::path runtime = root_ / "run";
  fs::create_directories(runtime);
  ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  fs::create_directories(runtime / "nuvel-pet");
  ::chmod((runtime / "nuvel-pet").c_str(), 0755);  // left open by someone: closed again
  DesktopSystem system("nuvel-pet");
  auto dir = system.runtime_dir();
  ASSERT_TRUE(dir) << dir.error();
  EXPECT_EQ(*dir, runtime / "nuvel-pet");
  EXPECT_EQ(mode_of(*dir), 0700u);
}

TEST_F(DesktopSystemTest, WithoutRuntimeFolderOneOfThisUsersUnderTheTemporaryFolder) {
  DesktopSystem system("nuvel-pet");
  auto dir = system.runtime_dir();
  ASSERT_TRUE(dir) << dir.error();
  // For user id 1000 this is root_/nuvel-pet-1000.
  EXPECT_EQ(*dir, root_ / ("nuvel-pet-" + std::to_string(::getuid())));
  EXPECT_EQ(mode_of(*dir), 0700u);
  EXPECT_EQ(system.runtime_dir(), dir);  // the same one for the whole run
  // and for the next run, where a later start looks for the running copy
  EXPECT_EQ(DesktopSystem("nuvel-pet").runtime_dir(), dir);
}

TEST_F(DesktopSystemTest, WithoutRuntimeFolderAFreshOneWhereTheUsersOneIsASymlink) {
  fs::create_directories(root_ / "elsewhere");
  fs::create_directory_symlink(root_ / "elsewhere",
                               root_ / ("nuvel-pet-" + std::to_string(::getuid())));
  DesktopSystem system("nuvel-pet");
  auto dir = system.runtime_dir();
  ASSERT_TRUE(dir) << dir.error();
  EXPECT_EQ(dir->parent_path(), root_);
  EXPECT_TRUE(dir->filename().string().starts_with("nuvel-pet-"));
  // The link's own name has the prefix checked above too; this line proves that another folder was
  // taken.
  EXPECT_NE(*dir, root_ / ("nuvel-pet-" + std::to_string(::getuid())));
  EXPECT_EQ(mode_of(*dir), 0700u);
}

TEST_F(DesktopSystemTest, RuntimeFolderThatIsASymlinkIsNotUsed) {
  fs::path runtime = root_ / "run";
  fs::create_directories(runtime);
  fs::create_directories(root_ / "elsewhere");
  fs::create_directory_symlink(root_ / "elsewhere", runtime / "nuvel-pet");
  ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  DesktopSystem system("nuvel-pet");
  auto dir = system.runtime_dir();
  ASSERT_TRUE(dir) << dir.error();
  EXPECT_NE(*dir, runtime / "nuvel-pet");
  EXPECT_EQ(mode_of(*dir), 0700u);
}

TEST_F(DesktopSystemTest, ExecutablePathIsThisProgram) {
  DesktopSystem system("nuvel-pet");
  auto path = system.executable_path();
  ASSERT_TRUE(path) << path.error();
  EXPECT_EQ(*path, fs::read_symlink("/proc/self/exe"));
  EXPECT_TRUE(path->is_absolute());
}

}  // namespace
}  // namespace nuvel::fw::gtk
