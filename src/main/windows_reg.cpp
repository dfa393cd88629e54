/*
 * Builds the reg.exe path and arguments that query, add or delete one registry value, and joins a
 * program with its arguments into a single Windows command line.
 */
#include "main/windows_reg.h"

namespace nuvel {

std::string reg_tool_path(std::string_view system_directory) {
  std::string path(system_directory);
  // "C:\Windows" gets a separator and "C:\" keeps its own; an empty directory leaves plain
  // "reg.exe".
  if (!path.empty() && path.back() != '\\') path += '\\';
  return path + "reg.exe";
}

std::vector<std::string> reg_query_arguments() {
  return {"query", std::string(kRunKey), "/v", std::string(kRunValueName)};
}

// The quotes around the path become part of the stored value, so a path with spaces stays one
// program name. /f overwrites an existing value without asking.
std::vector<std::string> reg_add_arguments(std::string_view executable_path) {
  return {"add", std::string(kRunKey),
          "/v",  std::string(kRunValueName),
          "/t",  "REG_SZ",
          "/d",  "\"" + std::string(executable_path) + "\"",
          "/f"};
}

std::vector<std::string> reg_delete_arguments() {
  return {"delete", std::string(kRunKey), "/v", std::string(kRunValueName), "/f"};
}

std::string quote_windows_argument(std::string_view argument) {
  const bool quote = argument.empty() || argument.find_first_of(" \t") != std::string_view::npos;
  std::string out;
  if (quote) out += '"';
  // Length of the backslash run just before the current character. The run is already in `out`, so
  // for a\"b the quote adds two more, giving a\\\"b.
  std::size_t backslashes = 0;
  for (char c : argument) {
    if (c == '\\') {
      ++backslashes;
    } else {
      // Backslashes before a quote are doubled, and the quote itself escaped.
      if (c == '"') out.append(backslashes + 1, '\\');
      backslashes = 0;
    }
    out += c;
  }
  if (quote) {
    out.append(backslashes, '\\');  // so the closing quote is not escaped
    out += '"';
  }
  return out;
}

std::string windows_command_line(std::string_view program,
                                 const std::vector<std::string>& arguments) {
  std::string line = quote_windows_argument(program);
  for (const auto& argument : arguments) {
    line += ' ';
    line += quote_windows_argument(argument);
  }
  return line;
}

}  // namespace nuvel
