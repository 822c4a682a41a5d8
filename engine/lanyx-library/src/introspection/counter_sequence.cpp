// Counter sequences, the counter records and the manual page counter.
#include "lanyx_library/introspection/counter_sequence.hpp"

#include <fmt/format.h>

#include "lanyx_library/introspection/engine_memo.hpp"

namespace lanyx_library::introspection {

using namespace foundations;

// Turns a counter key into a selector for the elements that change the counter, then replays their
// updates in document order to get its values. The replay yields a list of states with one entry
// per match after a starting entry, and it is memoised so that the three introspections can share
// it. The value at a location is picked from that list by counting the matches before it, the
// final value is the last entry, and page counters add the pages passed since. Separately, the
// manual page counter applies page updates straight from finished frames.
Selector counter_select(const Counter& counter, const TrackedIntrospector& i, Location loc) {
  const CounterKey& key = counter.key();
  Selector updates = Selector::elem(CounterUpdateElem::elem(), Selector::Filters{{0, key.into_value()}});
  if (key.is_page()) {
    // Page updates of other documents do not count where one output holds
    // several documents.
    if (auto doc = tracked::document(i, loc)) return Selector::within(updates, Selector::location(*doc));
    return updates;
  }
  if (const Selector* s = key.the_selector()) return Selector::or_({updates, *s});
  return updates;
}

namespace {
// Both parts identify a sequence: the selector decides which elements are replayed, the key how
// they are counted, since a page key starts at 1 and adds page breaks.
struct SequenceKey {
  CounterKey key;
  Selector selector;
  friend bool operator==(const SequenceKey&, const SequenceKey&) = default;
  void hash_into(lanyx_utils::hash::DynSink& h) const {
    key.hash_into(h);
    selector.hash_into(h);
  }
};

diag::SourceResult<CounterSequence> compute(const SequenceKey& k, Engine& engine) {
  TrackedIntrospector i = engine_introspector(engine);
  bool is_page = k.key.is_page();
  CounterState state;
  state.push(is_page ? 1 : 0);
  uint64_t page = 1;
  CounterSequence out;
  // The entry before any match. It keeps the list from being empty, which the lookups with size()
  // - 1 rely on, and makes entry n the state after n matches.
  out.push_back({state, page});
  for (const Content& c : tracked::query(i, k.selector)) {
    if (is_page) {
      uint64_t p = tracked::page(i, *c.location()).value_or(1);
      // Pages passed since the last match are added before its own update is applied. With the
      // state at 1 on page 1, a match on page 4 first steps by 3 to 4. The comparison also keeps
      // the unsigned difference from wrapping.
      if (p > page) {
        state.step(1, p - page);
        page = p;
      }
    }
    std::optional<CounterUpdate> update;
    if (const auto* ops = static_cast<const CountOps*>(capability(c.elem(), caps::Count))) {
      update = ops->update(c);
      if (!update) {
        // An element that counts nothing still gets an entry, otherwise later entries would no
        // longer line up with the number of matches before a location.
        out.push_back({state, page});
        continue;
      }
    } else {
      update = CounterUpdate::step(1);
    }
    if (auto r = state.update(engine, *update); !r) return std::move(r).error();
    out.push_back({state, page});
  }
  return out;
}

diag::SourceResult<CounterSequence> sequence_for(const CounterKey& key, const Selector& selector, Engine& engine,
                                                 const TrackedIntrospector& i) {
  static EngineCache<diag::SourceResult<CounterSequence>, SequenceKey> cache("counter sequence");
  return memoised(cache, &compute, SequenceKey{key, selector}, engine, i);
}

// The value at the location: the entry after every match up to the element,
// then, for the page counter, the pages passed since its last change.
diag::SourceResult<CounterState> at_location(const CounterKey& key, Location loc, Engine& engine,
                                             const TrackedIntrospector& i, const Selector& s,
                                             const CounterSequence& q) {
  uint64_t n = tracked::query_count_before(i, s, loc);
  // The count is capped at the last entry. The pair is copied, so stepping the state below leaves
  // the shared sequence as it was.
  auto [state, page] = q[std::min<uint64_t>(n, q.size() - 1)];
  if (key.is_page()) {
    uint64_t here = tracked::page(i, loc).value_or(1);
    // If an update set the counter to 10 on page 4, a location on page 6 gets 10 + 2 = 12. A page
    // at or before the recorded one adds nothing.
    state.step(1, here > page ? here - page : 0);
  }
  (void)engine;
  return state;
}

CounterState final_state(const CounterKey& key, Location loc, const TrackedIntrospector& i,
                         const CounterSequence& q) {
  auto [state, page] = q[q.size() - 1];
  if (key.is_page()) {
    uint64_t pages = tracked::pages(i, loc).value_or(1);
    // The same correction as in at_location, but measured to the page total, so pages after the
    // last update are counted too.
    state.step(1, pages > page ? pages - page : 0);
  }
  return state;
}
}  // namespace

diag::SourceResult<CounterSequence> counter_sequence(const Counter& counter, const Selector& selector,
                                                     Engine& engine, const TrackedIntrospector& i) {
  return sequence_for(counter.key(), selector, engine, i);
}

counter_detail::Output CounterAtIntrospection::introspect(Engine& engine, const TrackedIntrospector& i) const {
  Selector s = counter_select(Counter(key), i, location);
  auto q = sequence_for(key, s, engine, i);
  if (!q) return std::move(q).error();
  return at_location(key, location, engine, i, s, *q);
}

counter_detail::Output CounterFinalIntrospection::introspect(Engine& engine, const TrackedIntrospector& i) const {
  Selector s = counter_select(Counter(key), i, location);
  auto q = sequence_for(key, s, engine, i);
  if (!q) return std::move(q).error();
  return final_state(key, location, i, *q);
}

counter_detail::Output CounterBothIntrospection::introspect(Engine& engine, const TrackedIntrospector& i) const {
  Selector s = counter_select(Counter(key), i, location);
  auto q = sequence_for(key, s, engine, i);
  if (!q) return std::move(q).error();
  auto at = at_location(key, location, engine, i, s, *q);
  if (!at) return std::move(at).error();
  // One sequence serves both values, and just the first number of each state goes into the result.
  return CounterState{at->first(), final_state(key, location, i, *q).first()};
}

std::string CounterAtIntrospection::debug() const {
  return fmt::format("CounterAtIntrospection({}, {}, {})", key.debug(), location.debug(), span.raw());
}
std::string CounterFinalIntrospection::debug() const {
  return fmt::format("CounterFinalIntrospection({}, {}, {})", key.debug(), location.debug(), span.raw());
}
std::string CounterBothIntrospection::debug() const {
  return fmt::format("CounterBothIntrospection({}, {}, {})", key.debug(), location.debug(), span.raw());
}

namespace counter_detail {
u128 output_hash(const Output& o) {
  lanyx_utils::hash::StableHasher h;
  // The leading 0 or 1 keeps a value and an error apart even if their contents feed the same data.
  h.write_usize(o ? 0 : 1);
  if (o) {
    o->hash_into(h);
  } else {
    lanyx_utils::hash::feed(h, o.error());
  }
  return h.finish128();
}

diag::SourceDiagnostic warning(const CounterKey& key, Span span, const History<Output>& h) {
  std::string name = key.is_page() ? "the page counter" : "`" + Counter(key).repr() + "`";
  diag::SourceDiagnostic d =
      diag::SourceDiagnostic::warning(span, fmt::format("value of {} did not converge", name));
  d.hint(h.observed("values", [](const Output& o) { return o ? o->join() : std::string("(errored)"); }));
  return d;
}
}  // namespace counter_detail

// ---- The manual page counter.

namespace {
// Walks the items in frame order and goes into groups with the same logical number, so an update
// in a nested group affects what follows it outside. On an error the walk stops, and updates
// already applied stay in the number.
diag::SourceResult<std::monostate> visit_frame(Engine& engine, const layout::Frame& frame, uint64_t& logical) {
  for (const auto& [pos, item] : frame.items()) {
    if (const auto* group = std::get_if<layout::GroupItem>(&item.v)) {
      if (auto r = visit_frame(engine, group->frame, logical); !r) return r;
    } else if (const auto* tag = std::get_if<Tag>(&item.v)) {
      if (tag->kind != Tag::Kind::Start || !tag->elem.is<CounterUpdateElem>()) continue;
      const auto& e = tag->elem.payload<CounterUpdateElem>();
      if (!e.key.is_page()) continue;
      // The running number is wrapped in a one-level state so that the update runs through the
      // usual counter logic, and then the first level is read back.
      CounterState state{logical};
      if (auto r = state.update(engine, e.update); !r) return r;
      logical = state.first();
    }
  }
  return std::monostate{};
}
}  // namespace

diag::SourceResult<std::monostate> ManualPageCounter::visit(Engine& engine, const layout::Frame& frame) {
  return visit_frame(engine, frame, logical_);
}

void ManualPageCounter::step() {
  // The physical number stops at the largest 64-bit value instead of wrapping to 0. Page updates
  // met by visit change just the logical number.
  if (physical_ < UINT64_MAX) ++physical_;
  ++logical_;
}

}  // namespace lanyx_library::introspection
