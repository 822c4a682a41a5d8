// The engine context: what every evaluating, realizing or laying-out
// operation receives.
//
// An `Engine` carries, in this order: the tracked world, the library (and
// through it the routines table: the engine holds no routines reference of
// its own), the tracked introspector, the tracked traced span, the mutably
// tracked sink and the route. Each operation borrows its engine exclusively;
// engines are never shared between threads (`parallelize` gives each job its
// own).
//
// `Routines` is how the library reaches evaluation, realization, layout and
// the HTML target without depending on them: eight function slots in a fixed
// order, filled by the top component (the compile pipeline's `ROUTINES`).
//
// `Route` is the chain of nested work (closure calls, show rules, memoised
// layout and file evaluation) with the three depth limits; it caches a known
// depth bound so that repeated checks are constant time. `Sink` collects
// everything besides the result: introspection records, delayed errors,
// warnings (once per span and message) and at most ten traced values.
// `Traced` names the span whose values are recorded (none in a compile).
//
// Route, sink and traced span are tracked inputs of memoised functions: their
// operations here record what a memoised call asked (route, traced) or did
// (sink), so that a cached result is reused only where it still holds and its
// effects on the sink are replayed.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "lanyx_library/diag.hpp"
#include "lanyx_library/foundations/styles.hpp"
#include "lanyx_library/foundations/value.hpp"
#include "lanyx_library/world.hpp"
#include "lanyx_syntax/file_id.hpp"
#include "lanyx_syntax/kind.hpp"
#include "lanyx_utils/hash.hpp"
#include "lanyx_utils/memo.hpp"

namespace lanyx_library {

namespace foundations {
class Func;
class Args;
class Context;
class Closure;
class Content;
class StyleChain;
class NativeRuleMap;
namespace scope {
class Scope;
}
namespace module {
class Module;
}
}  // namespace foundations

namespace introspection {
class Introspector;
struct IntrospectorCall;
class Locator;
class SplitLocator;
namespace convergence {
class Bounds;
}

// One observation of the laid-out document, kept in the sink for the
// convergence analysis: a shared, type-erased record (convergence.hpp).
// Copies share the record. Equality and hashing are the record's own (its
// type, then its fields), never the pointer's, so that a memoised call that
// recorded an observation compares equal to one that recorded the same.
class Introspection {
 public:
  Introspection() = default;
  template <class R>
  Introspection(std::shared_ptr<R> record) : ptr_(std::move(record)) {}  // NOLINT: implicit by design

  const convergence::Bounds& operator*() const { return *ptr_; }
  const convergence::Bounds* operator->() const { return ptr_.get(); }
  // Copies of one record share it: a cached layout hands the same records
  // to every sink it is replayed into.
  const void* identity() const { return ptr_.get(); }

  friend bool operator==(const Introspection& a, const Introspection& b);
  void hash_into(lanyx_utils::hash::DynSink& h) const;

 private:
  std::shared_ptr<const convergence::Bounds> ptr_;
};
}  // namespace introspection

namespace layout {
class Frame;
struct Region;
}  // namespace layout

namespace visualize {
class Color;
}

namespace realize {
// What realization realizes (bundle, document, container, paragraph, math)
// and the pairs it returns are in realize.hpp; the arenas its results live
// in are in arenas.hpp.
struct RealizeKind;
class Arenas;
struct Pair;
}  // namespace realize

}  // namespace lanyx_library

namespace lanyx_syntax {
struct OffsetMapper;
}

namespace lanyx_library {

class Engine;

namespace routines {

// Which spans `eval_string` gives the tree it parses from its text.
//
// Uniform: every node gets one span; a detached span keeps the spans as
// parsed. Mapped: the text was taken from a file (a string literal's body,
// say) and every node gets the byte range its text has there, found through
// the mapper; a mapper that covers less than the text is an error at `span`.
// The mapper is borrowed for the call.
class SpanMode {
 public:
  struct Uniform {
    lanyx_syntax::Span span;
  };
  struct Mapped {
    lanyx_syntax::FileId id;
    const lanyx_syntax::OffsetMapper* mapper;
    lanyx_syntax::Span span;
  };

  // A plain span is the uniform mode.
  SpanMode(lanyx_syntax::Span span) : mode_(Uniform{span}) {}  // NOLINT: implicit by design
  static SpanMode uniform(lanyx_syntax::Span span) { return SpanMode(span); }
  static SpanMode mapped(lanyx_syntax::FileId id, const lanyx_syntax::OffsetMapper& mapper, lanyx_syntax::Span span) {
    return SpanMode(Mapped{id, &mapper, span});
  }

  const Uniform* as_uniform() const { return std::get_if<Uniform>(&mode_); }
  const Mapped* as_mapped() const { return std::get_if<Mapped>(&mode_); }
  // Where the mode reports its own failure: the uniform span, or the
  // mapped mode's span.
  lanyx_syntax::Span span() const;

  // The variant, then its span, and for the mapped mode the file and the
  // mapper's anchors and length.
  void hash_into(lanyx_utils::hash::DynSink& h) const;

 private:
  explicit SpanMode(Mapped m) : mode_(m) {}
  std::variant<Uniform, Mapped> mode_;
};

}  // namespace routines

// The eight routines, in slot order. The signatures are those of the
// functions that fill them; a slot the build has no function for yet is null.
struct Routines {
  // 0: the native show-rule map (paged rules, then HTML rules).
  foundations::NativeRuleMap (*native_rules)() = nullptr;
  // 1: evaluates a text in a syntax mode, with `scope` above the library;
  // `spans` says which spans its tree gets.
  diag::SourceResult<foundations::Value> (*eval_string)(Engine& engine, std::string_view text,
                                                        const routines::SpanMode& spans, lanyx_syntax::SyntaxMode mode,
                                                        foundations::scope::Scope scope) = nullptr;
  // 2: calls a closure with the arguments bound to its parameters; through
  // the closure call cache when `cached`.
  diag::SourceResult<foundations::Value> (*eval_closure)(const foundations::Func& func,
                                                         const foundations::Closure& closure, Engine& engine,
                                                         lanyx_utils::memo::Tracked<foundations::Context> context,
                                                         foundations::Args args, bool cached) = nullptr;
  // 3: realizes content: applies show rules and groups it into pairs.
  diag::SourceResult<std::vector<realize::Pair>> (*realize)(const realize::RealizeKind& kind, Engine& engine,
                                                            introspection::SplitLocator& locator,
                                                            realize::Arenas& arenas,
                                                            const foundations::Content& content,
                                                            const foundations::StyleChain& styles) = nullptr;
  // 4: lays content out into one frame.
  diag::SourceResult<layout::Frame> (*layout_frame)(Engine& engine, const foundations::Content& content,
                                                    introspection::Locator& locator,
                                                    const foundations::StyleChain& styles,
                                                    const layout::Region& region) = nullptr;
  // 5: builds the `html` module.
  foundations::module::Module (*html_module)() = nullptr;
  // 6: when content is an HTML element with a MathML tag, its body (read
  // through the styles, none when it has none); nothing for other content.
  std::optional<std::optional<foundations::Content>> (*html_mathml_body)(
      const foundations::Content& content, const foundations::StyleChain& styles) = nullptr;
  // 7: wraps content in an HTML span whose text is painted with the colour.
  foundations::Content (*html_span_filled)(foundations::Content content, const visualize::Color& color) = nullptr;
};

// ---- Traced span.

struct Traced {
  std::optional<lanyx_syntax::Span> span;

  // The traced span if it belongs to file `id`.
  std::optional<lanyx_syntax::Span> get(lanyx_syntax::FileId id) const;

  struct Call {
    uint16_t file = 0;
    lanyx_utils::u128 replay(const Traced& t) const;
    template <class H>
    void hash_into(H& h) const {
      h.write_u64(0);
      h.write_u16(file);
    }
  };
};
using TrackedTraced = lanyx_utils::memo::Tracked<Traced>;
std::optional<lanyx_syntax::Span> traced_get(const TrackedTraced& t, lanyx_syntax::FileId id);

// ---- Routes and the depth limits.

inline constexpr size_t MAX_CALL_DEPTH = 80;
inline constexpr size_t MAX_SHOW_RULE_DEPTH = 64;
inline constexpr size_t MAX_LAYOUT_DEPTH = 72;

class Route {
 public:
  struct Call;

  // The root: no outer route, no levels, within every depth.
  Route() = default;
  // A new segment of one level over `outer`, nothing known of its depth yet.
  static Route extend(lanyx_utils::memo::Tracked<Route> outer);
  // The same route evaluating file `id`.
  Route with_id(lanyx_syntax::FileId id) &&;

  Route(const Route& other);
  Route& operator=(const Route& other);

  void increase() { ++len_; }
  void decrease() { --len_; }
  size_t len() const { return len_; }
  std::optional<lanyx_syntax::FileId> id() const { return id_; }

  // Whether the total depth (this segment's levels plus the outer routes')
  // is at most `depth`. Asks the outer route through its tracked reference.
  bool within(size_t depth) const;
  // Whether this route or an outer one evaluates file `id`.
  bool contains(lanyx_syntax::FileId id) const;

  // "maximum show rule depth exceeded" with its two hints, past 64 levels.
  diag::HintedResult<std::monostate> check_show_depth() const;
  // "maximum layout depth exceeded" with its hint, past 72 levels.
  diag::HintedResult<std::monostate> check_layout_depth() const;

 private:
  std::optional<lanyx_utils::memo::Tracked<Route>> outer_;
  size_t len_ = 0;
  mutable std::atomic<size_t> upper_{0};
  std::optional<lanyx_syntax::FileId> id_;
};

struct Route::Call {
  enum class Op : uint8_t { Contains, Within };
  Op op = Op::Within;
  uint16_t file = 0;  // Contains
  size_t depth = 0;   // Within
  lanyx_utils::u128 replay(const Route& r) const;
  template <class H>
  void hash_into(H& h) const {
    h.write_u64(uint64_t(op));
    if (op == Op::Contains)
      h.write_u16(file);
    else
      h.write_u64(depth);
  }
};
using TrackedRoute = lanyx_utils::memo::Tracked<Route>;
bool route_within(const TrackedRoute& r, size_t depth);
bool route_contains(const TrackedRoute& r, lanyx_syntax::FileId id);

// ---- Sinks.

inline constexpr size_t MAX_TRACED_VALUES = 10;

class Sink {
 public:
  using Record = introspection::Introspection;
  using TracedValue = std::pair<foundations::Value, std::optional<foundations::Styles>>;

  Sink() = default;

  // The mutations, each also reachable through a tracked sink (below).
  void delay(const diag::Diagnostics& errors);
  // Adds the warning unless one with the same span and message was added.
  void warn(diag::SourceDiagnostic warning);
  // Keeps at most ten traced values.
  void value(foundations::Value v, std::optional<foundations::Styles> styles);
  void introspection(Record record);
  void extend(const std::vector<Record>& introspections, const diag::Diagnostics& delayed,
              const diag::Diagnostics& warnings, const std::vector<TracedValue>& values);

  const std::vector<Record>& introspections() const { return introspections_; }
  // From now on the sink lets the introspection records it is given go: for
  // the sink of a layout attempt whose records no analysis reads. (Cached
  // layouts keep theirs with their calls, for the attempt that is analysed.)
  void let_introspections_go() {
    keeps_introspections_ = false;
    std::vector<Record>().swap(introspections_);
    decltype(introspections_seen_)().swap(introspections_seen_);
  }
  bool keeps_introspections() const { return keeps_introspections_; }
  const diag::Diagnostics& delayed() const { return delayed_; }
  const diag::Diagnostics& warnings_list() const { return warnings_; }
  const std::vector<TracedValue>& values() const { return values_; }

  // Takes the delayed errors out, leaving none.
  diag::Diagnostics take_delayed() { return std::exchange(delayed_, {}); }
  // Consumes the sink: its warnings in order.
  diag::Diagnostics warnings() && { return std::move(warnings_); }

  // One recorded mutation, re-applied to another sink on a cache hit. A
  // cached layout keeps the calls it made as long as it is cached, and most
  // of them are one introspection record each: the call holds that itself,
  // and what the others carry in one shared block.
  struct Call {
    // A sink given the same calls again is as it was: it keeps records and
    // warnings once, delayed errors are deduplicated before they are
    // reported, and the traced values are a sample.
    static constexpr bool kIdempotent = true;
    enum class Op : uint8_t { Introspection, Delay, Warn, Value, Extend };
    struct Rest {
      std::vector<Record> introspections;  // Extend
      diag::Diagnostics diags;             // Delay, Warn (one), Extend: delayed
      diag::Diagnostics warnings;          // Extend
      std::vector<TracedValue> values;     // Value (one), Extend
    };
    Op op = Op::Warn;
    Record introspection;               // Introspection
    std::shared_ptr<const Rest> rest;  // the other operations
    void apply(Sink& sink) const;
  };

 private:
  std::vector<Record> introspections_;
  // The records kept, each once: a layout replayed from the cache within
  // layouts replayed in turn would otherwise repeat them as often as the
  // product of the replays, though nothing it reports is new.
  std::unordered_set<const void*> introspections_seen_;
  diag::Diagnostics delayed_;
  diag::Diagnostics warnings_;
  std::unordered_set<lanyx_utils::u128, lanyx_utils::U128Hash> warnings_set_;
  std::vector<TracedValue> values_;
  bool keeps_introspections_ = true;
};
static_assert(sizeof(Sink::Call) == 40);

using TrackedSink = lanyx_utils::memo::TrackedMut<Sink>;
void sink_delay(const TrackedSink& s, diag::Diagnostics errors);
void sink_warn(const TrackedSink& s, diag::SourceDiagnostic warning);
void sink_value(const TrackedSink& s, foundations::Value v, std::optional<foundations::Styles> styles);
void sink_introspection(const TrackedSink& s, Sink::Record record);
void sink_extend(const TrackedSink& s, const Sink& other);

// The key a warning is deduplicated by: its span, then its message.
lanyx_utils::u128 warning_key(const diag::SourceDiagnostic& warning);

// ---- The engine.

using TrackedIntrospector = lanyx_utils::memo::Tracked<introspection::Introspector>;

class Engine {
 public:
  Engine(TrackedWorld world, const lanyx_utils::hash::LazyHash<Library>& library,
         TrackedIntrospector introspector, TrackedTraced traced, TrackedSink sink, Route route);
  // An engine outside any compile, for library code run by tests and tools:
  // a world without files, fonts or date, an empty library whose routines are
  // all empty, the empty introspector, no traced span, a sink of its own and
  // the root route.
  Engine();
  Engine(Engine&&) noexcept;
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;
  Engine& operator=(Engine&&) = delete;
  ~Engine();

  TrackedWorld world;
  const lanyx_utils::hash::LazyHash<Library>* library;
  // The tracked introspector (held apart so that this header needs no
  // introspection types).
  TrackedIntrospector introspector() const;
  TrackedTraced traced;
  TrackedSink sink;
  Route route;

  const Routines& routines() const;

  // Adds a warning to the sink, recorded and deduplicated.
  void warn(diag::SourceDiagnostic warning) { sink_warn(sink, std::move(warning)); }
  // The warnings of this engine's sink, in order.
  const diag::Diagnostics& warnings() const { return sink.untracked().warnings_list(); }
  // The content of a successful result; a failed one delays its errors into
  // the sink and gives the empty content, so the document keeps going.
  foundations::Content delay(diag::SourceResult<foundations::Content> result);

  // Runs `job` once per input on the worker pool; outputs in input order.
  // Each job has its own engine over the same world, library, introspector
  // and traced span, a copy of this route and a fresh sink; the job sinks are
  // merged into this engine's sink in input order once all are done.
  template <class In, class F>
  auto parallelize(std::vector<In> inputs, F&& job)
      -> std::vector<std::invoke_result_t<F&, Engine&, In&>> {
    using Out = std::invoke_result_t<F&, Engine&, In&>;
    std::vector<std::optional<Out>> slots(inputs.size());
    run_parallel(inputs.size(), [&](size_t i, Engine& e) { slots[i].emplace(job(e, inputs[i])); });
    std::vector<Out> out;
    out.reserve(slots.size());
    for (auto& s : slots) out.push_back(std::move(*s));
    return out;
  }

 private:
  void run_parallel(size_t n, const std::function<void(size_t, Engine&)>& job);
  const introspection::Introspector* introspector_;
  lanyx_utils::memo::ImmutableConstraint<introspection::IntrospectorCall>* introspector_constraint_;
  std::unique_ptr<Sink> own_sink_;
};

// Reports hinted warnings as warnings at a span of an engine's sink.
class EngineWarningSink final : public diag::WarningSink {
 public:
  EngineWarningSink(Engine& engine, lanyx_syntax::Span span) : engine_(engine), span_(span) {}
  void emit(diag::HintedString warning) override;

 private:
  Engine& engine_;
  lanyx_syntax::Span span_;
};

// The warning at `span` of a hinted message: message first, the rest hints.
diag::SourceDiagnostic hinted_warning(lanyx_syntax::Span span, const diag::HintedString& warning);

}  // namespace lanyx_library
