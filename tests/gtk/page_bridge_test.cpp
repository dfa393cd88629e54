/*
 * Checks the scripts and tokens that join a page to native code, and how PendingValue settles a
 * requested value against reported ones. Generated scripts are tested by cutting out or searching
 * for their literals, not by running them.
 */
#include "framework/gtk/page_bridge.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>

#include "framework/gtk/pending_value.h"

namespace nuvel::fw::gtk {
namespace {

TEST(PageBridgeTest, ReceiveScriptEmbedsTextAsAsciiStringLiteral) {
  const std::string text = "{\"error\":\"pet 窗口不存在\\u2028\"} \u2028\u2029 ' \" \\ \n";
  std::string script = receive_call_script(text);
  for (unsigned char c : script) EXPECT_LT(c, 0x80) << script;
  // Skips the 8 characters of "receive(". The end is searched from the back, so a ");" inside the
  // text would not cut the literal short.
  std::size_t open = script.find("receive(") + 8;
  std::size_t close = script.rfind(");");
  std::string literal = script.substr(open, close - open);
  EXPECT_EQ(nlohmann::json::parse(literal).get<std::string>(), text);
}

TEST(PageBridgeTest, OnlyMessagesCarryingTheTokenAreTaken) {
  const std::string token = new_bridge_token();
  EXPECT_EQ(verified_message_text(token + "{\"kind\":\"invoke\"}", token), "{\"kind\":\"invoke\"}");
  // A bare token is a genuine message with empty text, which is not the same as a refusal.
  EXPECT_EQ(verified_message_text(token, token), "");
  EXPECT_EQ(verified_message_text("{\"kind\":\"invoke\"}", token), std::nullopt);
  EXPECT_EQ(verified_message_text(token.substr(1) + "x{}", token), std::nullopt);
  // Every text starts with an empty token, so that token must match nothing.
  EXPECT_EQ(verified_message_text("{}", ""), std::nullopt);
}

TEST(PageBridgeTest, TokensAreLongAndFresh) {
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    std::string token = new_bridge_token();
    EXPECT_EQ(token.size(), 32u);
    EXPECT_TRUE(seen.insert(token).second);
  }
}

TEST(PageBridgeTest, UserScriptCarriesLabelAndTokenAsLiterals) {
  std::string script = bridge_user_script("pet\"</script>", "0123abcd");
  EXPECT_NE(script.find("\"0123abcd\""), std::string::npos);
  EXPECT_NE(script.find("\"pet\\\"</script>\""), std::string::npos);
  EXPECT_NE(script.find("window.top !== window"), std::string::npos);
}

TEST(PendingValueTest, RequestWinsUntilConfirmedOrStale) {
  using Clock = PendingValue<int>::Clock;
  const Clock::time_point start{};
  PendingValue<int> value;
  EXPECT_EQ(value.reconcile(5, start), 5);

  value.request(10, start);
  EXPECT_EQ(value.reconcile(5, start + std::chrono::milliseconds(100)), 10);
  // A report equal to the request confirms it, so the later report of 7 is taken as it is.
  EXPECT_EQ(value.reconcile(10, start + std::chrono::milliseconds(200)), 10);
  EXPECT_FALSE(value.pending());
  EXPECT_EQ(value.reconcile(7, start + std::chrono::milliseconds(300)), 7);

  value.request(20, start);
  // The limit is exclusive: one millisecond before kPatience the request still holds, at kPatience
  // the report wins.
  EXPECT_EQ(value.reconcile(5, start + PendingValue<int>::kPatience - std::chrono::milliseconds(1)),
            20);
  EXPECT_EQ(value.reconcile(5, start + PendingValue<int>::kPatience), 5);
  EXPECT_FALSE(value.pending());
}

}  // namespace
}  // namespace nuvel::fw::gtk
