// The entry points: files, strings and the routines the library calls.
#include "lanyx_eval/eval.hpp"

#include <atomic>

#include "lanyx_library/foundations/func.hpp"
#include "lanyx_library/introspection/introspector.hpp"
#include "lanyx_library/math/equation.hpp"
#include "lanyx_syntax/parser.hpp"
#include "lanyx_syntax/path.hpp"
#include "lanyx_timing/timing.hpp"
#include "lanyx_utils/memo.hpp"
#include "lanyx_utils/panic.hpp"
#include "markup.hpp"
#include "vm.hpp"

namespace lanyx_eval {

SourceResult<Value> run_closure(const fd::Func& func, const fd::Closure& closure, Engine& engine,
                                fd::TrackedContext context, fd::Args args, const Library* library);

using lanyx_library::LazyLibrary;
using lanyx_library::Route;
using lanyx_library::TrackedIntrospector;
using lanyx_library::TrackedRoute;
using lanyx_library::TrackedSink;
using lanyx_library::TrackedTraced;
using lanyx_library::TrackedWorld;
using lanyx_library::routines::SpanMode;
using lanyx_syntax::FileId;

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

// What `eval_string` is keyed on besides the library: the text, the spans
// its tree is given, the syntax mode and the scope of extra bindings.
struct StringCall {
  std::string_view text;
  const SpanMode* spans;
  lanyx_syntax::SyntaxMode mode;
  const fd::Scope* scope;
  void hash_into(lanyx_utils::hash::DynSink& h) const {
    h.write_str(text);
    spans->hash_into(h);
    h.write_u8(uint8_t(mode));
    scope->hash(h);
  }
};

// What `eval_closure` is keyed on besides the library: the function (its kind
// part and span), the closure record (its cached hash) and the arguments.
// The record goes in by its digest: a closure that captured a large value (a
// whole data file) would otherwise rehash it on every call.
struct ClosureCall {
  const fd::Func* func;
  const fd::Closure* closure;
  const fd::Args* args;
  // A closure called for every item of a long list hashes each item whole:
  // the arguments go straight into the stable hasher where it is the sink.
  template <class H>
  void hash_into(H& h) const {
    if constexpr (std::is_same_v<H, lanyx_utils::hash::StableHasher>) {
      lanyx_utils::hash::DynSinkOf<H> dyn(h);
      fd::hash_func(*func, dyn);
      h.write_u128(closure->digest());
      fd::hash_args(*args, h);
    } else {
      lanyx_utils::hash::DynSink& dyn = h;
      fd::hash_func(*func, dyn);
      dyn.write_u128(closure->digest());
      fd::hash_args(*args, dyn);
    }
  }
};

const lanyx_library::Traced& untraced() {
  static const lanyx_library::Traced none;
  return none;
}

SourceResult<fd::Module> eval_file(TrackedWorld world, const LazyLibrary& library, TrackedTraced traced,
                                   TrackedSink sink, TrackedRoute route, const lanyx_syntax::Source& source) {
  FileId id = source.id();
  if (lanyx_library::route_contains(route, id)) {
    lanyx_utils::panic("Tried to cyclicly evaluate " + id.path().path.debug());
  }
  Engine engine(world, library, TrackedIntrospector(lanyx_library::introspection::EmptyIntrospector::instance()),
                traced, sink, Route::extend(route).with_id(id));
  const Library& lib = *library;
  const SyntaxNode& root = source.root();
  fd::scope::Scopes scopes(&lib);
  Vm vm(engine, fd::TrackedContext(empty_context()), std::move(scopes), &lib, root.span());
  Diagnostics errors = syntax_errors(engine, root);
  if (!errors.empty() && !vm.traced) return errors;
  auto content = eval_markup(vm, ast::Markup(&root).exprs());
  if (!content) return fail(std::move(content).error());
  if (vm.flow) return Diagnostics{vm.flow->forbidden()};
  fd::Str stem = file_stem(source);
  fd::Module module = stem.view().empty() ? fd::Module::anonymous(std::move(vm.scopes.top))
                                          : fd::Module(std::move(stem), std::move(vm.scopes.top));
  module.set_content(std::move(*content));
  module.set_file(id);
  return module;
}

SourceResult<Value> eval_text(TrackedWorld world, const LazyLibrary& library, TrackedSink sink,
                              TrackedIntrospector introspector, fd::TrackedContext context, const StringCall& call) {
  using lanyx_syntax::SyntaxMode;
  SyntaxNode root = call.mode == SyntaxMode::Code   ? lanyx_syntax::parse_code(call.text)
                    : call.mode == SyntaxMode::Math ? lanyx_syntax::parse_math(call.text)
                                                    : lanyx_syntax::parse(call.text);
  if (const SpanMode::Mapped* mapped = call.spans->as_mapped()) {
    auto given = root.synthesize_mapped(mapped->id, *mapped->mapper);
    if (!given.ok()) return Diagnostics{SourceDiagnostic::error(mapped->span, given.error())};
  } else if (Span span = call.spans->span(); !span.is_detached()) {
    root.synthesize(span);
  }
  // A string starts a chain of calls of its own: it is not within the
  // caller's route.
  Engine engine(world, library, introspector, TrackedTraced(untraced()), sink, Route());
  Diagnostics errors = syntax_errors(engine, root);
  if (!errors.empty()) return errors;
  const Library& lib = *library;
  fd::scope::Scopes scopes(&lib);
  scopes.outer.push_back(*call.scope);
  Vm vm(engine, context, std::move(scopes), &lib, root.span());
  SourceResult<Value> out = Value();
  switch (call.mode) {
    case SyntaxMode::Code:
      out = eval_code(vm, ast::Code(&root).exprs());
      break;
    case SyntaxMode::Markup: {
      auto c = eval_markup(vm, ast::Markup(&root).exprs());
      if (!c) return fail(std::move(c).error());
      out = Value::content(std::move(*c));
      break;
    }
    case SyntaxMode::Math: {
      auto pieces = eval_math_seq(vm, root);
      if (!pieces) return fail(std::move(pieces).error());
      lanyx_library::math::EquationElem e;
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

// The names of the evaluator's caches, which `drop_evaluation_caches` drops.
constexpr const char* kEvalClosureCacheName = "eval_closure";
constexpr const char* kEvalFileCacheName = "eval";
constexpr const char* kEvalStringCacheName = "eval_string";

SourceResult<Value> call_closure(const ClosureCall& call, const LazyLibrary& library, TrackedWorld world,
                                 TrackedIntrospector introspector, TrackedTraced traced, TrackedSink sink,
                                 TrackedRoute route, fd::TrackedContext context) {
  // One level deeper than the caller: the call depth limit counts these.
  Engine engine(world, library, introspector, traced, sink, Route::extend(route));
  return run_closure(*call.func, *call.closure, engine, context, *call.args, &*library);
}

std::atomic<bool> g_closures_memoised{true};
std::atomic<size_t> g_closures_direct{0};

SourceResult<Value> eval_closure_routine(const fd::Func& func, const fd::Closure& closure, Engine& engine,
                                         fd::TrackedContext context, fd::Args args, bool cached) {
  static lanyx_utils::memo::Cache<SourceResult<Value>, const ClosureCall&, const LazyLibrary&, TrackedWorld,
                                  TrackedIntrospector, TrackedTraced, TrackedSink, TrackedRoute, fd::TrackedContext>
      cache(kEvalClosureCacheName);
  // Called directly, the closure's introspection and sink calls go straight
  // to the caller's records, as the cache would have passed them on; the
  // arguments are handed over, so that a value held nowhere else (an
  // accumulator) reaches the closure's parameter alone.
  if (!cached || !g_closures_memoised.load(std::memory_order_relaxed)) {
    g_closures_direct.fetch_add(1, std::memory_order_relaxed);
    Engine callee(engine.world, *engine.library, engine.introspector(), engine.traced, engine.sink,
                  Route::extend(TrackedRoute(engine.route)));
    return run_closure(func, closure, callee, context, std::move(args), &**engine.library);
  }
  ClosureCall call{&func, &closure, &args};
  return cache.call(&call_closure, call, *engine.library, engine.world, engine.introspector(), engine.traced,
                    engine.sink, TrackedRoute(engine.route), context);
}

SourceResult<Value> eval_string_routine(Engine& engine, std::string_view text, const SpanMode& spans,
                                        lanyx_syntax::SyntaxMode mode, fd::Scope scope) {
  return eval_string(engine, text, spans, mode, std::move(scope));
}

}  // namespace

SourceResult<fd::Module> eval(TrackedWorld world, const LazyLibrary& library, TrackedTraced traced, TrackedSink sink,
                              TrackedRoute route, const lanyx_syntax::Source& source) {
  auto timing = lanyx_timing::scope("eval", source.root().span().raw());
  static lanyx_utils::memo::Cache<SourceResult<fd::Module>, TrackedWorld, const LazyLibrary&, TrackedTraced,
                                  TrackedSink, TrackedRoute, const lanyx_syntax::Source&>
      cache(kEvalFileCacheName);
  return cache.call(&eval_file, world, library, traced, sink, route, source);
}

SourceResult<fd::Module> eval(Engine& engine, const Library&, const lanyx_syntax::Source& source) {
  return eval(engine.world, *engine.library, engine.traced, engine.sink, TrackedRoute(engine.route), source);
}

SourceResult<Value> eval_string(Engine& engine, std::string_view text, const SpanMode& spans,
                                lanyx_syntax::SyntaxMode mode, fd::Scope scope) {
  static lanyx_utils::memo::Cache<SourceResult<Value>, TrackedWorld, const LazyLibrary&, TrackedSink,
                                  TrackedIntrospector, fd::TrackedContext, const StringCall&>
      cache(kEvalStringCacheName);
  StringCall call{text, &spans, mode, &scope};
  return cache.call(&eval_text, engine.world, *engine.library, engine.sink, engine.introspector(),
                    fd::TrackedContext(empty_context()), call);
}

const lanyx_library::Routines& routines() {
  static const lanyx_library::Routines table{.eval_string = &eval_string_routine,
                                             .eval_closure = &eval_closure_routine};
  return table;
}

void memoise_closure_calls(bool on) { g_closures_memoised.store(on, std::memory_order_relaxed); }

size_t closure_calls_made_directly() { return g_closures_direct.load(std::memory_order_relaxed); }

void drop_evaluation_caches() {
  lanyx_utils::memo::evict_caches_in_background({kEvalClosureCacheName, kEvalFileCacheName, kEvalStringCacheName});
}

}  // namespace lanyx_eval
