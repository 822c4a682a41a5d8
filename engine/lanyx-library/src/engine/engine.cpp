// The engine context: traced spans, routes with their depth limits, sinks,
// their tracked surfaces, and parallel jobs.
#include "lanyx_library/engine.hpp"

#include <limits>
#include <mutex>
#include <new>

#include <tbb/global_control.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include "lanyx_library/foundations/content.hpp"
#include "lanyx_library/foundations/module.hpp"
#include "lanyx_library/introspection/introspector.hpp"
#include "lanyx_library/library.hpp"
#include "lanyx_syntax/node.hpp"
#include "lanyx_utils/cpus.hpp"
#include "lanyx_utils/panic.hpp"

namespace lanyx_library {

using lanyx_syntax::FileId;
using lanyx_syntax::Span;
using lanyx_utils::u128;
using lanyx_utils::hash::hash128;
using lanyx_utils::hash::StableHasher;

// ---- Span modes.

namespace routines {

Span SpanMode::span() const {
  if (const Mapped* m = as_mapped()) return m->span;
  return std::get<Uniform>(mode_).span;
}

void SpanMode::hash_into(lanyx_utils::hash::DynSink& h) const {
  h.write_usize(mode_.index());
  h.write_u64(span().raw());
  if (const Mapped* m = as_mapped()) {
    h.write_u16(m->id.raw());
    m->mapper->hash_into(h);
  }
}

}  // namespace routines

// ---- Traced.

std::optional<Span> Traced::get(FileId id) const {
  if (span && span->id() == id) return span;
  return std::nullopt;
}

namespace {
u128 hash_opt_span(const std::optional<Span>& s) {
  StableHasher h;
  h.write_usize(s ? 1 : 0);
  if (s) h.write_u64(s->raw());
  return h.finish128();
}
}  // namespace

u128 Traced::Call::replay(const Traced& t) const { return hash_opt_span(t.get(FileId::from_raw(file))); }

std::optional<Span> traced_get(const TrackedTraced& t, FileId id) {
  auto r = t.untracked().get(id);
  if (t.is_recording()) t.record_hash(Traced::Call{id.raw()}, hash_opt_span(r));
  return r;
}

// ---- Route.

Route Route::extend(lanyx_utils::memo::Tracked<Route> outer) {
  Route r;
  r.outer_.emplace(outer);
  r.len_ = 1;
  r.upper_.store(std::numeric_limits<size_t>::max(), std::memory_order_relaxed);
  return r;
}

Route Route::with_id(FileId id) && {
  id_ = id;
  return std::move(*this);
}

Route::Route(const Route& other)
    : outer_(other.outer_), len_(other.len_), upper_(other.upper_.load(std::memory_order_relaxed)), id_(other.id_) {}

Route& Route::operator=(const Route& other) {
  outer_ = other.outer_;
  len_ = other.len_;
  upper_.store(other.upper_.load(std::memory_order_relaxed), std::memory_order_relaxed);
  id_ = other.id_;
  return *this;
}

bool Route::within(size_t depth) const {
  size_t upper = upper_.load(std::memory_order_relaxed);
  size_t bound = upper > std::numeric_limits<size_t>::max() - len_ ? std::numeric_limits<size_t>::max() : upper + len_;
  if (bound <= depth) return true;
  // The root counts the levels added on it (show rules applied right under a
  // compile, or under a plain engine): without an outer route they are the
  // whole depth.
  if (!outer_) return len_ <= depth;
  if (depth < len_) return false;
  bool ok = route_within(*outer_, depth - len_);
  if (ok && depth < upper) upper_.compare_exchange_strong(upper, depth, std::memory_order_relaxed);
  return ok;
}

bool Route::contains(FileId id) const {
  if (id_ == id) return true;
  return outer_ && route_contains(*outer_, id);
}

diag::HintedResult<std::monostate> Route::check_show_depth() const {
  if (within(MAX_SHOW_RULE_DEPTH)) return std::monostate{};
  diag::HintedString h("maximum show rule depth exceeded");
  h.with_hint("maybe a show rule matches its own output");
  h.with_hint("maybe there are too deeply nested elements");
  return diag::fail(std::move(h));
}

diag::HintedResult<std::monostate> Route::check_layout_depth() const {
  if (within(MAX_LAYOUT_DEPTH)) return std::monostate{};
  diag::HintedString h("maximum layout depth exceeded");
  h.with_hint("try to reduce the amount of nesting in your layout");
  return diag::fail(std::move(h));
}

namespace {
// The answer hash of a route's yes-or-no question, hashed once: every closure
// call asks its route whether the depth allows it, and records the answer.
u128 route_answer(bool yes) {
  static const u128 kYes = hash128(true);
  static const u128 kNo = hash128(false);
  return yes ? kYes : kNo;
}
}  // namespace

u128 Route::Call::replay(const Route& r) const {
  return route_answer(op == Op::Contains ? r.contains(FileId::from_raw(file)) : r.within(depth));
}

bool route_within(const TrackedRoute& r, size_t depth) {
  bool ok = r.untracked().within(depth);
  if (r.is_recording()) r.record_hash(Route::Call{Route::Call::Op::Within, 0, depth}, route_answer(ok));
  return ok;
}

bool route_contains(const TrackedRoute& r, FileId id) {
  bool ok = r.untracked().contains(id);
  if (r.is_recording()) r.record_hash(Route::Call{Route::Call::Op::Contains, id.raw(), 0}, route_answer(ok));
  return ok;
}

// ---- Sink.

u128 warning_key(const diag::SourceDiagnostic& warning) {
  StableHasher h;
  h.write_u64(warning.span.span.raw());
  h.write_u64(warning.span.extra);
  h.write_str(warning.message);
  return h.finish128();
}

void Sink::delay(const diag::Diagnostics& errors) { delayed_.insert(delayed_.end(), errors.begin(), errors.end()); }

void Sink::warn(diag::SourceDiagnostic warning) {
  if (!warnings_set_.insert(warning_key(warning)).second) return;
  warnings_.push_back(std::move(warning));
}

void Sink::value(foundations::Value v, std::optional<foundations::Styles> styles) {
  if (values_.size() >= MAX_TRACED_VALUES) return;
  values_.emplace_back(std::move(v), std::move(styles));
}

void Sink::introspection(Record record) {
  if (keeps_introspections_ && introspections_seen_.insert(record.identity()).second)
    introspections_.push_back(std::move(record));
}

void Sink::extend(const std::vector<Record>& introspections, const diag::Diagnostics& delayed,
                  const diag::Diagnostics& warnings, const std::vector<TracedValue>& values) {
  for (const Record& r : introspections) introspection(r);
  delayed_.insert(delayed_.end(), delayed.begin(), delayed.end());
  for (const auto& w : warnings) warn(w);
  for (const auto& v : values) {
    if (values_.size() >= MAX_TRACED_VALUES) break;
    values_.push_back(v);
  }
}

void Sink::Call::apply(Sink& sink) const {
  switch (op) {
    case Op::Introspection: sink.introspection(introspection); break;
    case Op::Delay: sink.delay(rest->diags); break;
    case Op::Warn: sink.warn(rest->diags.front()); break;
    case Op::Value: sink.value(rest->values.front().first, rest->values.front().second); break;
    case Op::Extend: sink.extend(rest->introspections, rest->diags, rest->warnings, rest->values); break;
  }
}

namespace {

Sink::Call call_with(Sink::Call::Op op, Sink::Call::Rest rest) {
  Sink::Call c;
  c.op = op;
  c.rest = std::make_shared<const Sink::Call::Rest>(std::move(rest));
  return c;
}

}  // namespace

void sink_delay(const TrackedSink& s, diag::Diagnostics errors) {
  Sink::Call::Rest rest;
  rest.diags = std::move(errors);
  s.apply(call_with(Sink::Call::Op::Delay, std::move(rest)));
}

void sink_warn(const TrackedSink& s, diag::SourceDiagnostic warning) {
  if (!s.is_recording()) {
    s.untracked_mut().warn(std::move(warning));
    return;
  }
  Sink::Call::Rest rest;
  rest.diags.push_back(std::move(warning));
  s.apply(call_with(Sink::Call::Op::Warn, std::move(rest)));
}

void sink_value(const TrackedSink& s, foundations::Value v, std::optional<foundations::Styles> styles) {
  Sink::Call::Rest rest;
  rest.values.emplace_back(std::move(v), std::move(styles));
  s.apply(call_with(Sink::Call::Op::Value, std::move(rest)));
}

void sink_introspection(const TrackedSink& s, Sink::Record record) {
  Sink::Call c;
  c.op = Sink::Call::Op::Introspection;
  c.introspection = std::move(record);
  s.apply(c);
}

void sink_extend(const TrackedSink& s, const Sink& other) {
  Sink::Call::Rest rest;
  rest.introspections = other.introspections();
  rest.diags = other.delayed();
  rest.warnings = other.warnings_list();
  rest.values = other.values();
  s.apply(call_with(Sink::Call::Op::Extend, std::move(rest)));
}

diag::SourceDiagnostic hinted_warning(Span span, const diag::HintedString& warning) {
  auto d = diag::SourceDiagnostic::warning(span, warning.message());
  for (size_t i = 1; i < warning.parts().size(); ++i) d.hint(warning.parts()[i]);
  return d;
}

void EngineWarningSink::emit(diag::HintedString warning) { engine_.warn(hinted_warning(span_, warning)); }

// ---- The engine.

namespace {

const Routines kNoRoutines{};

// The world of an engine outside any compile: nothing to read.
class DetachedWorld final : public World {
 public:
  const lanyx_utils::hash::LazyHash<Library>& library() const override {
    static const lanyx_utils::hash::LazyHash<Library> lib = [] {
      foundations::Module global(lanyx_utils::Str("global"), foundations::Scope::new_native());
      foundations::Module math(lanyx_utils::Str("math"), foundations::Scope::new_native());
      foundations::Binding std = foundations::Binding::detached(foundations::Value::module(global));
      return Library(std::move(global), std::move(math), std::move(std), &kNoRoutines);
    }();
    return lib;
  }
  const lanyx_utils::hash::LazyHash<text::FontBook>& book() const override {
    static const lanyx_utils::hash::LazyHash<text::FontBook> book;
    return book;
  }
  FileId main() const override { lanyx_utils::panic("an engine outside a compile has no main file"); }
  diag::FileResult<lanyx_syntax::Source> source(FileId id) const override {
    return diag::fail(diag::FileError::missing(id.path(), false));
  }
  diag::FileResult<foundations::Bytes> file(FileId id) const override {
    return diag::fail(diag::FileError::missing(id.path(), false));
  }
  std::optional<text::Font> font(size_t) const override { return std::nullopt; }
  std::optional<foundations::Datetime> today(std::optional<foundations::Duration>) const override {
    return std::nullopt;
  }
};

const DetachedWorld kDetachedWorld;
const Traced kNoTrace;

}  // namespace

Engine::Engine(TrackedWorld w, const lanyx_utils::hash::LazyHash<Library>& lib,
               TrackedIntrospector intro, TrackedTraced t, TrackedSink s, Route r)
    : world(w),
      library(&lib),
      traced(t),
      sink(s),
      route(std::move(r)),
      introspector_(&intro.untracked()),
      introspector_constraint_(intro.constraint()) {}

Engine::Engine()
    : world(kDetachedWorld),
      library(&kDetachedWorld.library()),
      traced(kNoTrace),
      sink(*new Sink()),
      introspector_(&introspection::EmptyIntrospector::instance()),
      introspector_constraint_(nullptr),
      own_sink_(&sink.untracked_mut()) {}

Engine::Engine(Engine&& o) noexcept
    : world(o.world),
      library(o.library),
      traced(o.traced),
      sink(o.sink),
      route(o.route),
      introspector_(o.introspector_),
      introspector_constraint_(o.introspector_constraint_),
      own_sink_(std::move(o.own_sink_)) {}

Engine::~Engine() = default;

TrackedIntrospector Engine::introspector() const { return TrackedIntrospector(*introspector_, introspector_constraint_); }

const Routines& Engine::routines() const {
  const Routines* r = library ? library->get().routines : nullptr;
  return r ? *r : kNoRoutines;
}

foundations::Content Engine::delay(diag::SourceResult<foundations::Content> result) {
  if (result) return std::move(*result);
  sink_delay(sink, std::move(result.error()));
  return foundations::Content::empty();
}

namespace {
// Layout recurses deeply on the pool's workers too; they get the stack a
// compile thread has. The control must exist before the pool starts its
// workers, which the first parallel loop anywhere in the program does, so it
// is made when the program starts.
// Both controls are never destroyed: lifting them as the program ends lets
// the pool start the workers they held back, which under a limit of the
// address space ends the process after its work is done. They live in
// static storage rather than on the heap, so that a leak checker does not
// count them as lost.
class KeptControl {
 public:
  KeptControl(tbb::global_control::parameter p, size_t value) { new (bytes_) tbb::global_control(p, value); }

 private:
  alignas(tbb::global_control) unsigned char bytes_[sizeof(tbb::global_control)];
};
const KeptControl kWorkerStacks(tbb::global_control::thread_stack_size, size_t(64) << 20);
// The pool works on the CPUs this process may use (its affinity mask and CPU
// quota, not the machine's count), and on no more than help one render.
const KeptControl kWorkers(tbb::global_control::max_allowed_parallelism, lanyx_utils::worker_count());
}  // namespace

void Engine::run_parallel(size_t n, const std::function<void(size_t, Engine&)>& job) {
  std::vector<Sink> sinks(n);
  // Records this engine's sink lets go, with no call recorded that would
  // hand them on, the jobs' sinks need not gather first (a job that lays out
  // a long document's run makes hundreds of thousands).
  if (!sink.is_recording() && !sink.untracked().keeps_introspections()) {
    for (Sink& s : sinks) s.let_introspections_go();
  }
  tbb::task_arena arena;
  arena.execute([&] {
    tbb::parallel_for(size_t(0), n, [&](size_t i) {
      Engine e(world, *library, introspector(), traced, TrackedSink(sinks[i]), route);
      job(i, e);
    });
  });
  for (const Sink& s : sinks) sink_extend(sink, s);
}

}  // namespace lanyx_library
