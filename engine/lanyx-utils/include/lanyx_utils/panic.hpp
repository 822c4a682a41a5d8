// Broken invariants inside the engine.
//
// The engine runs inside the application, so a contract violation must not
// take the process down: `panic` throws `InternalError`, which the compile
// boundary catches and reports as a diagnostic saying the fault is ours.
// Nothing a document does may reach it.
#pragma once

#include <stdexcept>
#include <string>

namespace lanyx_utils {

class InternalError : public std::logic_error {
 public:
  explicit InternalError(const std::string& message) : std::logic_error(message) {}
};

[[noreturn]] void panic(const std::string& message);

}  // namespace lanyx_utils
