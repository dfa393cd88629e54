#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "framework/secrets/secret_backend.h"

namespace nuvel::fw {

// The desktop's secret service (GNOME Keyring, KWallet) through libsecret. Items carry the
// schema `schema_name` (stored as the attribute "xdg:schema") and the attribute "key"; they go
// to the default collection, labelled `label_prefix` and the key. A call fails
// when the service leaves it unanswered for `answer_limit` (time spent in a keyring prompt that
// waits for the user does not count) and when the user dismisses the prompt.
std::unique_ptr<SecretBackend> make_libsecret_backend(
    std::string schema_name, std::string label_prefix,
    std::chrono::milliseconds answer_limit = std::chrono::seconds(5));

}  // namespace nuvel::fw
