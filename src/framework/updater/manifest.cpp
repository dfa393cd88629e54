/*
 * Decides whether a parsed release manifest holds an update for this platform and turns it into an
 * offer. The version is settled first, then the object carrying the installer's fields is picked,
 * and its texts are read through two helpers that keep a missing field apart from a malformed one.
 * Nothing is downloaded or verified here: the signature is passed on as plain text.
 */
#include "framework/updater/manifest.h"

#include "framework/updater/version.h"

namespace nuvel::fw::updater {
namespace {

// An absent key and an explicit null both give an empty optional, while another JSON type is an
// error: "notes": null passes, "notes": 5 fails.
Result<std::optional<std::string>> optional_text(const nlohmann::json& object, const char* key) {
  auto found = object.find(key);
  if (found == object.end() || found->is_null()) return std::optional<std::string>();
  if (!found->is_string()) return fail(std::string("update manifest: ") + key + " is not a string");
  return std::optional<std::string>(found->get<std::string>());
}

// An empty string counts as missing, so callers get text with at least one character.
Result<std::string> required_text(const nlohmann::json& object, const char* key) {
  auto text = optional_text(object, key);
  if (!text) return fail(text.error());
  if (!*text || (*text)->empty()) return fail(std::string("update manifest: no ") + key);
  return **text;
}

}  // namespace

Result<std::optional<UpdateOffer>> choose_update(const nlohmann::json& manifest,
                                                 const Platform& platform) {
  if (!manifest.is_object()) return fail("update manifest is not a JSON object");
  auto version_text = required_text(manifest, "version");
  if (!version_text) return fail(version_text.error());
  auto offered = parse_version(*version_text);
  if (!offered) return fail("update manifest: version " + *version_text + " is not a version");
  auto running = parse_version(platform.current_version);
  if (!running) return fail("running version " + platform.current_version + " is not a version");
  // The sign depends on the argument order: 0.2.9 offered to a running 0.3.0 is negative. Equality
  // returns before url and signature are read, so such a manifest may lack both.
  int order = compare_versions(*offered, *running);
  if (order == 0) return std::optional<UpdateOffer>();
  // The manifest is not signed: an older version is a downgrade, refused out loud.
  if (order < 0) {
    return fail("offered version " + *version_text + " is older than the running version " +
                platform.current_version);
  }

  // Points into the caller's manifest, not at a copy. Once "platforms" exists, url and signature
  // come from its entry alone, and those at the top are not consulted.
  const nlohmann::json* entry = &manifest;
  if (auto platforms = manifest.find("platforms"); platforms != manifest.end()) {
    if (!platforms->is_object()) return fail("update manifest: platforms is not an object");
    auto found = platforms->find(platform.target + "-" + platform.arch);
    if (found == platforms->end()) return std::optional<UpdateOffer>();
    if (!found->is_object()) return fail("update manifest: platform entry is not an object");
    entry = &*found;
  }

  UpdateOffer offer{.version = *version_text};
  auto url = required_text(*entry, "url");
  if (!url) return fail(url.error());
  if (Status allowed = check_update_url(*url); !allowed) {
    return fail("update manifest: " + allowed.error());
  }
  offer.url = *url;
  auto signature = required_text(*entry, "signature");
  if (!signature) return fail(signature.error());
  offer.signature = *signature;
  // Notes and date are read from the top of the manifest even when a platform entry supplied the
  // url.
  auto notes = optional_text(manifest, "notes");
  if (!notes) return fail(notes.error());
  offer.notes = *notes;
  auto date = optional_text(manifest, "pub_date");
  if (!date) return fail(date.error());
  offer.pub_date = *date;
  return std::optional<UpdateOffer>(std::move(offer));
}

}  // namespace nuvel::fw::updater
