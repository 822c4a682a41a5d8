// A script function as the methods of strings, arrays and dictionaries call
// it: positional values in, a value or the function's own diagnostics out.
//
// The method's binding builds it from a function value, the engine and the
// context of the call; the algorithms only see this small shape, so they can
// be exercised without an evaluator. `span` is the function's own span, where
// errors about what it returned are placed.
#pragma once

#include <functional>
#include <vector>

#include "lanyx_library/diag.hpp"
#include "lanyx_library/foundations/value.hpp"

namespace lanyx_library::foundations {

struct Callback {
  std::function<diag::SourceResult<Value>(std::vector<Value>)> call;
  Span span;

  diag::SourceResult<Value> operator()(std::vector<Value> args) const { return call(std::move(args)); }
};

// Calls `f` and casts its result to a boolean; a result of another kind is
// the boolean cast error at the function's span.
diag::SourceResult<bool> call_test(const Callback& f, std::vector<Value> args);

}  // namespace lanyx_library::foundations
