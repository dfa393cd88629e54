#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace nuvel {

// The Windows form of auto-start: the value NuvelPet under the user's Run key, written and
// removed by the system's reg tool. Kept as pure argument builders for the Windows backend.
inline constexpr std::string_view kRunKey = R"(HKCU\Software\Microsoft\Windows\CurrentVersion\Run)";
inline constexpr std::string_view kRunValueName = "NuvelPet";

// reg.exe in the system folder (GetSystemDirectoryW), never found through the search path.
std::string reg_tool_path(std::string_view system_directory);

std::vector<std::string> reg_query_arguments();
// The value data is the executable's path in double quotes.
std::vector<std::string> reg_add_arguments(std::string_view executable_path);
std::vector<std::string> reg_delete_arguments();

// One argument quoted so that CommandLineToArgvW and the C runtime read it back unchanged.
std::string quote_windows_argument(std::string_view argument);
// The program and its arguments as one command line.
std::string windows_command_line(std::string_view program,
                                 const std::vector<std::string>& arguments);

}  // namespace nuvel
