// The evaluation machine and the pieces every node rule shares.
//
// A `Vm` is the state of one evaluation (a file, a string or one closure
// call): the engine, the context, the scopes, the pending flow event and the
// span whose values are traced. Node rules take it by reference and return a
// value or the diagnostics that end the evaluation.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lanyx_library/diag.hpp"
#include "lanyx_library/engine.hpp"
#include "lanyx_library/foundations/args.hpp"
#include "lanyx_library/foundations/context.hpp"
#include "lanyx_library/foundations/func.hpp"
#include "lanyx_library/foundations/scope.hpp"
#include "lanyx_library/foundations/value.hpp"
#include "lanyx_library/library.hpp"
#include "lanyx_syntax/ast.hpp"

namespace lanyx_eval {

namespace ast = lanyx_syntax::ast;
namespace fd = lanyx_library::foundations;
using lanyx_library::Engine;
using lanyx_library::Library;
using lanyx_library::diag::Diagnostics;
using lanyx_library::diag::HintedString;
using lanyx_library::diag::SourceDiagnostic;
using lanyx_library::diag::SourceResult;
using lanyx_syntax::Span;
using lanyx_syntax::SyntaxKind;
using lanyx_syntax::SyntaxNode;
using fd::Value;

// A pending break, continue or return.
struct FlowEvent {
  enum class Kind : uint8_t { Break, Continue, Return };
  Kind kind;
  Span span;
  std::optional<Value> value;  // a return's value
  bool conditional = false;    // a return that left a conditional or loop

  static FlowEvent brk(Span s) { return {Kind::Break, s, std::nullopt, false}; }
  static FlowEvent cont(Span s) { return {Kind::Continue, s, std::nullopt, false}; }
  static FlowEvent ret(Span s, std::optional<Value> v) { return {Kind::Return, s, std::move(v), false}; }
  // The error of an event that escaped the construct it belongs to.
  SourceDiagnostic forbidden() const;
};

class Vm {
 public:
  Vm(Engine& engine, fd::TrackedContext context, fd::scope::Scopes scopes, const Library* library, Span target);

  Engine& engine;
  fd::TrackedContext context;
  fd::scope::Scopes scopes;
  const Library* library;  // for evaluations this machine starts (imports, strings)
  std::optional<FlowEvent> flow;
  std::optional<Span> traced;
  // The join of `x = x + e` (or `x = e + x`) being evaluated, and `x`: once
  // both operands are known, the binding lets go of the value it is about to
  // lose, so that a value held nowhere else grows in place.
  struct ReplacedJoin {
    const SyntaxNode* join = nullptr;
    std::string_view target;
  } replaced_join;
  // The parameters of the closure being run that its body names once and
  // outside every loop: their one read takes the value from the binding.
  std::vector<std::string_view> read_once;

  // Binds `name` in the innermost scope, with the warning for `is`.
  void bind(const ast::Ident& ident, fd::Binding binding);
  // Hands a value, with the styles of the context, to the sink's traced
  // values.
  void trace(const Value& value);
  void warn(SourceDiagnostic warning) { engine.warn(std::move(warning)); }
  void warn(Span span, std::string message, std::vector<std::string> hints = {});
};

// One error at `span`.
Diagnostics error(Span span, std::string message, std::vector<std::string> hints = {});
inline Diagnostics error_at(Span span, const HintedString& e) { return lanyx_library::diag::at(span, e); }

// The hints of a cast failure, plus the std hint when `callee` is a name
// that hides a definition of the standard library.
std::vector<std::string> hint_if_shadowed_std(const Vm& vm, const ast::Expr& callee, std::vector<std::string> hints);

// ---- Expression dispatch and sequences.
SourceResult<Value> eval_expr(Vm& vm, const ast::Expr& expr);
SourceResult<Value> eval_code(Vm& vm, const std::vector<ast::Expr>& exprs, size_t from = 0);
SourceResult<fd::Content> eval_markup(Vm& vm, const std::vector<ast::Expr>& exprs, size_t from = 0);
SourceResult<fd::Content> eval_content_block(Vm& vm, const ast::ContentBlock& block);
SourceResult<Value> eval_code_block(Vm& vm, const ast::CodeBlock& block);

// ---- Node rules by family.
SourceResult<Value> eval_ident(Vm& vm, const ast::Ident& ident);
SourceResult<Value> eval_call(Vm& vm, const ast::FuncCall& call);
SourceResult<fd::Args> eval_args(Vm& vm, const ast::Args& args);
SourceResult<Value> call_func(Vm& vm, fd::Func func, fd::Args args, Span span);
SourceResult<Value> eval_return(Vm& vm, const ast::FuncReturn& ret);
SourceResult<Value> eval_closure_expr(Vm& vm, const ast::Closure& closure);
// Whether the call depth allows one more call.
bool call_depth_ok(const Vm& vm);
// Whether this thread's stack has room for another level of evaluation; if
// not, `on_fresh_stack` runs the level on a new segment (exceptions pass
// through).
bool has_stack_room();
void on_fresh_stack(const std::function<void()>& body);
Diagnostics depth_exceeded(Span span);

SourceResult<Value> eval_let(Vm& vm, const ast::LetBinding& let);
SourceResult<Value> eval_destruct_assign(Vm& vm, const ast::DestructAssignment& assign);
SourceResult<std::monostate> destructure(Vm& vm, const ast::Pattern& pattern, Value value);

SourceResult<Value> eval_unary(Vm& vm, const ast::Unary& unary);
SourceResult<Value> eval_binary(Vm& vm, const ast::Binary& binary);
SourceResult<Value> eval_field_access(Vm& vm, const ast::FieldAccess& access);
SourceResult<Value> eval_array(Vm& vm, const ast::Array& array);
SourceResult<Value> eval_dict(Vm& vm, const ast::Dict& dict);

SourceResult<Value*> access_expr(Vm& vm, const ast::Expr& expr);
SourceResult<fd::Dict*> access_dict(Vm& vm, const ast::FieldAccess& access);
SourceResult<Value> access_field(Vm& vm, Value target, std::string_view field, Span span);
SourceResult<Value> call_method_mut(Value& target, std::string_view method, fd::Args args, Span span);
bool is_dict_mutating_method(std::string_view name);
std::string missing_method(fd::Type ty, std::string_view method);

SourceResult<Value> eval_conditional(Vm& vm, const ast::Conditional& cond);
SourceResult<Value> eval_while(Vm& vm, const ast::WhileLoop& loop);
SourceResult<Value> eval_for(Vm& vm, const ast::ForLoop& loop);
bool is_invariant(const SyntaxNode& node);
bool can_diverge(const SyntaxNode& node);

}  // namespace lanyx_eval
