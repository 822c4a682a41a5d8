// The entry points: files, strings and the routines the library calls.
#include "lanyx_eval/eval.hpp"

#include "lanyx_library/foundations/func.hpp"
#include "lanyx_syntax/parser.hpp"
#include "lanyx_syntax/path.hpp"
#include "lanyx_timing/timing.hpp"
#include "markup.hpp"
#include "lanyx_library/foundations/standin_elems.hpp"
#include "standin_elems.hpp"
#include "vm.hpp"

namespace lanyx_eval {

SourceResult<Value> run_closure(const fd::Func& func, const fd::Closure& closure, Engine& engine,
                                fd::TrackedContext context, fd::Args args, const Library* library);

namespace {

using lanyx_library::diag::fail;

// Turns syntax diagnostics into source diagnostics; warnings go to the sink.
Diagnostics syntax_errors(Engine& engine, const SyntaxNode& root) {
  lanyx_syntax::Diagnostics found = root.errors_and_warnings();
  auto convert = [](const lanyx_syntax::SyntaxDiagnostic& d, lanyx_library::diag::Severity severity) {
    SourceDiagnostic out{severity, d.span.span, d.message, {}, {}};
    for (const auto& h : d.hints) out.hints.push_back(h.v);
    return out;
  };
  for (const auto& w : found.warnings) engine.warn(convert(w, lanyx_library::diag::Severity::Warning));
  Diagnostics errors;
  for (const auto& e : found.errors) errors.push_back(convert(e, lanyx_library::diag::Severity::Error));
  return errors;
}

// The module name: the file stem of its path.
fd::Str file_stem(const lanyx_syntax::Source& source) {
  return fd::Str(source.id().path().path.file_stem().value_or(""));
}

fd::Context& empty_context() {
  static fd::Context context;
  return context;
}

SourceResult<Value> eval_closure_routine(const fd::Func& func, const fd::Closure& closure, Engine& engine,
                                         fd::TrackedContext context, fd::Args args) {
  return run_closure(func, closure, engine, context, std::move(args), nullptr);
}

SourceResult<Value> eval_string_routine(Engine& engine, std::string_view text, Span span, lanyx_syntax::SyntaxMode mode,
                                        fd::Scope scope) {
  return eval_string(engine, nullptr, text, span, mode, std::move(scope));
}

}  // namespace

SourceResult<fd::Module> eval(Engine& engine, const Library& library, const lanyx_syntax::Source& source) {
  const SyntaxNode& root = source.root();
  auto timing = lanyx_timing::scope("eval", root.span().raw());
  fd::scope::Scopes scopes(&library);
  Vm vm(engine, fd::TrackedContext(empty_context()), std::move(scopes), &library, root.span());
  Diagnostics errors = syntax_errors(engine, root);
  if (!errors.empty() && !vm.traced) return errors;
  auto content = eval_markup(vm, ast::Markup(&root).exprs());
  if (!content) return fail(std::move(content).error());
  if (vm.flow) return Diagnostics{vm.flow->forbidden()};
  fd::Str stem = file_stem(source);
  fd::Module module = stem.view().empty() ? fd::Module::anonymous(std::move(vm.scopes.top))
                                          : fd::Module(std::move(stem), std::move(vm.scopes.top));
  module.set_content(std::move(*content));
  module.set_file(source.id());
  return module;
}

SourceResult<Value> eval_string(Engine& engine, const Library* library, std::string_view text, Span span,
                                lanyx_syntax::SyntaxMode mode, fd::Scope scope) {
  using lanyx_syntax::SyntaxMode;
  SyntaxNode root = mode == SyntaxMode::Code   ? lanyx_syntax::parse_code(text)
                    : mode == SyntaxMode::Math ? lanyx_syntax::parse_math(text)
                                               : lanyx_syntax::parse(text);
  if (!span.is_detached()) root.synthesize(span);
  Diagnostics errors = syntax_errors(engine, root);
  if (!errors.empty()) return errors;
  fd::scope::Scopes scopes(library);
  scopes.outer.push_back(std::move(scope));
  Vm vm(engine, fd::TrackedContext(empty_context()), std::move(scopes), library, root.span());
  SourceResult<Value> out = Value();
  switch (mode) {
    case SyntaxMode::Code: out = eval_code(vm, ast::Code(&root).exprs()); break;
    case SyntaxMode::Markup: {
      auto c = eval_markup(vm, ast::Markup(&root).exprs());
      if (!c) return fail(std::move(c).error());
      out = Value::content(std::move(*c));
      break;
    }
    case SyntaxMode::Math: {
      auto pieces = eval_math_seq(vm, root);
      if (!pieces) return fail(std::move(pieces).error());
      fd::EquationElem e;
      e.block.set(false);
      e.body = fd::content::sequence(std::move(*pieces));
      fd::Content c = std::move(e).pack();
      c.set_span_if_detached(root.span());
      out = Value::content(std::move(c));
      break;
    }
  }
  if (!out) return out;
  if (vm.flow) return Diagnostics{vm.flow->forbidden()};
  return out;
}

const lanyx_library::Routines& routines() {
  static const lanyx_library::Routines table{.eval_string = &eval_string_routine,
                                             .eval_closure = &eval_closure_routine};
  return table;
}

}  // namespace lanyx_eval
