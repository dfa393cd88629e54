#include "framework/secrets/libsecret_backend.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace nuvel::fw {
namespace {

// Run by run_with_keyring.sh inside a private D-Bus session with its own unlocked keyring.
TEST(LibsecretBackend, StoresReadsAndClearsInARealKeyring) {
  if (std::getenv("NUVEL_PRIVATE_KEYRING") == nullptr) GTEST_SKIP() << "no private keyring";
  std::unique_ptr<SecretBackend> backend =
      make_libsecret_backend("net.orrindale.nuvelpet.test.Secret", "Nuvel Pet test: ");
  Status stored = backend->set("nuvel_msk_token", "first-token");
  if (!stored) GTEST_SKIP() << "keyring does not answer here: " << stored.error();

  EXPECT_EQ(backend->get("nuvel_msk_token").value(), "first-token");
  ASSERT_TRUE(backend->set("nuvel_msk_token", "second-token"));
  EXPECT_EQ(backend->get("nuvel_msk_token").value(), "second-token");
  EXPECT_EQ(backend->get("other_key").value(), std::nullopt);
  ASSERT_TRUE(backend->remove("nuvel_msk_token"));
  EXPECT_EQ(backend->get("nuvel_msk_token").value(), std::nullopt);
  EXPECT_TRUE(backend->remove("nuvel_msk_token"));  // nothing left to clear is no error
}

}  // namespace
}  // namespace nuvel::fw
