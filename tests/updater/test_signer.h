#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace nuvel::testing {

// A minisign key pair made from a fixed seed, and signatures in minisign's file format.
struct TestKey {
  std::array<std::uint8_t, 8> id{};
  std::array<std::uint8_t, 32> public_key{};
  std::array<std::uint8_t, 64> secret_key{};
};

struct SignOptions {
  bool prehashed = false;  // "ED": sign the BLAKE2b-512 digest of the data
  std::string trusted_comment = "timestamp:1767225600\tfile:installer.run";
  // When set, the global signature covers this comment instead of the one written.
  std::string signed_comment;
};

TestKey make_test_key(std::uint8_t seed);
// The same secret key under another key's id.
TestKey with_id(TestKey key, const std::array<std::uint8_t, 8>& id);
// The setting form: Base64 of the two-line public-key file (152 characters).
std::string public_key_setting(const TestKey& key);
// The key line alone ("RW...").
std::string public_key_line(const TestKey& key);
// The four-line signature file.
std::string signature_file(const TestKey& key, std::string_view data, const SignOptions& options);
std::string base64(std::string_view bytes);

}  // namespace nuvel::testing
