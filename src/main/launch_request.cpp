/*
 * Translates between command-line options, launch requests and the words sent to a running copy,
 * with one table behind all directions. A starting copy parses its option into a request and sends
 * that request's word; the running copy turns the word back into the request.
 */
#include "main/launch_request.h"

#include <array>
#include <string>
#include <utility>

namespace nuvel {

namespace {

struct RequestName {
  LaunchRequest request;
  std::string_view option;
  std::string_view word;
};

constexpr std::array kRequests{
    RequestName{LaunchRequest::show, "", "show"},
    RequestName{LaunchRequest::settings, "--settings", "settings"},
    RequestName{LaunchRequest::toggle, "--toggle", "toggle"},
    RequestName{LaunchRequest::quit, "--quit", "quit"},
};

std::unexpected<std::string> usage_error(std::string first_line) {
  return fail("nuvel-pet：" + std::move(first_line) + "\n" + std::string(kLaunchUsage));
}

}  // namespace

Result<LaunchRequest> parse_launch_arguments(std::span<const std::string_view> arguments) {
  if (arguments.empty()) return LaunchRequest::show;
  if (arguments.size() > 1) return usage_error("一次只能给一个选项。");
  const std::string_view option = arguments.front();
  for (const RequestName& name : kRequests) {
    // Without the empty test, an explicit empty argument would match the row of `show`; instead it
    // is reported as an unknown option.
    if (!name.option.empty() && name.option == option) return name.request;
  }
  return usage_error("不认识的选项“" + std::string(option) + "”。");
}

std::string_view request_word(LaunchRequest request) {
  for (const RequestName& name : kRequests) {
    if (name.request == request) return name.word;
  }
  return {};
}

std::optional<LaunchRequest> request_from_word(std::string_view word) {
  for (const RequestName& name : kRequests) {
    // Words match whole and case-sensitive: "quit" is found, "Quit" and "--quit" are not.
    if (name.word == word) return name.request;
  }
  return std::nullopt;
}

}  // namespace nuvel
