/*
 * Turns command results into compact JSON text; the replace handler writes U+FFFD for invalid
 * UTF-8, where nlohmann's default would throw.
 */
#include "corvane_app/api.hpp"

#include <nlohmann/json.hpp>

namespace corvane_app::api {

using nlohmann::ordered_json;

std::string to_json(const AccessStatus& status) {
  ordered_json out;
  out["exists"] = status.exists;
  out["readable"] = status.readable;
  // Without a message the key is left out, not written as null.
  if (status.message) out["message"] = *status.message;
  return out.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

std::string json_string(const std::string& text) {
  return ordered_json(text).dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

std::string json_optional_string(const std::optional<std::string>& text) {
  return text ? json_string(*text) : std::string(kJsonNull);
}

}  // namespace corvane_app::api
