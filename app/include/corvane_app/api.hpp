// The records sent to the front end, and their compact JSON form.
//
// Keys are camelCase in declaration order; an absent optional field is left
// out of the object, never written as null.
#pragma once

#include <optional>
#include <string>

namespace corvane_app::api {

// Whether the Messages database can be read now, with the sentence for the
// user when it cannot. The result of the access checks and of choosing a folder.
struct AccessStatus {
  bool exists = false;
  bool readable = false;
  std::optional<std::string> message;  // absent exactly when readable

  friend bool operator==(const AccessStatus&, const AccessStatus&) = default;
};

// {"exists":true,"readable":false,"message":"..."}
std::string to_json(const AccessStatus& status);

// A JSON string, and a JSON string or null, as results are sent.
std::string json_string(const std::string& text);
std::string json_optional_string(const std::optional<std::string>& text);
inline constexpr const char* kJsonNull = "null";

}  // namespace corvane_app::api
