#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "framework/app.h"
#include "framework/secrets/secret_backend.h"

namespace nuvel::fw {

// Keys are 1 to 128 characters of [A-Za-z0-9_.:-].
bool is_secret_key(std::string_view key);

// The plug-in "secrets": plugin:secrets:get {key} -> string or null, plugin:secrets:set
// {key, value} -> {"persistent": bool}, plugin:secrets:delete {key} -> null. The store works on a
// thread of its own, so that a slow or prompting secret service never stalls the main loop.
// The factory runs at setup; a null factory or backend keeps secrets in memory only.
using SecretBackendFactory = std::function<std::unique_ptr<SecretBackend>(const AppContext&)>;
std::unique_ptr<Plugin> make_secrets_plugin(SecretBackendFactory make_persistent);

// The plug-in over the desktop's secret service; items are filed under the schema
// `secret_schema_name(identifier)` of the application identifier.
std::unique_ptr<Plugin> make_system_secrets_plugin();

// The schema of the program's items in the secret service. libsecret stores it on each item as
// the attribute "xdg:schema", beside the attribute "key" (the page's key, for example the Misskey
// token's); `secret-tool clear xdg:schema <schema>` removes them all.
std::string secret_schema_name(std::string_view identifier);

}  // namespace nuvel::fw
