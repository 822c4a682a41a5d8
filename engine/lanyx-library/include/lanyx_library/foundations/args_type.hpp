// The `arguments` type: argument lists as script values.
//
// Scripts read a kept list with `len`, `at`, `pos`, `named`, `filter` and
// `map` and with field access; `+` joins two lists (the right one's named
// arguments replace the left one's of the same name). Two lists are equal when
// their positional values and their named values are, whatever the order or
// the spans.
#pragma once

#include <optional>
#include <string>

#include "lanyx_library/foundations/args.hpp"
#include "lanyx_library/foundations/func.hpp"

namespace lanyx_library::foundations {

// The key of `at`: a position among the positional arguments (negative counts
// from the end) or the name of a named argument.
struct ArgumentKey {
  bool is_index = true;
  int64_t index = 0;
  Str name;
  static ArgumentKey index_of(int64_t i) { return {true, i, Str()}; }
  static ArgumentKey named(Str n) { return {false, 0, std::move(n)}; }
};

template <>
struct Cast<ArgumentKey> {
  static CastInfo input();
  static CastInfo output() { return input(); }
  static bool castable(const Value& v);
  static HintedResult<ArgumentKey> from_value(Value v);
};

// "no positional argument at index {} ..." / "no named argument {} ...".
std::string missing_key_no_default(const ArgumentKey& key);

// The argument at `key` (the last one of a repeated name), else the default.
diag::StrResult<Value> args_at(const Args& args, const ArgumentKey& key, std::optional<Value> default_value);
// The arguments whose value passes `test` / each value mapped; detached span.
SourceResult<Args> args_filter(Args self, Engine& engine, TrackedContext context, const Func& test);
SourceResult<Args> args_map(Args self, Engine& engine, TrackedContext context, const Func& mapper);

// The type record's parts.
const NativeFuncData* args_constructor();
void args_scope(Scope& scope);

}  // namespace lanyx_library::foundations
