/*
 * Checks the parsing of minisign keys and signatures and the verification built on them, using
 * keys and signature files made on the spot by the test signer. Verification cases run through
 * verify(), which parses the key, then the signature, then checks the data, and returns the first
 * error. The malformed cases call one parser directly and expect a refusal, whatever its text.
 */
#include "framework/updater/minisign.h"

#include <gtest/gtest.h>

#include "test_signer.h"

namespace nuvel::fw::updater {
namespace {

using nuvel::testing::base64;
using nuvel::testing::make_test_key;
using nuvel::testing::public_key_line;
using nuvel::testing::public_key_setting;
using nuvel::testing::signature_file;
using nuvel::testing::SignOptions;
using nuvel::testing::TestKey;

constexpr std::string_view kInstaller = "#!/bin/sh\necho installing\n";

std::span<const std::uint8_t> bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The error of verifying `data` against `signature_text` with `key`, or "ok".
std::string verify(const TestKey& key, const std::string& signature_text, std::string_view data) {
  // Parser errors get a prefix and those of the signature check do not, so an expected error
  // without one also proves that both inputs parsed.
  auto public_key = parse_public_key(public_key_setting(key));
  if (!public_key) return "key: " + public_key.error();
  auto signature = parse_signature(signature_text);
  if (!signature) return "parse: " + signature.error();
  Status verified = verify_signature(*public_key, *signature, bytes(data));
  return verified ? "ok" : verified.error();
}

TEST(Minisign, PublicKeySettingHasTheLengthOfTheBase64KeyFile) {
  // The key file is 39 characters of comment text, the key id, a newline, the 56-character key
  // line and a newline. With a 16-character id that is 113 bytes, which Base64 rounds up to 38
  // groups of 4, so 152.
  EXPECT_EQ(public_key_setting(make_test_key(1)).size(), 152u);
}

TEST(Minisign, VerifiesAndRefuses) {
  const TestKey key = make_test_key(1);
  const TestKey other = make_test_key(2);
  SignOptions prehashed{.prehashed = true};
  // The written comment names other.run while the signature covers installer.run, so the file's
  // own signature holds and only the comment check can fail.
  SignOptions forged_comment{.trusted_comment = "timestamp:1\tfile:other.run",
                             .signed_comment = "timestamp:1\tfile:installer.run"};
  struct Case {
    const char* name;
    std::string signature;
    std::string_view data;
    std::string expected;
  };
  // The row with another secret under our key id gets past the id comparison, so the refusal has
  // to come from the signature check itself.
  const Case cases[] = {
      {"good, Base64 of the file", base64(signature_file(key, kInstaller, {})), kInstaller, "ok"},
      {"good, file text", signature_file(key, kInstaller, {}), kInstaller, "ok"},
      {"good, prehashed", base64(signature_file(key, kInstaller, prehashed)), kInstaller, "ok"},
      {"another key", signature_file(other, kInstaller, {}), kInstaller,
       "signature was made with key " + key_id_text(other.id) + ", not with the update key " +
           key_id_text(key.id)},
      {"another secret under our key id",
       signature_file(nuvel::testing::with_id(other, key.id), kInstaller, {}), kInstaller,
       "signature does not match the downloaded file"},
      {"tampered file", signature_file(key, kInstaller, {}), "#!/bin/sh\necho installinG\n",
       "signature does not match the downloaded file"},
      {"tampered prehashed file", signature_file(key, kInstaller, prehashed), "x",
       "signature does not match the downloaded file"},
      {"tampered trusted comment", signature_file(key, kInstaller, forged_comment), kInstaller,
       "signature of the trusted comment does not match"},
  };
  for (const Case& c : cases) EXPECT_EQ(verify(key, c.signature, c.data), c.expected) << c.name;
}

TEST(Minisign, PublicKeyForms) {
  const TestKey key = make_test_key(3);
  std::string file = "untrusted comment: minisign public key\r\n" + public_key_line(key) + "\r\n";
  // Besides the two bare forms, this covers the plain key file with CRLF line ends and a setting
  // with blanks around it.
  for (const std::string& text : {public_key_setting(key), public_key_line(key), file,
                                  "  " + public_key_setting(key) + "\n"}) {
    auto parsed = parse_public_key(text);
    ASSERT_TRUE(parsed.has_value()) << text << ": " << parsed.error();
    EXPECT_EQ(parsed->key_id, key.id);
    EXPECT_EQ(parsed->key, key.public_key);
  }
}

TEST(Minisign, MalformedPublicKeysAreRefused) {
  const TestKey key = make_test_key(3);
  std::string line = public_key_line(key);
  std::string raw(reinterpret_cast<const char*>(key.public_key.data()), key.public_key.size());
  // The key line is 56 characters for 42 bytes, so dropping 4 leaves well-formed Base64 of 39
  // bytes that only a length check can catch. The "Ex" row keeps all 42 bytes and differs in the
  // algorithm tag alone.
  for (const std::string& text : {
           std::string(), std::string("   "), std::string("not base64 at all!"),
           line.substr(0, line.size() - 4),                        // cut short
           base64("Ex" + std::string(8, 'k') + raw),               // another algorithm
           base64("untrusted comment: minisign public key\n"),     // no key line
           base64("untrusted comment: x\n" + base64("Ed" + raw)),  // key id missing
       }) {
    EXPECT_FALSE(parse_public_key(text).has_value()) << text;
  }
}

TEST(Minisign, MalformedSignaturesAreRefused) {
  const TestKey key = make_test_key(1);
  std::string good = signature_file(key, kInstaller, {});
  // Rebuilds the four-line file with one line swapped, so that such a row is broken in a single
  // place.
  auto replace_line = [&](std::size_t index, const std::string& with) {
    std::string out;
    std::size_t start = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      std::size_t end = good.find('\n', start);
      out += (i == index ? with : good.substr(start, end - start)) + "\n";
      start = end + 1;
    }
    return out;
  };
  // The search for a newline starts before the final one and finds the end of line three. "Ex"
  // plus 72 bytes has the right length of 74 but a wrong tag; the next row is 12 bytes short, and
  // the last has 63 bytes instead of 64.
  for (const std::string& text : {
           std::string(),
           std::string("garbage"),
           good.substr(0, good.rfind('\n', good.size() - 2) + 1),  // no global signature
           replace_line(0, "comment: x"),
           replace_line(1, base64("Ex" + std::string(72, 'a'))),
           replace_line(1, base64("Ed" + std::string(60, 'a'))),
           replace_line(2, "comment: x"),
           replace_line(3, base64(std::string(63, 'a'))),
       }) {
    EXPECT_FALSE(parse_signature(text).has_value()) << text;
  }
}

}  // namespace
}  // namespace nuvel::fw::updater
