#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "framework/result.h"

namespace nuvel::fw::updater {

using KeyId = std::array<std::uint8_t, 8>;

struct MinisignPublicKey {
  KeyId key_id{};
  std::array<std::uint8_t, 32> key{};
};

struct MinisignSignature {
  bool prehashed = false;  // "ED": the signature covers the BLAKE2b-512 digest of the file
  KeyId key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;
  std::array<std::uint8_t, 64> global_signature{};  // over signature || trusted comment
};

// Accepts the key line ("RW..."), the two-line public-key file, or the Base64 text of that file.
Result<MinisignPublicKey> parse_public_key(std::string_view text);

// Accepts the four-line signature file or the Base64 text of it.
Result<MinisignSignature> parse_signature(std::string_view text);

// Checks the key id and the signature over the trusted comment; needs no file, so a release's
// signed claims can be read before anything is downloaded.
Status verify_trusted_comment(const MinisignPublicKey& key, const MinisignSignature& signature);

// Checks the key id, the signature over `data` and the signature over the trusted comment.
Status verify_signature(const MinisignPublicKey& key, const MinisignSignature& signature,
                        std::span<const std::uint8_t> data);

// How minisign prints a key id: the little-endian number in upper-case hexadecimal.
std::string key_id_text(const KeyId& id);

}  // namespace nuvel::fw::updater
