/*
 * Pins down the JSON texts exchanged with a page. parse_invoke turns an incoming message into an
 * id, a command and its arguments, while answer_text and event_text write the replies and events.
 * Their payload is a JsonText, which already holds serialized JSON, so its key order and escaping
 * are tested here too.
 */
#include "framework/bridge.h"

#include <gtest/gtest.h>

namespace nuvel::fw {
namespace {

using nlohmann::json;

TEST(Bridge, ParsesInvokeMessages) {
  auto invoke =
      bridge::parse_invoke(R"({"kind":"invoke","id":7,"cmd":"open_url","args":{"url":"x"}})");
  ASSERT_TRUE(invoke);
  EXPECT_EQ(invoke->id, 7u);
  EXPECT_EQ(invoke->cmd, "open_url");
  EXPECT_EQ(invoke->args, json({{"url", "x"}}));

  for (const char* text : {R"({"kind":"invoke","id":1,"cmd":"a"})",
                           R"({"kind":"invoke","id":1,"cmd":"a","args":null})"}) {
    // Absent and null arguments both become an empty object, so a typed reader then complains
    // about the missing key and not about the kind of the arguments.
    auto no_args = bridge::parse_invoke(text);
    ASSERT_TRUE(no_args) << text;
    EXPECT_EQ(no_args->args, json::object()) << text;
  }
  // Arguments that are not an object pass through: the command's reader refuses them.
  EXPECT_EQ(bridge::parse_invoke(R"({"kind":"invoke","id":1,"cmd":"a","args":[1]})")->args,
            json::array({1}));
}

// The id has to be a positive integer, which rules out 0, -1, 1.5 and "1". The last two texts have
// a good id but no command string.
TEST(Bridge, RefusesMessagesThatCannotBeAnswered) {
  for (const char* text : {
           "",
           "not json",
           "[1]",
           R"({"id":1,"cmd":"a"})",
           R"({"kind":"answer","id":1,"cmd":"a"})",
           R"({"kind":"invoke","cmd":"a"})",
           R"({"kind":"invoke","id":0,"cmd":"a"})",
           R"({"kind":"invoke","id":-1,"cmd":"a"})",
           R"({"kind":"invoke","id":1.5,"cmd":"a"})",
           R"({"kind":"invoke","id":"1","cmd":"a"})",
           R"({"kind":"invoke","id":1})",
           R"({"kind":"invoke","id":1,"cmd":5})",
       }) {
    EXPECT_FALSE(bridge::parse_invoke(text)) << text;
  }
}

TEST(Bridge, WritesAnswersAndEvents) {
  EXPECT_EQ(bridge::answer_text(7, true, JsonText::null()),
            R"({"kind":"answer","id":7,"ok":true,"value":null})");
  // A failed answer carries `error` in the place where a successful one has `value`.
  EXPECT_EQ(bridge::answer_text(8, false, JsonText::string("pet 窗口不存在")),
            R"({"kind":"answer","id":8,"ok":false,"error":"pet 窗口不存在"})");
  EXPECT_EQ(bridge::event_text("chat-cue", std::nullopt, JsonText::of(json{{"b", 1}})),
            R"({"kind":"event","event":"chat-cue","payload":{"b":1},"target":null})");
  EXPECT_EQ(bridge::event_text("x\"y", std::string("pet"), JsonText::null()),
            R"({"kind":"event","event":"x\"y","payload":null,"target":"pet"})");
}

TEST(JsonAnswers, ParsedObjectsSortKeysByBytesRecordsKeepTheirOrder) {
  json parsed = json::parse(R"({"zoom":1,"width":2,"é":3,"Z":4,"a":{"y":1,"b":2}})");
  // Byte order puts "Z" before "a", and "é" last because its UTF-8 form starts with 0xC3.
  EXPECT_EQ(JsonText::of(parsed).text, R"({"Z":4,"a":{"b":2,"y":1},"width":2,"zoom":1,"é":3})");
  nlohmann::ordered_json layout;
  layout["zoom"] = 1.25;
  layout["width"] = 320.0;
  EXPECT_EQ(JsonText::of(layout).text, R"({"zoom":1.25,"width":320.0})");
}

TEST(JsonAnswers, ErrorTextsStayUnchanged) {
  EXPECT_EQ(JsonText::string("records 窗口未预创建").text, "\"records 窗口未预创建\"");
  EXPECT_EQ(JsonText::string("cue 必须是对象（PerformanceCue）").text,
            "\"cue 必须是对象（PerformanceCue）\"");
  EXPECT_EQ(JsonText::string("a\"b\\c\n").text, R"("a\"b\\c\n")");
  // Broken UTF-8 cannot corrupt the bridge stream.
  EXPECT_EQ(JsonText::string("\xff").text, "\"\xEF\xBF\xBD\"");
}

}  // namespace
}  // namespace nuvel::fw
