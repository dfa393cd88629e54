/*
 * Checks how command-line arguments become a launch request and how that request travels as a
 * word. Parsing yields either a request or a message for the user; the word functions must undo
 * each other.
 */
#include "main/launch_request.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nuvel {
namespace {

TEST(LaunchArguments, EachOptionAsksForItsRequest) {
  struct Row {
    std::vector<std::string_view> arguments;
    LaunchRequest request;
  };
  // No argument at all is a valid launch and means show.
  const Row rows[] = {
      {{}, LaunchRequest::show},
      {{"--settings"}, LaunchRequest::settings},
      {{"--toggle"}, LaunchRequest::toggle},
      {{"--quit"}, LaunchRequest::quit},
  };
  for (const Row& row : rows) {
    Result<LaunchRequest> parsed = parse_launch_arguments(row.arguments);
    // ASSERT, because the next line dereferences the result.
    ASSERT_TRUE(parsed) << parsed.error();
    EXPECT_EQ(*parsed, row.request);
    // and the word that carries it to the running copy comes back as the same request
    EXPECT_EQ(request_from_word(request_word(row.request)), row.request);
  }
}

TEST(LaunchArguments, AnythingElseIsAnErrorThatNamesItAndShowsTheUsage) {
  struct Row {
    std::vector<std::string_view> arguments;
    const char* names;
  };
  // The second column is only a part of the expected message. Two options are refused even when
  // they are the same one.
  const Row rows[] = {
      {{"--help"}, "不认识的选项“--help”"},
      {{"--Quit"}, "不认识的选项“--Quit”"},
      {{"-q"}, "不认识的选项“-q”"},
      {{"quit"}, "不认识的选项“quit”"},
      {{"--quit=now"}, "不认识的选项“--quit=now”"},
      {{""}, "不认识的选项“”"},
      {{"--settings", "--quit"}, "一次只能给一个选项"},
      {{"--quit", "--quit"}, "一次只能给一个选项"},
  };
  for (const Row& row : rows) {
    Result<LaunchRequest> parsed = parse_launch_arguments(row.arguments);
    ASSERT_FALSE(parsed) << row.names;
    // The message is checked at its start, somewhere inside and at its end, so its parts can be
    // told apart when one fails.
    EXPECT_TRUE(parsed.error().starts_with("nuvel-pet：")) << parsed.error();
    EXPECT_NE(parsed.error().find(row.names), std::string::npos) << parsed.error();
    EXPECT_TRUE(parsed.error().ends_with(kLaunchUsage)) << parsed.error();
  }
}

TEST(LaunchArguments, OnlyTheFourWordsAreRequests) {
  EXPECT_EQ(request_from_word("show"), LaunchRequest::show);
  EXPECT_EQ(request_from_word("settings"), LaunchRequest::settings);
  // Words carry no dashes: the option's spelling is not accepted in their place.
  EXPECT_FALSE(request_from_word("--settings"));
  EXPECT_FALSE(request_from_word(""));
  EXPECT_FALSE(request_from_word("Quit"));
}

}  // namespace
}  // namespace nuvel
