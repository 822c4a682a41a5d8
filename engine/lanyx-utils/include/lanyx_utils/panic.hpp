// Broken invariants inside the engine.
//
// The engine runs inside the application, so a contract violation must not
// take the process down: `panic` throws `InternalError`, which the compile
// boundary catches and reports as a diagnostic saying the fault is ours.
// Nothing a document does may reach it.
//
// The boundary catches more than `InternalError`: a `std::logic_error` from a
// layer's own checks, `std::bad_alloc`, anything at all. `guard_engine` runs
// a body and turns whatever escapes it into an `EngineFault`; whoever compiles
// a document runs the compile inside it. (No compile pipeline exists yet; it
// is the one caller meant for this.)
#pragma once

#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

#include "lanyx_base/result.hpp"

namespace lanyx_utils {

class InternalError : public std::logic_error {
 public:
  explicit InternalError(const std::string& message) : std::logic_error(message) {}
};

[[noreturn]] void panic(const std::string& message);

// An exception that escaped the engine, reported as the engine's fault:
// "internal error: <what it said>" and the hint "please report this as a bug".
struct EngineFault {
  std::string message;
  std::string hint;
};

// The fault for the exception being handled; call only inside a catch block.
// Never throws, even when out of memory.
EngineFault current_engine_fault() noexcept;

// Runs `body`; its value, or the fault of whatever it threw.
template <class F>
auto guard_engine(F&& body) -> lanyx_base::Result<std::invoke_result_t<F&>, EngineFault> {
  try {
    if constexpr (std::is_void_v<std::invoke_result_t<F&>>) {
      body();
      return {};
    } else {
      return body();
    }
  } catch (...) {
    return lanyx_base::fail(current_engine_fault());
  }
}

}  // namespace lanyx_utils
