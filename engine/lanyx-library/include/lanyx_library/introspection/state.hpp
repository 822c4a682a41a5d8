// States: values that belong to the document rather than the code.
//
// A state is a key and an initial value; it changes at every place in the
// laid-out document where an update element for its key was placed, in
// layout order. Readers (`get`, `at`, `final`) are contextual: they observe
// the previous layout attempt through the introspector and record what they
// saw. The list of a state's values along the document is computed once per
// state and document answers (memoised).
#pragma once

#include <variant>
#include <vector>

#include "lanyx_library/foundations/element_decl.hpp"
#include "lanyx_library/introspection/convergence.hpp"

namespace lanyx_library::introspection {

class State {
 public:
  State(foundations::Str key, foundations::Value init) : key_(std::move(key)), init_(std::move(init)) {}
  const foundations::Str& key() const { return key_; }
  const foundations::Value& init() const { return init_; }

  // `state("x", 0)`.
  std::string repr() const;
  foundations::Value into_value() const;
  friend bool operator==(const State& a, const State& b);
  void hash_into(lanyx_utils::hash::DynSink& h) const;

  // The selector of this state's update elements.
  Selector update_selector() const;

 private:
  foundations::Str key_;
  foundations::Value init_;
};

const State* state_of(const foundations::Value& v);

// A new value (0) or a function of the previous one (1).
struct StateUpdate {
  std::variant<foundations::Value, foundations::Func> v;
  friend bool operator==(const StateUpdate& a, const StateUpdate& b);
  void hash_into(lanyx_utils::hash::DynSink& h) const;
  std::string debug() const;
};

#define LANYX_STATE_UPDATE_FIELDS(F, E) F(E, REQUIRED, key, "key", ::lanyx_library::foundations::Str, _, "The key.")
struct StateUpdateElem {
  LANYX_ELEMENT_PAYLOAD(StateUpdateElem, LANYX_STATE_UPDATE_FIELDS)
  StateUpdate update{foundations::Value()};
};

// The values along the document: the initial value, then one per update.
using StateSequence = lanyx_utils::CowVec<foundations::Value>;
diag::SourceResult<StateSequence> state_sequence(const State& state, Engine& engine, const TrackedIntrospector& i);

struct StateAtIntrospection {
  using Output = diag::SourceResult<foundations::Value>;
  State state;
  Location location;
  Span span;

  static constexpr uint64_t kTypeId = 0x7374617465617400ULL;
  Output introspect(Engine& engine, const TrackedIntrospector& i) const;
  diag::SourceDiagnostic diagnose(const History<Output>& h) const;
  static u128 output_hash(const Output& o);
  void hash_fields(lanyx_utils::hash::DynSink& h) const;
  friend bool operator==(const StateAtIntrospection&, const StateAtIntrospection&) = default;
  std::string debug() const;
};

struct StateFinalIntrospection {
  using Output = diag::SourceResult<foundations::Value>;
  State state;
  Span span;

  static constexpr uint64_t kTypeId = 0x737461746566696eULL;
  Output introspect(Engine& engine, const TrackedIntrospector& i) const;
  diag::SourceDiagnostic diagnose(const History<Output>& h) const;
  static u128 output_hash(const Output& o) { return StateAtIntrospection::output_hash(o); }
  void hash_fields(lanyx_utils::hash::DynSink& h) const;
  friend bool operator==(const StateFinalIntrospection&, const StateFinalIntrospection&) = default;
  std::string debug() const;
};

// The script-facing operations.
diag::SourceResult<foundations::Value> state_get(const State& s, Engine& engine,
                                                 const foundations::TrackedContext& context, Span span);
diag::SourceResult<foundations::Value> state_at(const State& s, Engine& engine,
                                                const foundations::TrackedContext& context, Span span,
                                                const foundations::LocatableSelector& selector);
diag::SourceResult<foundations::Value> state_final(const State& s, Engine& engine,
                                                   const foundations::TrackedContext& context, Span span);
foundations::Content state_update(const State& s, Span span, StateUpdate update);

// The `state` type's constructor and scope.
const foundations::NativeFuncData* state_constructor();
void state_scope(foundations::Scope& scope);

}  // namespace lanyx_library::introspection

namespace lanyx_library::foundations {
template <>
struct Cast<introspection::State> {
  static CastInfo input();
  static bool castable(const Value& v) { return introspection::state_of(v) != nullptr; }
  static diag::HintedResult<introspection::State> from_value(Value v);
};
template <>
struct Cast<introspection::StateUpdate> {
  static CastInfo input() { return CastInfo::any(); }
  static bool castable(const Value&) { return true; }
  static diag::HintedResult<introspection::StateUpdate> from_value(Value v);
};
inline Value into_value(const introspection::State& s) { return s.into_value(); }
}  // namespace lanyx_library::foundations
