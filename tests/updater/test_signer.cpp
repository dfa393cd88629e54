/*
 * Produces minisign keys and signature files for the tests with libsodium. A key comes from a
 * one-byte seed and Ed25519 signing is deterministic, so equal inputs give equal texts in each
 * run. Key lines and signature lines share one binary layout, built by bytes_of() and then encoded
 * by base64().
 */
#include "test_signer.h"

#include <sodium.h>

#include <stdexcept>

#include "framework/updater/minisign.h"

namespace nuvel::testing {
namespace {

// Lays out a two-character algorithm tag, the 8-byte key id and the body: 42 bytes for a 32-byte
// public key, 74 for a 64-byte signature.
std::string bytes_of(std::string_view prefix, const std::array<std::uint8_t, 8>& id,
                     const std::uint8_t* body, std::size_t size) {
  std::string bytes(prefix);
  bytes.append(reinterpret_cast<const char*>(id.data()), id.size());
  bytes.append(reinterpret_cast<const char*>(body), size);
  return bytes;
}

std::array<std::uint8_t, 64> sign_bytes(const TestKey& key, std::string_view message) {
  std::array<std::uint8_t, 64> signature{};
  crypto_sign_detached(signature.data(), nullptr,
                       reinterpret_cast<const std::uint8_t*>(message.data()), message.size(),
                       key.secret_key.data());
  return signature;
}

}  // namespace

std::string base64(std::string_view bytes) {
  // The length macro counts a terminating NUL, which libsodium also writes, so the buffer must
  // hold it until it is cut off below.
  std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  text.resize(text.size() - 1);  // the terminating NUL
  return text;
}

TestKey make_test_key(std::uint8_t seed) {
  // Returns 1 when the library is already initialised, so repeated calls are fine and only a
  // negative value is a failure.
  if (sodium_init() < 0) throw std::runtime_error("libsodium unavailable");
  std::array<std::uint8_t, crypto_sign_SEEDBYTES> seed_bytes{};
  seed_bytes.fill(seed);
  TestKey key;
  crypto_sign_seed_keypair(key.public_key.data(), key.secret_key.data(), seed_bytes.data());
  // Seed 1 gives the id bytes 1 to 8 and seed 2 gives 2 to 9, so different seeds have different
  // ids; values past 255 wrap around.
  for (std::size_t i = 0; i < key.id.size(); ++i) key.id[i] = static_cast<std::uint8_t>(seed + i);
  return key;
}

TestKey with_id(TestKey key, const std::array<std::uint8_t, 8>& id) {
  key.id = id;
  return key;
}

std::string public_key_line(const TestKey& key) {
  return base64(bytes_of("Ed", key.id, key.public_key.data(), key.public_key.size()));
}

std::string public_key_setting(const TestKey& key) {
  return base64("untrusted comment: minisign public key " + fw::updater::key_id_text(key.id) +
                "\n" + public_key_line(key) + "\n");
}

std::string signature_file(const TestKey& key, std::string_view data, const SignOptions& options) {
  std::string message(data);
  if (options.prehashed) {
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
    crypto_generichash(digest.data(), digest.size(),
                       reinterpret_cast<const std::uint8_t*>(data.data()), data.size(), nullptr, 0);
    message.assign(reinterpret_cast<const char*>(digest.data()), digest.size());
  }
  std::array<std::uint8_t, 64> signature = sign_bytes(key, message);
  // An empty signed_comment means "same as the written one", so a signature over an empty comment
  // needs both fields empty.
  const std::string& covered =
      options.signed_comment.empty() ? options.trusted_comment : options.signed_comment;
  // The second signature covers the 64 raw signature bytes followed by the comment, which ties the
  // comment to this one file signature.
  std::string global_message(reinterpret_cast<const char*>(signature.data()), signature.size());
  global_message += covered;
  std::array<std::uint8_t, 64> global = sign_bytes(key, global_message);
  return "untrusted comment: signature from minisign secret key\n" +
         base64(bytes_of(options.prehashed ? "ED" : "Ed", key.id, signature.data(),
                         signature.size())) +
         "\ntrusted comment: " + options.trusted_comment + "\n" +
         base64(std::string_view(reinterpret_cast<const char*>(global.data()), global.size())) +
         "\n";
}

}  // namespace nuvel::testing
