/*
 * Sends calls to the persistent backend until one fails, then drops that backend for good and
 * finishes the same call in memory. Nothing is copied over at that moment, so keys stored
 * persistently earlier read as missing for the rest of the run.
 */
#include "framework/secrets/secret_store.h"

#include <cstdio>

namespace nuvel::fw {

SecretStore::SecretStore(std::unique_ptr<SecretBackend> persistent)
    : persistent_(std::move(persistent)) {}

void SecretStore::fall_back(const std::string& error) {
  // The error comes from the secret service, never holds a secret value.
  std::fprintf(stderr, "[secrets] secret service unavailable, keeping secrets in memory: %s\n",
               error.c_str());
  persistent_.reset();
}

Result<std::optional<std::string>> SecretStore::get(const std::string& key) {
  if (persistent_) {
    Result<std::optional<std::string>> value = persistent_->get(key);
    // A missing key is a success with an empty optional and does not cause the fallback.
    if (value) return value;
    fall_back(value.error());
  }
  return memory_.get(key);
}

Result<bool> SecretStore::set(const std::string& key, const std::string& value) {
  if (persistent_) {
    Status stored = persistent_->set(key, value);
    if (stored) return true;
    fall_back(stored.error());
  }
  if (Status stored = memory_.set(key, value); !stored) return fail(stored.error());
  return false;
}

Status SecretStore::remove(const std::string& key) {
  Status removed = memory_.remove(key);
  if (persistent_) {
    if (Status cleared = persistent_->remove(key); !cleared) fall_back(cleared.error());
  }
  return removed;
}

}  // namespace nuvel::fw
