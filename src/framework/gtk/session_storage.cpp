#include "framework/gtk/session_storage.h"

#include <nlohmann/json.hpp>

namespace nuvel::fw::gtk {

std::optional<std::string> session_storage_user_script(std::string_view entries) {
  nlohmann::json parsed = nlohmann::json::parse(entries, nullptr, false);
  if (!parsed.is_object() || parsed.empty()) return std::nullopt;
  for (const auto& [key, value] : parsed.items()) {
    if (!value.is_string()) return std::nullopt;
  }
  // The entries go in as one JSON text inside a string literal (ASCII only), parsed by the page.
  std::string literal =
      nlohmann::json(parsed.dump()).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
  return R"JS((() => {
  if (window.top !== window || location.protocol !== "nuvel:" || location.host !== "app") return;
  try {
    if (sessionStorage.length > 0) return;
    const entries = JSON.parse()JS" +
         literal + R"JS();
    for (const [key, value] of Object.entries(entries)) sessionStorage.setItem(key, value);
  } catch (error) {
    // A page without session storage starts afresh.
  }
})();
)JS";
}

}  // namespace nuvel::fw::gtk
