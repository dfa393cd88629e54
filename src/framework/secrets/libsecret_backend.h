#pragma once

#include <memory>
#include <string>

#include "framework/secrets/secret_backend.h"

namespace nuvel::fw {

// The desktop's secret service (GNOME Keyring, KWallet) through libsecret. Items carry the
// schema `schema_name` and the attribute "key"; they go to the default collection.
std::unique_ptr<SecretBackend> make_libsecret_backend(std::string schema_name,
                                                      std::string label_prefix);

}  // namespace nuvel::fw
