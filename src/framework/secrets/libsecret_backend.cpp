#include "framework/secrets/libsecret_backend.h"

#include <libsecret/secret.h>

namespace nuvel::fw {
namespace {

std::string take_error(GError* error) {
  std::string text = error != nullptr && error->message != nullptr ? error->message
                                                                   : "unknown secret service error";
  g_clear_error(&error);
  return text;
}

class LibsecretBackend final : public SecretBackend {
 public:
  LibsecretBackend(std::string schema_name, std::string label_prefix)
      : schema_name_(std::move(schema_name)), label_prefix_(std::move(label_prefix)) {
    schema_.name = schema_name_.c_str();
    schema_.flags = SECRET_SCHEMA_NONE;
    schema_.attributes[0] = {"key", SECRET_SCHEMA_ATTRIBUTE_STRING};
    schema_.attributes[1] = {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING};
  }

  Result<std::optional<std::string>> get(const std::string& key) override {
    GError* error = nullptr;
    gchar* value =
        secret_password_lookup_sync(&schema_, nullptr, &error, "key", key.c_str(), nullptr);
    if (error != nullptr) return fail(take_error(error));
    if (value == nullptr) return std::optional<std::string>();
    std::string copy(value);
    secret_password_free(value);
    return copy;
  }

  Status set(const std::string& key, const std::string& value) override {
    GError* error = nullptr;
    std::string label = label_prefix_ + key;
    if (!secret_password_store_sync(&schema_, SECRET_COLLECTION_DEFAULT, label.c_str(),
                                    value.c_str(), nullptr, &error, "key", key.c_str(), nullptr)) {
      return fail(take_error(error));
    }
    return {};
  }

  Status remove(const std::string& key) override {
    GError* error = nullptr;
    // FALSE without an error only means that nothing was stored.
    secret_password_clear_sync(&schema_, nullptr, &error, "key", key.c_str(), nullptr);
    if (error != nullptr) return fail(take_error(error));
    return {};
  }

 private:
  std::string schema_name_;
  std::string label_prefix_;
  SecretSchema schema_{};
};

}  // namespace

std::unique_ptr<SecretBackend> make_libsecret_backend(std::string schema_name,
                                                      std::string label_prefix) {
  return std::make_unique<LibsecretBackend>(std::move(schema_name), std::move(label_prefix));
}

}  // namespace nuvel::fw
