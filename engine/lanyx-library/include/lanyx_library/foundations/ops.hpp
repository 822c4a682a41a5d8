// The operators of the language on values.
//
// Each operator takes its operands by value (so an unshared left operand of
// `+=` grows in place), dispatches on the pair of kinds and returns the
// result or a message naming the operand types by their long names. Integer
// arithmetic is checked ("value is too large"); floats and decimals never
// mix. `equal` and `compare` are the one structural equality and the one
// ordering of values, used everywhere values are compared or sorted.
// Pure functions; any thread.
#pragma once

#include <compare>
#include <optional>

#include "lanyx_library/diag.hpp"
#include "lanyx_library/foundations/value.hpp"

namespace lanyx_library::foundations::ops {

using diag::HintedResult;
using diag::StrResult;

HintedResult<Value> pos(Value v);
HintedResult<Value> neg(Value v);
HintedResult<Value> add(Value l, Value r);
HintedResult<Value> sub(Value l, Value r);
HintedResult<Value> mul(Value l, Value r);
HintedResult<Value> div(Value l, Value r);
// Folds the values of a code block or loop (none is neutral).
StrResult<Value> join(Value acc, Value next);

StrResult<double> try_div_length(const Length& a, const Length& b);
StrResult<double> try_div_relative(const Rel& a, const Rel& b);

HintedResult<Value> not_(Value v);
HintedResult<Value> and_(Value l, Value r);
HintedResult<Value> or_(Value l, Value r);

bool equal(const Value& a, const Value& b);
HintedResult<Value> eq(Value l, Value r);
HintedResult<Value> neq(Value l, Value r);

StrResult<std::strong_ordering> compare(const Value& a, const Value& b);
HintedResult<Value> lt(Value l, Value r);
HintedResult<Value> leq(Value l, Value r);
HintedResult<Value> gt(Value l, Value r);
HintedResult<Value> geq(Value l, Value r);

// Whether `elem` is in `container`; nullopt when the pair has no membership test.
std::optional<bool> contains(const Value& elem, const Value& container);
HintedResult<Value> in_(Value elem, Value container);
HintedResult<Value> not_in(Value elem, Value container);

// Sizes a script may ask repetition for; larger requests are errors, not
// allocation failures.
inline constexpr size_t kMaxRepeatBytes = size_t(1) << 30;
inline constexpr size_t kMaxRepeatItems = size_t(1) << 26;

}  // namespace lanyx_library::foundations::ops
