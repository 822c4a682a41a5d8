// The foundation built-ins: assertions, panic, eval and sys.
#include "lanyx_library/foundations/foundation.hpp"

#include <charconv>

#include "lanyx_library/foundations/native.hpp"
#include "lanyx_library/foundations/ops.hpp"
#include "lanyx_library/foundations/ty.hpp"
#include "lanyx_utils/panic.hpp"

namespace lanyx_library::foundations {

// Folds the choices of `kSyntaxModeChoices` into a union, starting from an empty one. A mode added
// to that table shows up here, and so in the cast error, without a change to this function.
CastInfo Cast<lanyx_syntax::SyntaxMode>::input() {
  CastInfo out = CastInfo::union_of({});
  for (const auto& c : lanyx_syntax::kSyntaxModeChoices) out = out + CastInfo::value(Value::str(Str(c.text)), c.description);
  return out;
}
bool Cast<lanyx_syntax::SyntaxMode>::castable(const Value& v) {
  return v.is(Kind::Str) && lanyx_syntax::syntax_mode_from_str(v.as_str().view()).has_value();
}
// A value that isn't a string and a string that names no mode end in the same error, built from
// the choices in `input()`.
HintedResult<lanyx_syntax::SyntaxMode> Cast<lanyx_syntax::SyntaxMode>::from_value(Value v) {
  if (v.is(Kind::Str)) {
    if (auto m = lanyx_syntax::syntax_mode_from_str(v.as_str().view())) return *m;
  }
  return input().error(v);
}

namespace {

constexpr std::string_view kFile = "foundations/mod";

using Unit = diag::StrResult<NoneValue>;

// Success is the value none and failure is a plain string: the `StrResult` return type turns the
// returned `std::string` into the error. A message is appended to the fixed text here.
Unit assert_(bool condition, std::optional<Str> message) {
  if (condition) return NoneValue{};
  if (message) return std::string("assertion failed: " + message->to_string());
  return std::string("assertion failed");
}

// A given message takes the place of the two representations instead of joining them. Comparing 1
// with 2 without a message gives "equality assertion failed: value 1 was not equal to 2". Equality
// is that of `ops::equal`, the same test `assert_ne` negates, so exactly one of the two passes for
// a given pair.
Unit assert_eq(Value left, Value right, std::optional<Str> message) {
  if (ops::equal(left, right)) return NoneValue{};
  if (message) return std::string("equality assertion failed: " + message->to_string());
  return std::string("equality assertion failed: value " + left.repr().to_string() + " was not equal to " +
                    right.repr().to_string());
}

Unit assert_ne(Value left, Value right, std::optional<Str> message) {
  if (!ops::equal(left, right)) return NoneValue{};
  if (message) return std::string("inequality assertion failed: " + message->to_string());
  return std::string("inequality assertion failed: value " + left.repr().to_string() + " was equal to " +
                    right.repr().to_string());
}

// Has no successful outcome: each call returns an error. No values give "panicked"; the string "x"
// and the integer 1 give "panicked with: x, 1".
Unit panic(std::vector<Value> values) {
  std::string msg = "panicked";
  for (size_t i = 0; i < values.size(); ++i) {
    msg += i == 0 ? " with: " : ", ";
    // Strings go in as they are, without the quotes that `repr` would put around them.
    msg += values[i].is(Kind::Str) ? values[i].as_str().to_string() : values[i].repr().to_string();
  }
  return std::string(std::move(msg));
}

// Defaults of `mode` and `scope` in `kEvalParams`. The mode is given as a string because that is
// the form `Cast<SyntaxMode>` accepts.
Value code() { return Value::str(Str("code")); }
Value empty_dict() { return Value::dict(Dict()); }

// Turns the scope dictionary into bindings and passes them with the source to the evaluator
// routine. For the source "x + 1" and the scope (x: 2), `x` is bound to 2 and code mode yields 3.
SourceResult<Value> eval(Engine& engine, Spanned<Str> source, lanyx_syntax::SyntaxMode mode, Spanned<Value> scope) {
  // The parameter is a plain `Value`, so its kind is checked by hand, and the error lands on the
  // scope argument and not on the whole call. `as_dict` below relies on this check.
  if (!scope.v.is(Kind::Dict)) return diag::at(scope.span, CastInfo::type(types::kDict).error(scope.v));
  Scope bindings;
  // Each binding carries the span of the source string, as a dictionary entry brings none of its
  // own here.
  for (const auto& e : scope.v.as_dict()) bindings.bind(e.key, Binding(e.value, source.span));
  // A missing evaluator is a setup error of the host program, not of the document. The qualified
  // name matters: the `panic` above would only build an error value.
  if (!engine.routines().eval_string) lanyx_utils::panic("eval was called without an evaluator");
  return engine.routines().eval_string(engine, source.v.view(), routines::SpanMode::uniform(source.span), mode,
                                       std::move(bindings));
}

CastInfo none_type() { return CastInfo::type(types::kNone); }
// An empty union, for a function that never yields a value; `kPanic` uses it as its return type.
CastInfo nothing() { return CastInfo::union_of({}); }
CastInfo dict_type() { return CastInfo::type(types::kDict); }

constexpr NativeParam kAssertParams[] = {
    native::required("condition", "The condition that must be true for the assertion to pass."),
    native::named("message", "The error message when the assertion fails."),
};
constexpr NativeParam kCompareParams[] = {
    native::required("left", "The first value to compare."),
    native::required("right", "The second value to compare."),
    native::named("message",
                  "An optional message to display on error instead of the\nrepresentations of the compared values."),
};
// Variadic, so a call without values is accepted and reaches the bare "panicked" message.
constexpr NativeParam kPanicParams[] = {
    native::variadic("values", "The values to panic with and display to the user."),
};
constexpr NativeParam kEvalParams[] = {
    native::required("source", "A string of Lanyx code to evaluate."),
    native::named("mode",
                  "The [syntactical mode]($reference/syntax/#modes) in which the string is parsed.\n\n"
                  "```example\n#eval(\"= Heading\", mode: \"markup\")\n#eval(\"1_2^3\", mode: \"math\")\n```",
                  code),
    native::named("scope", "A scope of definitions that are made available.\n\n```example\n"
                           "#eval(\"x + 1\", scope: (x: 2))\n```",
                  empty_dict)
        .with_input(dict_type),
};
constexpr std::string_view kPanicKeywords[] = {"error"};

LANYX_NATIVE(kAssertEq, assert_eq, kCompareParams, .file = kFile, .name = "eq", .title = "Assert Equal",
             .docs = "Ensures that two values are equal.\n\nFails with an error if the first value is not equal "
                     "to the second. Does not produce any output in the document.\n\n```example\n"
                     "#assert.eq(10, 10)\n```",
             .qualified_name = "assert_eq", .build_returns = none_type);
LANYX_NATIVE(kAssertNe, assert_ne, kCompareParams, .file = kFile, .name = "ne", .title = "Assert Not Equal",
             .docs = "Ensures that two values are not equal.\n\nFails with an error if the first value is equal "
                     "to the second. Does not produce any output in the document.\n\n```example\n"
                     "#assert.ne(3, 4)\n```",
             .qualified_name = "assert_ne", .build_returns = none_type);

// `kAssert` takes this function as its `build_scope`, which is how `assert.eq` and `assert.ne` are
// found under `assert`. It stands before `kAssert` because the name has to be declared by then.
void assert_scope(Scope& s) {
  s.define(&kAssertEq);
  s.define(&kAssertNe);
}

LANYX_NATIVE(kAssert, assert_, kAssertParams, .file = kFile, .name = "assert", .title = "Assert",
             .docs = "Ensures that a condition is fulfilled.\n\nFails with an error if the condition is not "
                     "fulfilled. Does not produce any output in the document.\n\nIf you wish to test equality "
                     "between two values, see [`assert.eq`]($assert.eq) and [`assert.ne`]($assert.ne).\n\n"
                     "```example\n#assert(1 < 2, message: \"math broke\")\n```",
             .qualified_name = "assert", .build_scope = assert_scope, .build_returns = none_type);
LANYX_NATIVE(kPanic, panic, kPanicParams, .file = kFile, .name = "panic", .title = "Panic",
             .docs = "Fails with an error.\n\nArguments are displayed to the user (not rendered in the document) "
                     "as strings, converting with `repr` if necessary.\n\n```example\n"
                     "#panic(\"this is wrong\")\n```",
             .keywords = kPanicKeywords, .qualified_name = "panic", .build_returns = nothing);
// Gives no `.build_returns`: what comes back depends on the evaluated source.
LANYX_NATIVE(kEval, eval, kEvalParams, .file = kFile, .name = "eval", .title = "Evaluate",
             .docs = "Evaluates a string as Lanyx code.\n\nThis function should only be used as a last resort.\n\n"
                     "```example\n#eval(\"1 + 1\")\n#eval(\"(1, 2, 3, 4)\").len()\n"
                     "#eval(\"*Markup!*\", mode: \"markup\")\n```",
             .qualified_name = "eval");

// The engine's version, read once from its text.
const Version& engine_version() {
  // Built on the first call and kept for the life of the program, so the returned reference stays
  // valid. The language makes this initialization happen once even with several threads.
  static const Version v = [] {
    constexpr std::string_view kText = "0.15.1";
    Version out;
    size_t start = 0;
    // For "0.15.1" the starts are 0, 2 and 5 and the ends 1, 4 and 6, giving the parts 0, 15 and
    // 1. The next start is 7, past the size of 6, which ends the loop.
    while (start <= kText.size()) {
      size_t end = kText.find('.', start);
      // The last part has no dot after it and runs to the end of the text.
      if (end == std::string_view::npos) end = kText.size();
      // Reset for each part, since `from_chars` leaves it untouched when it finds no digits.
      uint32_t n = 0;
      std::from_chars(kText.data() + start, kText.data() + end, n);
      out.push_back(n);
      start = end + 1;
    }
    return out;
  }();
  return v;
}

}  // namespace

// The descriptors sit in an unnamed namespace, so other files reach them through these three
// accessors.
const NativeFuncData* assert_function() { return &kAssert; }
const NativeFuncData* panic_function() { return &kPanic; }
const NativeFuncData* eval_function() { return &kEval; }

namespace sys {
// Builds a new module on each call, with the given inputs moved into its scope.
Module module(Dict inputs) {
  Scope s = Scope::new_native();
  s.define("version", Value::version(engine_version()));
  s.define("inputs", Value::dict(std::move(inputs)));
  return Module(Str("sys"), std::move(s));
}
}  // namespace sys

}  // namespace lanyx_library::foundations
