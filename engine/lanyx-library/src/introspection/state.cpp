// States: the value, its update element, its sequence along the document,
// its records and its script functions.
#include "lanyx_library/introspection/state.hpp"

#include <fmt/format.h>

#include "lanyx_library/foundations/element_impl.hpp"
#include "lanyx_library/foundations/native.hpp"
#include "lanyx_library/foundations/repr.hpp"
#include "lanyx_library/foundations/ty.hpp"
#include "lanyx_library/introspection/engine_memo.hpp"
#include "lanyx_library/introspection/query.hpp"
#include "lanyx_timing/timing.hpp"

namespace lanyx_library::introspection {

using namespace foundations;

// ---- The value.

namespace {
// Carries a State inside a dynamic Value. The type test compares the address of `kIdentity`, so it
// has to come before every static_cast to this class, as `dyn_eq` and `state_of` both do.
class StateBox final : public Bounds {
 public:
  explicit StateBox(State s) : state(std::move(s)) {}
  std::string debug() const override {
    return fmt::format("State {{ key: {}, init: {} }}", repr_str(state.key().view()), state.init().debug());
  }
  Str repr() const override { return Str(state.repr()); }
  const void* type_identity() const override { return &kIdentity; }
  bool dyn_eq(const Bounds& other) const override {
    return other.type_identity() == &kIdentity && static_cast<const StateBox&>(other).state == state;
  }
  Type dyn_ty() const override { return Type(&types::kState); }
  void dyn_hash(DynSink& h) const override {
    // The type constant goes in ahead of the state, so the hash covers what kind of box this is
    // and not just the key and initial value.
    h.write_u64(kTypeId);
    state.hash_into(h);
  }
  static constexpr char kIdentity = 0;
  static constexpr uint64_t kTypeId = 0x7374617465ULL;  // "state"
  State state;
};
}  // namespace

std::string State::repr() const {
  return fmt::format("state({}, {})", repr_str(key_.view()), init_.repr().view());
}
Value State::into_value() const { return Value::dyn(Arc<Bounds>(new StateBox(*this))); }
// Key and initial value both count: `state("x", 0)` and `state("x", 1)` are unequal, although
// `update_selector` finds the same updates for them.
bool operator==(const State& a, const State& b) { return a.key_ == b.key_ && a.init_ == b.init_; }
void State::hash_into(lanyx_utils::hash::DynSink& h) const {
  h.write_str(key_.view());
  init_.hash_into(h);
}
Selector State::update_selector() const {
  // The filter compares field 0 of the update element with the key and leaves the initial value
  // out. States that share a key therefore share their updates: one made through `state("x", 0)`
  // also shows in `state("x", 1)`, which merely starts from another value.
  return Selector::elem(StateUpdateElem::elem(), Selector::Filters{{0, Value::str(key_)}});
}

// Yields null for a value that is not a boxed state. Otherwise the pointer leads into the box held
// by `v` and must not outlive it; `Cast<State>::from_value` copies the state out while its
// argument is still alive.
const State* state_of(const Value& v) {
  if (!v.is(Kind::Dyn) || v.as_dyn()->type_identity() != &StateBox::kIdentity) return nullptr;
  return &static_cast<const StateBox&>(*v.as_dyn()).state;
}

// ---- Updates and their element.

bool operator==(const StateUpdate& a, const StateUpdate& b) {
  // Comparing the alternatives first guarantees that the `std::get` calls on `b` below ask for the
  // alternative it really holds and cannot throw.
  if (a.v.index() != b.v.index()) return false;
  if (const auto* v = std::get_if<Value>(&a.v)) return *v == std::get<Value>(b.v);
  return Value::func(std::get<Func>(a.v)) == Value::func(std::get<Func>(b.v));
}

void StateUpdate::hash_into(lanyx_utils::hash::DynSink& h) const {
  // The index of the alternative leads, so replacing the value and calling a function feed the
  // hash differently from the first item on.
  h.write_discriminant(v.index());
  if (const auto* value = std::get_if<Value>(&v)) {
    value->hash_into(h);
  } else {
    const Func& f = std::get<Func>(v);
    hash_func(f, h);
    h.write_u64(f.span().raw());
  }
}

std::string StateUpdate::debug() const {
  if (const auto* value = std::get_if<Value>(&v)) return "Set(" + value->debug() + ")";
  return "Func(" + Value::func(std::get<Func>(v)).debug() + ")";
}

namespace {
u128 hash_update_elem(const content_detail::Header* box) {
  lanyx_utils::hash::StableHasher h;
  lanyx_utils::hash::DynSinkOf<lanyx_utils::hash::StableHasher> sink(h);
  const auto& e = static_cast<const content_detail::Inner<StateUpdateElem>*>(box)->payload;
  sink.write_str(e.key.view());
  e.update.hash_into(sink);
  return h.finish128();
}
std::string debug_update_elem(const Content& c, bool pretty) {
  const auto& e = c.payload<StateUpdateElem>();
  return elem_impl::debug_struct("StateUpdateElem", {{"key", repr_str(e.key.view())}, {"update", e.update.debug()}},
                                 pretty);
}
bool eq_update_elem(const Content& a, const Content& b) {
  const auto& x = a.payload<StateUpdateElem>();
  const auto& y = b.payload<StateUpdateElem>();
  return x.key == y.key && x.update == y.update;
}
constexpr CapabilityEntry kUpdateCaps[] = {{&caps::Locatable, nullptr}};
}  // namespace

LANYX_ELEMENT_DEFINE(StateUpdateElem, LANYX_STATE_UPDATE_FIELDS)
LANYX_ELEMENT_VTABLE(StateUpdateElem, .name = "state-update", .title = "State Update",
                     .docs = "Executes an update of a state.", .file = __FILE__, .type_name = "StateUpdateElem",
                     .construct = &construct_refused, .set = &set_nothing, .capabilities = kUpdateCaps,
                     .hash = &hash_update_elem, .debug = &debug_update_elem, .eq = &eq_update_elem);

// ---- The sequence.

namespace {
// Replays the updates in query order and keeps every intermediate value. Entry 0 is the initial
// value and entry n the value after n updates. With the initial value 1, an update to 5 and then a
// function adding 2, the result is [1, 5, 7].
diag::SourceResult<StateSequence> compute_sequence(const State& state, Engine& engine) {
  StateSequence out;
  Value current = state.init();
  // Pushed before the query, so the sequence is never empty. Both introspections rely on that when
  // they use `size() - 1` and `back()`.
  out.push_back(current);
  // Update functions run with this default-constructed context instead of that of the place where
  // the sequence is requested, so the shared sequence does not depend on who asks first.
  static const Context nowhere;
  for (const Content& c : tracked::query(engine_introspector(engine), state.update_selector())) {
    const StateUpdate& update = c.payload<StateUpdateElem>().update;
    if (const auto* v = std::get_if<Value>(&update.v)) {
      current = *v;
    } else {
      auto next = std::get<Func>(update.v).call(engine, TrackedContext(nowhere), current);
      // A failing function ends the whole computation. The error then stands for the entire
      // sequence, so even a read located before the failing update reports it.
      if (!next) return std::move(next).error();
      current = std::move(*next);
    }
    // Pushed for each update, even one that leaves the value unchanged; otherwise the count of
    // preceding updates would no longer work as an index.
    out.push_back(current);
  }
  return out;
}
}  // namespace

diag::SourceResult<StateSequence> state_sequence(const State& state, Engine& engine, const TrackedIntrospector& i) {
  // One cache serves all calls. Its key is the whole State, so two states with the same key but
  // different initial values get separate sequences.
  static EngineCache<diag::SourceResult<StateSequence>, State> cache("state sequence");
  return memoised(cache, &compute_sequence, state, engine, i);
}

// ---- Records.

namespace {
using Output = StateAtIntrospection::Output;

// Built from the values seen over several runs. A run that ended in an error has no value to print
// and is listed as "(errored)".
diag::SourceDiagnostic state_warning(const State& state, Span span, const History<Output>& h) {
  diag::SourceDiagnostic d = diag::SourceDiagnostic::warning(
      span, fmt::format("value of `state({})` did not converge", repr_str(state.key().view())));
  d.with_hints({h.observed("values",
                           [](const Output& o) {
                             return o ? fmt::format("`{}`", o->repr().view()) : std::string("(errored)");
                           }),
                help_hint("/help/state-convergence")});
  return d;
}
}  // namespace

u128 StateAtIntrospection::output_hash(const Output& o) {
  lanyx_utils::hash::StableHasher h;
  // The leading 0 or 1 separates success from failure, so a value and an error cannot meet on the
  // same input to the hasher.
  h.write_usize(o ? 0 : 1);
  if (o) {
    lanyx_utils::hash::feed(h, *o);
  } else {
    lanyx_utils::hash::feed(h, o.error());
  }
  return h.finish128();
}

// Takes the full sequence and picks the entry whose index is the number of this state's updates
// before the location. In the sequence [1, 5, 7], a location with one update before it reads entry
// 1, which is 5; with none before it, it reads the initial value 1.
Output StateAtIntrospection::introspect(Engine& engine, const TrackedIntrospector& i) const {
  auto seq = state_sequence(state, engine, i);
  if (!seq) return std::move(seq).error();
  uint64_t n = tracked::query_count_before(i, state.update_selector(), location);
  // The count and the sequence come from separate queries. The clamp keeps the index inside the
  // sequence if the count is larger, in which case the last value is returned.
  return (*seq)[std::min<uint64_t>(n, seq->size() - 1)];
}
diag::SourceDiagnostic StateAtIntrospection::diagnose(const History<Output>& h) const {
  return state_warning(state, span, h);
}
// The location belongs to the identity of this record, since the same state read at two places can
// give two values. The final record below has no location to add.
void StateAtIntrospection::hash_fields(lanyx_utils::hash::DynSink& h) const {
  state.hash_into(h);
  location.hash_into(h);
  h.write_u64(span.raw());
}
std::string StateAtIntrospection::debug() const {
  return fmt::format("StateAtIntrospection({}, {}, {})", state.repr(), location.debug(), span.raw());
}

// The last entry is the value after all updates, or the initial value if there are none, so no
// location or count is needed.
Output StateFinalIntrospection::introspect(Engine& engine, const TrackedIntrospector& i) const {
  auto seq = state_sequence(state, engine, i);
  if (!seq) return std::move(seq).error();
  return seq->back();
}
diag::SourceDiagnostic StateFinalIntrospection::diagnose(const History<Output>& h) const {
  return state_warning(state, span, h);
}
void StateFinalIntrospection::hash_fields(lanyx_utils::hash::DynSink& h) const {
  state.hash_into(h);
  h.write_u64(span.raw());
}
std::string StateFinalIntrospection::debug() const {
  return fmt::format("StateFinalIntrospection({}, {})", state.repr(), span.raw());
}

// ---- The script-facing operations.

diag::SourceResult<Value> state_get(const State& s, Engine& engine, const TrackedContext& context, Span span) {
  auto timing = lanyx_timing::scope("state.get", span.raw());
  auto loc = context_location(context);
  // The location error carries no source position of its own here, so it is attached to the span
  // of the call.
  if (!loc) return diag::at(span, loc.error());
  return introspect(engine, StateAtIntrospection{s, *loc, span});
}

diag::SourceResult<Value> state_at(const State& s, Engine& engine, const TrackedContext& context, Span span,
                                   const LocatableSelector& selector) {
  auto timing = lanyx_timing::scope("state.at", span.raw());
  // The call span is passed in, so an error from the resolution is handed on as it is, without
  // `diag::at`.
  auto loc = selector.resolve_unique(engine, context, span);
  if (!loc) return std::move(loc).error();
  return introspect(engine, StateAtIntrospection{s, *loc, span});
}

diag::SourceResult<Value> state_final(const State& s, Engine& engine, const TrackedContext& context, Span span) {
  // The context is used for this check alone. The result depends on the whole document and not on
  // where the call stands.
  if (auto ok = context_introspect(context); !ok) return diag::at(span, ok.error());
  StateFinalIntrospection record{s, span};
  Output out = record.introspect(engine, engine_introspector(engine));
  // The record is moved from only after its `introspect` has run. It is recorded whether `out`
  // holds a value or an error.
  record_introspection(engine, std::move(record));
  return out;
}

// Changes no value by itself: it packs an element that carries the key and the update.
// `compute_sequence` applies the update once its query finds that element, so content that is
// returned but never placed has no effect on the state.
Content state_update(const State& s, Span span, StateUpdate update) {
  StateUpdateElem e;
  e.key = s.key();
  e.update = std::move(update);
  return std::move(e).pack().spanned(span);
}

namespace {
// Without an initial value, the state starts from a default-constructed Value.
State construct(Str key, std::optional<Value> init) { return State(std::move(key), init.value_or(Value())); }
// These wrappers adapt the public operations to the parameter order of native functions, where
// `self` comes as an ordinary argument after the engine, context and span.
diag::SourceResult<Value> get(Engine& engine, TrackedContext context, Span span, State self) {
  return state_get(self, engine, context, span);
}
diag::SourceResult<Value> at(Engine& engine, TrackedContext context, Span span, State self,
                             LocatableSelector selector) {
  return state_at(self, engine, context, span, selector);
}
diag::SourceResult<Value> final_(Engine& engine, TrackedContext context, Span span, State self) {
  return state_final(self, engine, context, span);
}
Content update(Span span, State self, StateUpdate u) { return state_update(self, span, std::move(u)); }

constexpr NativeParam kConstructParams[] = {
    native::required("key", "The key that identifies this state."),
    native::optional("init", "The initial value of the state."),
};
// Shared by `get` and `final`, which take nothing besides the state.
constexpr NativeParam kSelfParams[] = {native::required("self", "")};
constexpr NativeParam kAtParams[] = {
    native::required("self", ""),
    native::required("selector", "The place at which the state's value should be retrieved."),
};
constexpr NativeParam kUpdateParams[] = {
    native::required("self", ""),
    native::required("update", "A value to update to or a function to update with."),
};
CastInfo state_output() { return CastInfo::type(types::kState); }
CastInfo content_output() { return CastInfo::type(types::kContent); }
}  // namespace

LANYX_NATIVE(kStateConstruct, construct, kConstructParams, .file = "introspection/state", .name = "state",
             .title = "Construct", .docs = "Create a new state identified by a key.",
             .qualified_name = "State::construct", .build_returns = state_output);
// The three reading functions are marked contextual because they need the caller's context; the
// constructor and `update` get by without one.
LANYX_NATIVE(kStateGet, get, kSelfParams, .file = "introspection/state", .name = "get", .title = "Get",
             .docs = "Retrieves the value of the state at the current location.", .qualified_name = "State::get",
             .contextual = true);
LANYX_NATIVE(kStateAt, at, kAtParams, .file = "introspection/state", .name = "at", .title = "At",
             .docs = "Retrieves the value of the state at the given selector's unique match.",
             .qualified_name = "State::at", .contextual = true);
LANYX_NATIVE(kStateFinal, final_, kSelfParams, .file = "introspection/state", .name = "final", .title = "Final",
             .docs = "Retrieves the value of the state at the end of the document.",
             .qualified_name = "State::final", .contextual = true);
LANYX_NATIVE(kStateUpdate, update, kUpdateParams, .file = "introspection/state", .name = "update",
             .title = "Update", .docs = "Updates the value of the state.", .qualified_name = "State::update",
             .build_returns = content_output);

const NativeFuncData* state_constructor() { return &kStateConstruct; }
// Holds the methods only. The constructor is handed out separately through `state_constructor`.
void state_scope(Scope& scope) {
  scope.define(&kStateGet);
  scope.define(&kStateAt);
  scope.define(&kStateFinal);
  scope.define(&kStateUpdate);
}

}  // namespace lanyx_library::introspection

namespace lanyx_library::foundations {

CastInfo Cast<introspection::State>::input() { return CastInfo::type(types::kState); }
diag::HintedResult<introspection::State> Cast<introspection::State>::from_value(Value v) {
  if (const auto* s = introspection::state_of(v)) return *s;
  return input().error(v);
}

// Decides between setting and calling. Functions, symbols and types are taken as something to call
// on the current value; everything else becomes the new value. `update(5)` sets 5, while
// `update(str)` converts the current value to a string.
diag::HintedResult<introspection::StateUpdate> Cast<introspection::StateUpdate>::from_value(Value v) {
  if (v.is(Kind::Func) || v.is(Kind::Symbol) || v.is(Kind::Type)) {
    auto f = Cast<Func>::from_value(std::move(v));
    // A symbol or type that cannot be turned into a function is an error. It does not fall back to
    // being stored as a plain value.
    if (!f) return std::move(f).error();
    return introspection::StateUpdate{std::move(*f)};
  }
  return introspection::StateUpdate{std::move(v)};
}

}  // namespace lanyx_library::foundations
