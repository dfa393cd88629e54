/*
 * Checks which storage dumps session_storage_user_script refuses, and that an accepted one can be
 * read back unchanged from the script.
 */
#include "framework/gtk/session_storage.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace nuvel::fw::gtk {
namespace {

TEST(SessionStorageTest, OnlyAnObjectOfStringsIsCarriedAndItGoesInAsAsciiJson) {
  for (const char* refused : {"", "null", "{}", "[\"a\"]", "\"text\"", R"({"a":1})", "{\"a\":"}) {
    EXPECT_EQ(session_storage_user_script(refused), std::nullopt) << refused;
  }
  const nlohmann::json entries = {{"nuvel_control_drawer", "{\"panel\":\"memory\"}"},
                                  {"quote\"", "</script> \u2028 夜"}};
  auto script = session_storage_user_script(entries.dump());
  ASSERT_TRUE(script);
  for (unsigned char c : *script) EXPECT_LT(c, 0x80) << *script;
  // 11 is the length of "JSON.parse(".
  std::size_t open = script->find("JSON.parse(") + 11;
  std::size_t close = script->find(");", open);
  std::string literal = script->substr(open, close - open);
  // Parsed twice: the literal is a JSON string, and its content is the JSON object.
  EXPECT_EQ(nlohmann::json::parse(nlohmann::json::parse(literal).get<std::string>()), entries);
}

}  // namespace
}  // namespace nuvel::fw::gtk
