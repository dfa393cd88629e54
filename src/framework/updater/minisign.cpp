/*
 * Parses minisign keys and signatures from text and checks them with libsodium. Both parsers peel
 * off an optional outer Base64 layer, split the text into lines and decode fixed-size records of
 * two algorithm letters, an 8-byte key id and the key or signature. Verification then compares key
 * ids and checks two Ed25519 signatures, one over the data and one that binds the trusted comment
 * to the first. The only shared state is libsodium's one-time start, which decoding and
 * verification both ask for first.
 */
#include "framework/updater/minisign.h"

#include <sodium.h>

#include <algorithm>
#include <optional>
#include <ranges>
#include <vector>

namespace nuvel::fw::updater {
namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment:";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";

// sodium_init answers 0 on the first start, 1 if already started and -1 on failure, hence the test
// for >= 0. The static keeps the first answer, so a failed start is not retried.
bool sodium_ready() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

std::string_view trim(std::string_view text) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text) {
  if (!sodium_ready()) return std::nullopt;
  // Room for the largest result plus a partial group: 56 characters give 56 / 4 * 3 + 3 = 45
  // bytes, enough for the 42 of a public key. The real length is set afterwards.
  std::vector<std::uint8_t> bytes(text.size() / 4 * 3 + 3);
  std::size_t length = 0;
  const char* end = nullptr;
  // Given an end pointer, libsodium reports success even if it stopped at a foreign character, so
  // the end is compared too; without that, trailing junk would be accepted.
  if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length,
                        &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  bytes.resize(length);
  return bytes;
}

// Lines without their CR, blank lines dropped.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    // Blankness is tested on a trimmed copy but the line is stored untrimmed, because spaces in
    // the trusted comment are part of what was signed.
    if (!trim(line).empty()) lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// The file text itself, or the file text behind one layer of Base64.
std::optional<std::string> file_text(std::string_view text) {
  // A line break cannot occur in the Base64 accepted here, so its presence marks plain file text.
  // Callers trim first, otherwise a final newline after one Base64 line would be mistaken for
  // that.
  if (text.find('\n') != std::string_view::npos) return std::string(text);
  auto decoded = base64_decode(text);
  if (!decoded) return std::nullopt;
  return std::string(decoded->begin(), decoded->end());
}

// N comes from the target array. The caller must have checked that offset + N bytes exist in the
// source, as nothing is checked here.
template <std::size_t N>
void copy_into(std::array<std::uint8_t, N>& target, const std::vector<std::uint8_t>& source,
               std::size_t offset) {
  std::copy_n(source.begin() + static_cast<std::ptrdiff_t>(offset), N, target.begin());
}

std::optional<MinisignPublicKey> key_from_line(std::string_view line) {
  auto bytes = base64_decode(trim(line));
  // 42 bytes are 2 letters, 8 of key id and 32 of key, which gives the offsets 2 and 10 below.
  if (!bytes || bytes->size() != 42 || (*bytes)[0] != 'E' || (*bytes)[1] != 'd') {
    return std::nullopt;
  }
  MinisignPublicKey key;
  copy_into(key.key_id, *bytes, 2);
  copy_into(key.key, *bytes, 10);
  return key;
}

}  // namespace

Result<MinisignPublicKey> parse_public_key(std::string_view text) {
  text = trim(text);
  if (text.empty()) return fail("the public key is empty");
  // The bare key line is tried first, since it is valid Base64 itself and file_text would decode
  // it into binary instead of file text.
  if (auto key = key_from_line(text)) return *key;
  auto file = file_text(text);
  if (!file) return fail("the public key is neither a minisign key nor Base64 text");
  for (std::string_view line : lines_of(*file)) {
    if (line.starts_with(kUntrustedPrefix)) continue;
    if (auto key = key_from_line(line)) return *key;
    // Only the first line that is not an untrusted comment may hold the key; later lines are not
    // searched.
    break;
  }
  return fail("the public key holds no Ed25519 minisign key");
}

Result<MinisignSignature> parse_signature(std::string_view text) {
  auto file = file_text(trim(text));
  if (!file) return fail("signature is neither a minisign signature nor Base64 text");
  std::vector<std::string_view> lines = lines_of(*file);
  // Blank lines are already gone, so the four lines have fixed places: untrusted comment,
  // signature, trusted comment, global signature.
  if (lines.size() != 4 || !lines[0].starts_with(kUntrustedPrefix) ||
      !lines[2].starts_with(kTrustedPrefix)) {
    return fail("signature is not a minisign signature file");
  }
  MinisignSignature signature;
  auto body = base64_decode(trim(lines[1]));
  // 74 bytes are 2 letters, 8 of key id and 64 of signature. "Ed" signs the data itself, "ED" its
  // digest.
  if (!body || body->size() != 74 || (*body)[0] != 'E' ||
      ((*body)[1] != 'd' && (*body)[1] != 'D')) {
    return fail("signature line is not an Ed25519 minisign signature");
  }
  signature.prehashed = (*body)[1] == 'D';
  copy_into(signature.key_id, *body, 2);
  copy_into(signature.signature, *body, 10);
  signature.trusted_comment = std::string(lines[2].substr(kTrustedPrefix.size()));
  auto global = base64_decode(trim(lines[3]));
  if (!global || global->size() != 64) return fail("signature of the trusted comment is malformed");
  copy_into(signature.global_signature, *global, 0);
  return signature;
}

Status verify_trusted_comment(const MinisignPublicKey& key, const MinisignSignature& signature) {
  if (!sodium_ready()) return fail("signature check unavailable: libsodium failed to start");
  if (signature.key_id != key.key_id) {
    return fail("signature was made with key " + key_id_text(signature.key_id) +
                ", not with the update key " + key_id_text(key.key_id));
  }
  // Rebuilds the signed message: the 64 signature bytes followed directly by the comment, without
  // its prefix. A 40-byte comment gives 104 bytes. Including the signature stops a comment from
  // being moved to another release.
  std::vector<std::uint8_t> global(signature.signature.begin(), signature.signature.end());
  global.insert(global.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
  if (crypto_sign_verify_detached(signature.global_signature.data(), global.data(), global.size(),
                                  key.key.data()) != 0) {
    return fail("signature of the trusted comment does not match");
  }
  return {};
}

Status verify_signature(const MinisignPublicKey& key, const MinisignSignature& signature,
                        std::span<const std::uint8_t> data) {
  if (!sodium_ready()) return fail("signature check unavailable: libsodium failed to start");
  // With differing ids this call returns the key mismatch error, so its wording stays in one
  // place.
  if (signature.key_id != key.key_id) return verify_trusted_comment(key, signature);
  std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
  std::span<const std::uint8_t> message = data;
  if (signature.prehashed) {
    // The digest is 64 bytes, and its length is itself an input to BLAKE2b, so a shorter buffer
    // would yield a different hash, not a prefix.
    crypto_generichash(digest.data(), digest.size(), data.data(), data.size(), nullptr, 0);
    message = digest;
  }
  if (crypto_sign_verify_detached(signature.signature.data(), message.data(), message.size(),
                                  key.key.data()) != 0) {
    return fail("signature does not match the downloaded file");
  }
  return verify_trusted_comment(key, signature);
}

std::string key_id_text(const KeyId& id) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text;
  // The last byte is printed first: bytes 01 02 03 04 05 06 07 08 become "0807060504030201".
  for (unsigned char byte : std::ranges::reverse_view(id)) {
    text.push_back(kHex[byte >> 4]);
    text.push_back(kHex[byte & 0xF]);
  }
  return text;
}

}  // namespace nuvel::fw::updater
