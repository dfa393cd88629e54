/*
 * Pins the exact text the program hands to other parsers: the Exec value of a desktop entry, the
 * arguments for reg.exe and the Windows command line that carries them. The expected values are
 * literals, not built from the same rules, so a change in any quoting step shows up as a
 * difference in text. The web link test stands apart and checks only which prefixes are accepted.
 */
#include <gtest/gtest.h>

#include "main/web_link.h"
#include "main/windows_reg.h"
#include "main/xdg_autostart.h"

namespace nuvel {
namespace {

TEST(DesktopExec, QuotesByTheDesktopEntryRules) {
  struct Row {
    const char* path;
    const char* exec_value;  // as written after "Exec=" in the file
  };
  // Two escaping layers stack here. The argument step turns a dollar sign into backslash-dollar,
  // then the string value step doubles that backslash, so one original backslash ends up as four.
  // Tab and newline get only the second layer, hence a single backslash before the letter, and a
  // percent sign is doubled because Exec reads it as a field code.
  const Row rows[] = {
      {"/usr/bin/nuvel-pet", R"("/usr/bin/nuvel-pet")"},
      {"/opt/Nuvel Pet/nuvel-pet", R"("/opt/Nuvel Pet/nuvel-pet")"},
      {"/home/a\"b/nuvel-pet", R"("/home/a\\"b/nuvel-pet")"},
      {"/home/$USER/`x`/nuvel-pet", R"("/home/\\$USER/\\`x\\`/nuvel-pet")"},
      {"/odd\\dir/nuvel-pet", R"("/odd\\\\dir/nuvel-pet")"},
      {"/100%/nuvel-pet", R"("/100%%/nuvel-pet")"},
      {"/tab\there/nuvel-pet", R"("/tab\there/nuvel-pet")"},
      {"/new\nline/nuvel-pet", R"("/new\nline/nuvel-pet")"},
      {"/家/宠物 (1)/nuvel-pet", R"("/家/宠物 (1)/nuvel-pet")"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(desktop_string_value(desktop_exec_argument(row.path)), row.exec_value) << row.path;
    // The newlines on both sides make this match a whole line, so text before or after the value
    // fails too.
    EXPECT_NE(autostart_entry_text(row.path, "Nuvel Pet")
                  .find(std::string("\nExec=") + row.exec_value + "\n"),
              std::string::npos)
        << row.path;
  }
}

TEST(WebLink, OnlyHttpAndHttps) {
  // Evaluated at compile time, so a wrong answer stops the build. The match is an exact prefix:
  // case counts, leading blanks are not trimmed, and nothing needs to follow the slashes.
  static_assert(is_web_url("https://a") && is_web_url("http://") && !is_web_url("HTTP://a") &&
                !is_web_url(" http://a") && !is_web_url("https:") && !is_web_url(""));
}

TEST(WindowsReg, ArgumentLists) {
  const std::string key = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";
  EXPECT_EQ(reg_query_arguments(), (std::vector<std::string>{"query", key, "/v", "NuvelPet"}));
  // The data value carries its own quotes because the registry stores a command line, and the path
  // contains spaces.
  EXPECT_EQ(reg_add_arguments("C:\\Program Files\\Nuvel Pet\\nuvel-pet.exe"),
            (std::vector<std::string>{"add", key, "/v", "NuvelPet", "/t", "REG_SZ", "/d",
                                      "\"C:\\Program Files\\Nuvel Pet\\nuvel-pet.exe\"", "/f"}));
  EXPECT_EQ(reg_delete_arguments(),
            (std::vector<std::string>{"delete", key, "/v", "NuvelPet", "/f"}));
  EXPECT_EQ(reg_tool_path("C:\\Windows\\system32"), "C:\\Windows\\system32\\reg.exe");
  EXPECT_EQ(reg_tool_path("C:\\Windows\\system32\\"), "C:\\Windows\\system32\\reg.exe");
}

TEST(WindowsReg, QuotesByTheCommandLineRules) {
  struct Row {
    const char* argument;
    const char* quoted;
  };
  // Backslashes are doubled only where a quote follows. Two before a quote become four, plus one
  // to escape the quote, making five. A trailing backslash doubles only when the argument is
  // wrapped, since it would otherwise escape the closing quote. An empty argument needs its pair
  // of quotes or it would vanish.
  const Row rows[] = {
      {"query", "query"},
      {"", R"("")"},
      {"a b", R"("a b")"},
      {"a\tb", "\"a\tb\""},
      {R"(a"b)", R"(a\"b)"},
      {R"(a\b)", R"(a\b)"},
      {R"(a\\"b)", R"(a\\\\\"b)"},
      {R"(a\)", R"(a\)"},
      {R"(a b\)", R"("a b\\")"},
      {R"("C:\Program Files\Nuvel Pet\nuvel-pet.exe")",
       R"("\"C:\Program Files\Nuvel Pet\nuvel-pet.exe\"")"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(quote_windows_argument(row.argument), row.quoted) << row.argument;
  }
  EXPECT_EQ(windows_command_line("C:\\Windows\\system32\\reg.exe",
                                 reg_add_arguments("C:\\Program Files\\Nuvel Pet\\nuvel-pet.exe")),
            R"(C:\Windows\system32\reg.exe add HKCU\Software\Microsoft\Windows\CurrentVersion\Run )"
            R"(/v NuvelPet /t REG_SZ /d "\"C:\Program Files\Nuvel Pet\nuvel-pet.exe\"" /f)");
}

}  // namespace
}  // namespace nuvel
