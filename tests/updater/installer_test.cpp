/*
 * Follows a downloaded installer on disk: a private folder is created, the file is written in
 * pieces, finished and kept, the program is started, and the folders of earlier updates are
 * cleared away. `written_installer` does the steps up to keeping the file, in that order, for the
 * tests that need a complete one. The results are judged by file modes, contents and what is left
 * in a temporary folder, and a real shell script reports the arguments that reach it.
 */
#include "framework/updater/installer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "temp_folder.h"

namespace nuvel::fw::updater {
namespace {

using nuvel::testing::TempFolder;

// lstat looks at a symbolic link itself and not at its target. The mask drops the file type, so a
// regular file's 0100700 becomes 0700.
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

TEST(Installer, InstallModes) {
  // What stands before `--` is for the bundle itself, what follows is for the program inside it.
  // That is why quiet appears on both sides in the next check.
  EXPECT_EQ(install_mode_arguments("passive"), (std::vector<std::string>{"--", "--passive"}));
  EXPECT_EQ(install_mode_arguments("quiet"),
            (std::vector<std::string>{"--quiet", "--", "--quiet"}));
  EXPECT_EQ(install_mode_arguments("basicUi"), (std::vector<std::string>{}));
  // Modes match exactly, case included, and unknown text is refused instead of being passed on as
  // an argument.
  for (const char* mode : {"", "Passive", "--passive", "passive; rm -rf ~"}) {
    auto arguments = install_mode_arguments(mode);
    ASSERT_FALSE(arguments.has_value()) << mode;
    EXPECT_EQ(arguments.error(), "unknown install mode: " + std::string(mode));
  }
}

// The file as a download writes it: piece by piece, into a folder of its own.
Result<std::filesystem::path> written_installer(const std::filesystem::path& parent,
                                                const std::string& content) {
  auto installer = PrivateInstaller::create(parent);
  if (!installer) return fail(installer.error());
  // substr cuts the last piece to what is left: the 17 bytes of the script in the next test go in
  // as 7, 7 and 3.
  for (std::size_t at = 0; at < content.size(); at += 7) {
    if (auto put = installer->append(std::string_view(content).substr(at, 7)); !put) {
      return fail(put.error());
    }
  }
  if (auto done = installer->finish(); !done) return fail(done.error());
  // Without this the folder would be removed when `installer` goes out of scope, and the returned
  // path would name nothing. The early returns above skip it, so a failed write cleans up after
  // itself.
  installer->keep();
  return installer->file();
}

TEST(Installer, WrittenIntoAFreshFolderOnlyThisUserReaches) {
  TempFolder temp;
  const std::string content = "#!/bin/sh\nexit 0\n";
  auto first = written_installer(temp.path(), content);
  auto second = written_installer(temp.path(), content);
  ASSERT_TRUE(first.has_value()) << first.error();
  ASSERT_TRUE(second.has_value()) << second.error();
  // The same parent and content still give two separate folders.
  EXPECT_NE(first->parent_path(), second->parent_path());
  EXPECT_EQ(first->parent_path().parent_path(), temp.path());
  EXPECT_TRUE(first->parent_path().filename().string().starts_with("update-"));
  EXPECT_EQ(mode_of(first->parent_path()), 0700u);
  // The file needs the execute bit as well, since it is started directly.
  EXPECT_EQ(mode_of(*first), 0700u);
  EXPECT_EQ(read_file(*first), content);
  auto mapped = MappedFile::open(*first);
  ASSERT_TRUE(mapped.has_value()) << mapped.error();
  EXPECT_EQ(std::string(mapped->bytes().begin(), mapped->bytes().end()), content);
}

TEST(Installer, AnInstallerNotKeptGoesWithItsFolder) {
  TempFolder temp;
  {
    // Neither finish nor keep is called, so the end of this scope destroys the object and takes
    // the half-written file along.
    auto installer = PrivateInstaller::create(temp.path());
    ASSERT_TRUE(installer.has_value()) << installer.error();
    ASSERT_TRUE(installer->append("half an installer"));
  }
  EXPECT_TRUE(std::filesystem::is_empty(temp.path()));
}

TEST(Installer, FailureLeavesNothingBehind) {
  auto missing = PrivateInstaller::create("/nonexistent/nuvel");
  ASSERT_FALSE(missing.has_value());
  EXPECT_TRUE(missing.error().starts_with("cannot create a folder for the installer: "))
      << missing.error();
  // Error 2 is ENOENT: a missing parent is reported, not created.
  EXPECT_TRUE(missing.error().ends_with("(os error 2)")) << missing.error();
}

TEST(Installer, OnlyTheFoldersOfEarlierUpdatesAreRemoved) {
  TempFolder temp;
  ASSERT_TRUE(written_installer(temp.path(), "old"));
  // Has folders nested inside, so the removal must be recursive.
  std::filesystem::create_directories(temp.path() / "update-Xy12ab" / "unpacked" / "deep");
  std::ofstream(temp.path() / "tray.png") << "icon";
  // Lacks the dash of "update-", so a looser match on the name would wrongly take it.
  std::filesystem::create_directory(temp.path() / "updates");
  remove_finished_installers(temp.path());
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(temp.path())) {
    left.push_back(entry.path().filename().string());
  }
  // A directory is listed in no fixed order.
  std::ranges::sort(left);
  EXPECT_EQ(left, (std::vector<std::string>{"tray.png", "updates"}));
  remove_finished_installers("/nonexistent/nuvel");  // nothing to do, nothing to fail
}

TEST(Installer, StartsTheProgramWithItsArgumentsAsGivenWithoutAShell) {
  TempFolder temp;
  const std::filesystem::path out = temp.path() / "arguments";
  const std::filesystem::path marker = temp.path() / "shell-ran";
  // Prints one line per argument, so "a b" stays on one line only if it arrived as a single
  // argument.
  const std::string script =
      "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + out.string() + "'\n";
  auto program = written_installer(temp.path(), script);
  ASSERT_TRUE(program.has_value()) << program.error();
  // A shell would split the second argument at its space and run the `touch` in the last two,
  // which would create the marker file.
  const std::vector<std::string> arguments = {
      "--passive", "a b", "$(touch " + marker.string() + ")", "; touch " + marker.string()};
  auto child = start_program(*program, arguments);
  ASSERT_TRUE(child.has_value()) << child.error();
  int status = 0;
  // start_program gives back the child's process id and doesn't wait. Waiting here also makes sure
  // the output is complete before it is read.
  ASSERT_EQ(::waitpid(*child, &status, 0), *child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::string expected;
  for (const std::string& argument : arguments) expected += argument + "\n";
  EXPECT_EQ(read_file(out), expected);
  EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST(Installer, StartFailureNamesTheSystemError) {
  // The failure comes back from the call itself, not as the exit code of a child.
  auto child = start_program("/nonexistent/installer.run", {"--passive"});
  ASSERT_FALSE(child.has_value());
  EXPECT_EQ(child.error(), "cannot start the installer: No such file or directory (os error 2)");
}

}  // namespace
}  // namespace nuvel::fw::updater
