// The shared parts of calls in code and in math.
#pragma once

#include <functional>
#include <optional>
#include <string_view>

#include "vm.hpp"

namespace lanyx_eval {

// What the callee of a field call turned out to be.
struct FieldCallee {
  enum Kind : uint8_t { Method, Member, NotFunction } kind;
  std::optional<fd::Func> func;
  std::optional<Value> value;  // NotFunction: the member found
  HintedString failure;        // NotFunction: why it is no function
  Value receiver;              // Method: the value before the dot
};

// Hands each argument a spread of `v` gives to `push`: none gives nothing,
// arrays positional and dictionaries named arguments (both at `span`),
// argument lists their own arguments; "cannot spread {}" for the rest.
SourceResult<std::monostate> spread_args(Value v, Span span, const std::function<void(fd::Arg)>& push);

SourceResult<FieldCallee> eval_field_callee(Vm& vm, const SyntaxNode& callee, std::string_view field,
                                            Span field_span, Value target, bool in_math);

// The names a closure's body reads from outside, captured by value.
class CapturesVisitor {
 public:
  CapturesVisitor(const fd::scope::Scopes* external, fd::scope::CaptureSource capturer)
      : external_(external), internal_(nullptr), capturer_(capturer) {}
  void visit(const SyntaxNode& node);
  fd::Scope finish() && { return std::move(captures_); }

 private:
  void bind(std::string_view name);
  void capture(std::string_view name, bool math);
  void bind_pattern(const ast::Pattern& p);
  const fd::scope::Scopes* external_;
  fd::scope::Scopes internal_;
  fd::Scope captures_;
  fd::scope::CaptureSource capturer_;
};

}  // namespace lanyx_eval
