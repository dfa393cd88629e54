/*
 * Splits a trusted comment into key:value fields and compares the named version and target with
 * what is expected. Parsing consumes the text field by field and rejects repeated or missing
 * required keys, and the check builds on that result with exact text comparison. No signature is
 * checked here, so the caller has to verify the comment first for the claim to mean anything.
 */
#include "framework/updater/release_claim.h"

#include <optional>

namespace nuvel::fw::updater {
namespace {

bool blank(char c) { return c == ' ' || c == '\t'; }

// Advances the caller's view past the field it returns, which is what ends the loop in
// parse_release_claim. The field is a view into the same text, not a copy.
std::optional<std::string_view> next_field(std::string_view& text) {
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::size_t end = 0;
  while (end < text.size() && !blank(text[end])) ++end;
  std::string_view field = text.substr(0, end);
  text.remove_prefix(end);
  return field;
}

}  // namespace

Result<ReleaseClaim> parse_release_claim(std::string_view trusted_comment) {
  ReleaseClaim claim;
  // Separate flags are needed because an empty value also counts as seen: "version: version:0.3.0"
  // is refused as a repeat.
  bool seen_version = false;
  bool seen_target = false;
  bool seen_file = false;
  while (auto field = next_field(trusted_comment)) {
    // Only the first colon splits, so "file:a:b" has the value "a:b". A field without a colon is
    // skipped.
    std::size_t colon = field->find(':');
    if (colon == std::string_view::npos) continue;
    std::string_view key = field->substr(0, colon);
    std::string_view value = field->substr(colon + 1);
    std::string* target = nullptr;
    bool* seen = nullptr;
    if (key == "version") target = &claim.version, seen = &seen_version;
    if (key == "target") target = &claim.target, seen = &seen_target;
    if (key == "file") target = &claim.file, seen = &seen_file;
    if (target == nullptr) continue;
    // Two values for one key could be read either way; such a comment names nothing.
    if (*seen) return fail("signed release names its " + std::string(key) + " twice");
    *seen = true;
    *target = std::string(value);
  }
  if (claim.version.empty()) return fail("signed release names no version");
  if (claim.target.empty()) return fail("signed release names no target");
  return claim;
}

Status check_release_claim(std::string_view trusted_comment, std::string_view offered_version,
                           std::string_view target) {
  Result<ReleaseClaim> claim = parse_release_claim(trusted_comment);
  if (!claim) return fail(claim.error());
  // Text is compared, not version order, so the comment has to spell the version just as the
  // manifest does.
  if (claim->version != offered_version) {
    return fail("signed release is version " + claim->version + ", not the offered " +
                std::string(offered_version));
  }
  if (claim->target != target) {
    return fail("signed release is for " + claim->target + ", not for " + std::string(target));
  }
  return {};
}

}  // namespace nuvel::fw::updater
