#pragma once

#include <memory>
#include <optional>
#include <string>

#include "framework/secrets/secret_backend.h"

namespace nuvel::fw {

// A persistent backend with a fallback: once the persistent one fails (no secret service
// answers, the keyring stays locked), secrets live in memory for the rest of the run.
class SecretStore {
 public:
  // `persistent` may be null: memory only from the start.
  explicit SecretStore(std::unique_ptr<SecretBackend> persistent);

  Result<std::optional<std::string>> get(const std::string& key);
  // Answers whether the value was stored persistently.
  Result<bool> set(const std::string& key, const std::string& value);
  Status remove(const std::string& key);

  bool persistent() const { return persistent_ != nullptr; }

 private:
  void fall_back(const std::string& error);

  std::unique_ptr<SecretBackend> persistent_;
  MemorySecretBackend memory_;
};

}  // namespace nuvel::fw
