// A page's message nested far deeper than any real one is refused with an answer, and nothing of
// it is run, stored or passed on.
#include <gtest/gtest.h>

#include <string>

#include "core_app.h"

namespace nuvel {
namespace {

using testing::CoreApp;

// `depth` arrays, one inside the other.
std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(DeepMessages, AreRefusedWithAnAnswerAndLeaveNoTrace) {
  struct Case {
    const char* caller;
    const char* command;
    std::string args;
  };
  const std::string deep = nested(100'000);
  const Case cases[] = {
      {"settings", "fw:event:emit_to",
       R"({"event":"settings-changed","target":"pet","payload":)" + deep + "}"},
      {"pet", "show_update", R"({"payload":)" + deep + "}"},
      {"chat", "send_chat_cue", R"({"cue":)" + deep + "}"},
      {"chat", "set_chat_state", R"({"busy":true,"extra":)" + deep + "}"},
  };
  CoreApp core;
  for (const Case& c : cases) {
    core.backend().clear_logs();
    const fw::HeadlessAnswer answer = core.invoke(c.caller, c.command, c.args);
    EXPECT_FALSE(answer.ok) << c.command;
    EXPECT_EQ(answer.error,
              "message of " + std::string(c.command) + " is nested deeper than 512 levels")
        << c.command;
    EXPECT_TRUE(core.backend().emitted().empty()) << c.command;
  }
  EXPECT_EQ(testing::describe(core.invoke("update", "current_update_payload")), "ok null");
}

TEST(DeepMessages, ValuesWithinTheLimitPassWhole) {
  CoreApp core;
  // The payload sits two levels down in the message: 510 of its own make 512 in all.
  const std::string payload = nested(510);
  EXPECT_TRUE(core.invoke("pet", "show_update", R"({"payload":)" + payload + "}").ok);
  EXPECT_EQ(testing::describe(core.invoke("update", "current_update_payload")), "ok " + payload);
  EXPECT_FALSE(core.invoke("pet", "show_update", R"({"payload":)" + nested(511) + "}").ok);
}

}  // namespace
}  // namespace nuvel
