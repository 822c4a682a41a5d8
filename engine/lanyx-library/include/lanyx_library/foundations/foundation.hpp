// The foundation built-ins: `assert` (with `assert.eq` and `assert.ne`),
// `panic`, `eval` and the `sys` module.
//
// The library builder defines the three functions in the global scope and
// binds the `sys` module; `eval` reaches evaluation through the engine's
// routines, so it sees the library and the given scope, never the caller's
// variables.
#pragma once

#include "lanyx_library/foundations/func.hpp"
#include "lanyx_library/foundations/module.hpp"

namespace lanyx_library::foundations {

// The three modes of the language, cast from "markup", "math" and "code".
template <>
struct Cast<lanyx_syntax::SyntaxMode> {
  static CastInfo input();
  static CastInfo output() { return input(); }
  static bool castable(const Value& v);
  static HintedResult<lanyx_syntax::SyntaxMode> from_value(Value v);
};

const NativeFuncData* assert_function();
const NativeFuncData* panic_function();
const NativeFuncData* eval_function();

namespace sys {
// The `sys` module: the engine's version and the builder's inputs.
Module module(Dict inputs);
}  // namespace sys

}  // namespace lanyx_library::foundations
