#pragma once

#include <map>
#include <optional>
#include <string>

#include "framework/result.h"

namespace nuvel::fw {

// Where secrets are kept. Calls come from one worker thread at a time.
class SecretBackend {
 public:
  virtual ~SecretBackend() = default;
  virtual Result<std::optional<std::string>> get(const std::string& key) = 0;
  virtual Status set(const std::string& key, const std::string& value) = 0;
  virtual Status remove(const std::string& key) = 0;
};

// Secrets that live as long as the process.
class MemorySecretBackend final : public SecretBackend {
 public:
  Result<std::optional<std::string>> get(const std::string& key) override {
    auto found = values_.find(key);
    if (found == values_.end()) return std::optional<std::string>();
    return found->second;
  }
  Status set(const std::string& key, const std::string& value) override {
    values_[key] = value;
    return {};
  }
  Status remove(const std::string& key) override {
    values_.erase(key);
    return {};
  }

 private:
  std::map<std::string, std::string> values_;
};

}  // namespace nuvel::fw
