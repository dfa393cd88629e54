#include "framework/updater/installer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>

#include "temp_folder.h"

namespace nuvel::fw::updater {
namespace {

using nuvel::testing::TempFolder;

mode_t mode_of(const std::filesystem::path& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::span<const std::uint8_t> bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(Installer, InstallModes) {
  EXPECT_EQ(install_mode_arguments("passive"), (std::vector<std::string>{"--", "--passive"}));
  EXPECT_EQ(install_mode_arguments("quiet"),
            (std::vector<std::string>{"--quiet", "--", "--quiet"}));
  EXPECT_EQ(install_mode_arguments("basicUi"), (std::vector<std::string>{}));
  for (const char* mode : {"", "Passive", "--passive", "passive; rm -rf ~"}) {
    auto arguments = install_mode_arguments(mode);
    ASSERT_FALSE(arguments.has_value()) << mode;
    EXPECT_EQ(arguments.error(), "unknown install mode: " + std::string(mode));
  }
}

TEST(Installer, WrittenIntoAFreshFolderOnlyThisUserReaches) {
  TempFolder temp;
  const std::string content = "#!/bin/sh\nexit 0\n";
  auto first = write_private_executable(temp.path(), bytes(content));
  auto second = write_private_executable(temp.path(), bytes(content));
  ASSERT_TRUE(first.has_value()) << first.error();
  ASSERT_TRUE(second.has_value()) << second.error();
  EXPECT_NE(first->parent_path(), second->parent_path());
  EXPECT_EQ(first->parent_path().parent_path(), temp.path());
  EXPECT_EQ(mode_of(first->parent_path()), 0700u);
  EXPECT_EQ(mode_of(*first), 0700u);
  EXPECT_EQ(read_file(*first), content);
}

TEST(Installer, FailureLeavesNothingBehind) {
  auto missing = write_private_executable("/nonexistent/nuvel", bytes("x"));
  ASSERT_FALSE(missing.has_value());
  EXPECT_TRUE(missing.error().starts_with("cannot create a folder for the installer: "))
      << missing.error();
  EXPECT_TRUE(missing.error().ends_with("(os error 2)")) << missing.error();
}

TEST(Installer, StartsTheProgramWithItsArgumentsAsGivenWithoutAShell) {
  TempFolder temp;
  const std::filesystem::path out = temp.path() / "arguments";
  const std::filesystem::path marker = temp.path() / "shell-ran";
  const std::string script =
      "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + out.string() + "'\n";
  auto program = write_private_executable(temp.path(), bytes(script));
  ASSERT_TRUE(program.has_value()) << program.error();
  const std::vector<std::string> arguments = {
      "--passive", "a b", "$(touch " + marker.string() + ")", "; touch " + marker.string()};
  auto child = start_program(*program, arguments);
  ASSERT_TRUE(child.has_value()) << child.error();
  int status = 0;
  ASSERT_EQ(::waitpid(*child, &status, 0), *child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::string expected;
  for (const std::string& argument : arguments) expected += argument + "\n";
  EXPECT_EQ(read_file(out), expected);
  EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST(Installer, StartFailureNamesTheSystemError) {
  auto child = start_program("/nonexistent/installer.run", {"--passive"});
  ASSERT_FALSE(child.has_value());
  EXPECT_EQ(child.error(), "cannot start the installer: No such file or directory (os error 2)");
}

}  // namespace
}  // namespace nuvel::fw::updater
