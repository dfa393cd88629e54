/*
 * Drives the secrets plugin through a headless application, the way pages call it. Each test first
 * calls start with a backend factory, or null for none, and then sends commands as a named window
 * through call. That helper flattens immediate and delayed answers into one string, so results and
 * refusals are compared as text.
 */
#include "framework/secrets/secrets_plugin.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "framework/headless/headless_app.h"

namespace nuvel::fw {
namespace {

class SecretsPluginTest : public ::testing::Test {
 protected:
  // Plugin and grants are set up before the application starts. "pet" is left out of the grants,
  // which the refusal test relies on.
  void start(SecretBackendFactory factory) {
    app_.builder().register_plugin(make_secrets_plugin(std::move(factory)));
    for (const char* label : {"chat", "settings", "records"}) {
      app_.context().access.grant(label, "plugin:secrets:*");
    }
    ASSERT_TRUE(app_.start());
  }

  // The value's JSON text, or "error: <text>"; the answer comes back through the main loop.
  std::string call(std::string_view label, std::string_view cmd, std::string_view args) {
    HeadlessBackend& backend = app_.backend();
    // Counted before the call, so that a message left from an earlier call is not mistaken for
    // this answer.
    std::size_t before = backend.page_messages(label).size();
    // An answer available at once is returned directly; otherwise it arrives later as a page
    // message, which needs the main loop to run.
    if (std::optional<HeadlessAnswer> answer = backend.invoke(label, cmd, args)) {
      return answer->ok ? answer->value : "error: " + answer->error;
    }
    if (!backend.run_until([&] { return backend.page_messages(label).size() > before; })) {
      return "no answer";
    }
    nlohmann::json message = nlohmann::json::parse(backend.page_messages(label).back());
    // dump keeps the JSON quoting, so a stored string t comes back as "t" with its quotes, while a
    // missing secret reads null.
    return message["ok"].get<bool>() ? message["value"].dump()
                                     : "error: " + message["error"].get<std::string>();
  }

  HeadlessApp app_;
};

// Three windows take turns on the same key: what chat sets, settings reads and records deletes, so
// the secrets are shared between windows rather than kept per page.
TEST_F(SecretsPluginTest, PagesWithAccessSetGetAndDelete) {
  start([](const AppContext&) { return std::make_unique<MemorySecretBackend>(); });
  EXPECT_EQ(call("chat", "plugin:secrets:get", R"({"key":"nuvel_msk_token"})"), "null");
  EXPECT_EQ(call("chat", "plugin:secrets:set", R"({"key":"nuvel_msk_token","value":"tök"})"),
            R"({"persistent":true})");
  EXPECT_EQ(call("settings", "plugin:secrets:get", R"({"key":"nuvel_msk_token"})"), R"("tök")");
  EXPECT_EQ(call("records", "plugin:secrets:delete", R"({"key":"nuvel_msk_token"})"), "null");
  EXPECT_EQ(call("chat", "plugin:secrets:get", R"({"key":"nuvel_msk_token"})"), "null");
}

// With a null factory, set still succeeds but answers persistent false, and the value can be read
// back.
TEST_F(SecretsPluginTest, WithoutSecretServiceTheSecretLivesInMemory) {
  start(nullptr);
  EXPECT_EQ(call("chat", "plugin:secrets:set", R"({"key":"nuvel_msk_token","value":"t"})"),
            R"({"persistent":false})");
  EXPECT_EQ(call("chat", "plugin:secrets:get", R"({"key":"nuvel_msk_token"})"), R"("t")");
}

TEST_F(SecretsPluginTest, RefusesOtherWindowsBadKeysAndUnknownCommands) {
  start(nullptr);
  EXPECT_EQ(call("pet", "plugin:secrets:get", R"({"key":"nuvel_msk_token"})"),
            "error: plugin:secrets:get not allowed for window pet");
  EXPECT_EQ(call("chat", "plugin:secrets:list", "{}"),
            "error: unknown command: plugin:secrets:list");
  // In turn: an empty key, a key with a space, a key that is a number, and no key at all.
  for (const char* args : {R"({"key":""})", R"({"key":"a b"})", R"({"key":7})", "{}"}) {
    EXPECT_TRUE(call("chat", "plugin:secrets:get", args).starts_with("error: ")) << args;
  }
  EXPECT_TRUE(call("chat", "plugin:secrets:set", R"({"key":"k"})").starts_with("error: "));
  EXPECT_TRUE(call("chat", "plugin:secrets:set", R"({"key":"k","value":"a\u0000b"})")
                  .starts_with("error: "));
  // Key "k" is valid, so null here shows that neither refused set stored anything.
  EXPECT_EQ(call("chat", "plugin:secrets:get", R"({"key":"k"})"), "null");
}

}  // namespace
}  // namespace nuvel::fw
