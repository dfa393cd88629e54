/*
 * Checks how SecretStore behaves over a working and a failing backend, and which strings
 * is_secret_key accepts. The store takes ownership of its backend, and the tests tell from the
 * result of set whether the secret went to the backend (true) or only to memory (false). The
 * failing backend counts its calls through a pointer into the test, which shows whether the store
 * asks it again.
 */
#include "framework/secrets/secret_store.h"

#include <gtest/gtest.h>

#include "framework/secrets/secrets_plugin.h"

namespace nuvel::fw {
namespace {

// A secret service that does not answer.
class UnreachableBackend final : public SecretBackend {
 public:
  // The counter belongs to the test and must be declared before the store, so that it outlives the
  // backend.
  explicit UnreachableBackend(int* calls) : calls_(calls) {}
  Result<std::optional<std::string>> get(const std::string&) override { return refuse(); }
  Status set(const std::string&, const std::string&) override { return refuse(); }
  Status remove(const std::string&) override { return refuse(); }

 private:
  // Returning the bare unexpected lets one helper serve both result types, as it converts to
  // Result and Status alike.
  std::unexpected<std::string> refuse() {
    ++*calls_;
    return fail("The name org.freedesktop.secrets was not provided by any .service files");
  }
  int* calls_;
};

TEST(SecretStore, PersistentBackendKeepsTheSecret) {
  SecretStore store(std::make_unique<MemorySecretBackend>());
  EXPECT_EQ(store.get("nuvel_msk_token").value(), std::nullopt);
  EXPECT_EQ(store.set("nuvel_msk_token", "t0ken").value(), true);
  EXPECT_EQ(store.get("nuvel_msk_token").value(), "t0ken");
  EXPECT_TRUE(store.remove("nuvel_msk_token"));
  EXPECT_EQ(store.get("nuvel_msk_token").value(), std::nullopt);
}

// The first failed set switches the store to memory. Later calls then succeed from there,
// including the remove, and the backend's count stays at 1.
TEST(SecretStore, UnreachableServiceFallsBackToMemoryForTheRun) {
  int calls = 0;
  SecretStore store(std::make_unique<UnreachableBackend>(&calls));
  testing::internal::CaptureStderr();
  EXPECT_EQ(store.set("nuvel_msk_token", "s3cret-value").value(), false);
  std::string log = testing::internal::GetCapturedStderr();
  // The failure must be logged, but the value being stored must not appear in the log.
  EXPECT_EQ(log.find("s3cret-value"), std::string::npos);
  EXPECT_NE(log.find("[secrets] "), std::string::npos);
  EXPECT_FALSE(store.persistent());

  EXPECT_EQ(store.get("nuvel_msk_token").value(), "s3cret-value");
  EXPECT_EQ(store.set("nuvel_msk_token", "other").value(), false);
  EXPECT_TRUE(store.remove("nuvel_msk_token"));
  EXPECT_EQ(store.get("nuvel_msk_token").value(), std::nullopt);
  EXPECT_EQ(calls, 1);  // asked once, then left alone
}

// A failed first read counts as nothing stored rather than as an error, and the set after it
// already reports false.
TEST(SecretStore, UnreadableServiceAnswersNothingStored) {
  int calls = 0;
  SecretStore store(std::make_unique<UnreachableBackend>(&calls));
  testing::internal::CaptureStderr();
  EXPECT_EQ(store.get("nuvel_msk_token").value(), std::nullopt);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(store.set("nuvel_msk_token", "t").value(), false);
}

// The length limit is inclusive: 128 characters pass and 129 fail. The last case is one non-ASCII
// character in UTF-8.
TEST(SecretKey, Rules) {
  EXPECT_TRUE(is_secret_key("nuvel_msk_token"));
  EXPECT_TRUE(is_secret_key("misskey.example:nuvel_msk_token.v1-a"));
  EXPECT_TRUE(is_secret_key(std::string(128, 'k')));
  EXPECT_FALSE(is_secret_key(""));
  EXPECT_FALSE(is_secret_key(std::string(129, 'k')));
  EXPECT_FALSE(is_secret_key("with space"));
  EXPECT_FALSE(is_secret_key("slash/"));
  EXPECT_FALSE(is_secret_key("\xE4\xB8\xAD"));
}

}  // namespace
}  // namespace nuvel::fw
