/*
 * Resolves and binds names for the node rules and builds the diagnostics they return. The
 * constructor settles which span is traced, and `bind` compares each identifier with it. Reading a
 * name first tries `read_once`, which may empty the binding, and otherwise goes through the
 * scopes. Warnings go to the engine and evaluation carries on, while errors are returned to the
 * caller.
 */
#include "vm.hpp"

#include <algorithm>

#include "lanyx_library/foundations/context.hpp"
#include "lanyx_library/foundations/style_chain.hpp"

namespace lanyx_eval {

SourceDiagnostic FlowEvent::forbidden() const {
  switch (kind) {
    case Kind::Break: return SourceDiagnostic::error(span, "cannot break outside of loop");
    case Kind::Continue: return SourceDiagnostic::error(span, "cannot continue outside of loop");
    case Kind::Return: break;
  }
  return SourceDiagnostic::error(span, "cannot return outside of function");
}

// A target without a file leaves `traced` empty, and `bind` then traces nothing.
Vm::Vm(Engine& e, fd::TrackedContext c, fd::scope::Scopes s, const Library* lib, Span target)
    : engine(e), context(c), scopes(std::move(s)), library(lib) {
  // Only a span in this machine's own file is traced here; asking for that
  // file alone keeps a cached evaluation valid while other files are traced.
  if (auto id = target.id()) traced = lanyx_library::traced_get(engine.traced, *id);
}

// Styles are optional here: if the context has none, or looking them up fails, the value is still
// recorded without them.
void Vm::trace(const Value& value) {
  std::optional<fd::Styles> styles;
  if (auto chain = fd::context_styles(context); chain && *chain) styles = (*chain)->to_map();
  lanyx_library::sink_value(engine.sink, value, std::move(styles));
}

void Vm::bind(const ast::Ident& ident, fd::Binding binding) {
  // The value must be read before the binding is moved into the scope below.
  if (traced && ident.span() == *traced) trace(binding.read());
  if (ident.as_str() == "is") {
    warn(ident.span(), "`is` will likely become a keyword in future versions and will not be allowed as an identifier",
         {"rename this variable to avoid future errors", "try `is_` instead"});
  }
  scopes.top.bind(fd::Str(ident.as_str()), std::move(binding));
}

void Vm::warn(Span span, std::string message, std::vector<std::string> hints) {
  SourceDiagnostic d = SourceDiagnostic::warning(span, std::move(message));
  d.hints = std::move(hints);
  engine.warn(std::move(d));
}

Diagnostics error(Span span, std::string message, std::vector<std::string> hints) {
  SourceDiagnostic d = SourceDiagnostic::error(span, std::move(message));
  d.hints = std::move(hints);
  return {std::move(d)};
}

// Adds to the given hints only when the callee is a bare identifier that hides a standard
// definition; for a hidden `list` the hint names `std.list`. Otherwise the hints come back
// unchanged.
std::vector<std::string> hint_if_shadowed_std(const Vm& vm, const ast::Expr& callee, std::vector<std::string> hints) {
  auto ident = callee.to<ast::Ident>();
  if (!ident) return hints;
  if (vm.scopes.check_std_shadowed(ident->as_str())) {
    hints.push_back("use `std." + std::string(ident->as_str()) + "` to access the shadowed standard library function");
  }
  return hints;
}

namespace {

// The value of a binding read this once, handed over: a value its caller held
// alone (an accumulator) then stays held alone and grows in place.
std::optional<Value> take_read_once(Vm& vm, std::string_view name) {
  auto it = std::find(vm.read_once.begin(), vm.read_once.end(), name);
  if (it == vm.read_once.end()) return std::nullopt;
  // The entry is dropped even if a check below declines, so the next read of the name takes the
  // ordinary path.
  vm.read_once.erase(it);
  auto found = vm.scopes.get_mut(name);
  // A deprecated binding is left alone so that `eval_ident` reaches its own lookup and issues the
  // warning.
  if (!found || (*found)->deprecation()) return std::nullopt;
  auto value = (*found)->value_mut();
  if (!value) return std::nullopt;
  // The binding stays in scope but now holds a default `Value`, which is why this is limited to
  // names with a single read.
  return std::exchange(**value, Value());
}

}  // namespace

SourceResult<Value> eval_ident(Vm& vm, const ast::Ident& ident) {
  if (!vm.read_once.empty()) {
    if (auto taken = take_read_once(vm, ident.as_str())) return std::move(*taken);
  }
  auto found = vm.scopes.get(ident.as_str());
  if (!found) return error_at(ident.span(), found.error());
  const fd::Binding& b = **found;
  // Deprecation only adds a warning, and the value is still returned.
  if (const auto* dep = b.deprecation()) {
    HintedString w = dep->warning();
    SourceDiagnostic d = SourceDiagnostic::warning(ident.span(), w.message());
    d.hints = w.hints();
    vm.warn(std::move(d));
  }
  return b.read();
}

}  // namespace lanyx_eval
