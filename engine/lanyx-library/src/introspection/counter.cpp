// Counter keys, states, updates and their casts; the counter value; the
// counter update and display elements.
#include "lanyx_library/introspection/counter.hpp"

#include <fmt/format.h>

#include "lanyx_library/foundations/element_impl.hpp"
#include "lanyx_library/foundations/repr.hpp"
#include "lanyx_library/foundations/symbol.hpp"
#include "lanyx_library/foundations/ty.hpp"
#include "lanyx_library/layout/page.hpp"

namespace lanyx_library::introspection {

using namespace foundations;
using diag::HintedResult;
using diag::HintedString;

// ---- Keys.

Value CounterKey::into_value() const {
  // The page key has no payload of its own, so it is shown as the page element's function.
  // `Cast<CounterKey>::from_value` turns that same function back into the page key.
  if (is_page()) return Value::func(Func::element(&layout::PageElem::VTABLE));
  if (const Selector* s = the_selector()) return s->into_value();
  return Value::str(*the_str());
}

std::string CounterKey::debug() const {
  if (is_page()) return "Page";
  if (const Selector* s = the_selector()) return "Selector(" + s->debug() + ")";
  return "Str(" + repr_str(the_str()->view()) + ")";
}

// The variant index goes in first and keeps the kinds of key apart even when their payloads feed
// the same bytes. A page key writes nothing but the index.
void CounterKey::hash_into(lanyx_utils::hash::DynSink& h) const {
  h.write_discriminant(v_.index());
  if (const Selector* s = the_selector()) s->hash_into(h);
  if (const Str* s = the_str()) h.write_str(s->view());
}

// ---- States.

CounterState& CounterState::operator=(const CounterState& o) {
  // Assigning a state to itself must stop here: the next two lines empty the very storage that
  // `o.numbers()` would then read.
  if (this == &o) return *this;
  len_ = 0;
  heap_.clear();
  for (uint64_t n : o.numbers()) push(n);
  return *this;
}

// The first `kInline` numbers live in `inline_`. The push that finds those slots full copies all
// of them to the heap, and from then on the heap holds the whole state, not just the overflow.
void CounterState::push(uint64_t n) {
  if (len_ < kInline) {
    inline_[len_++] = n;
    return;
  }
  if (len_ == kInline) heap_.assign(inline_, inline_ + kInline);
  // Cutting a state that stays above `kInline` lowers `len_` but leaves the old tail in the heap.
  // Dropping that tail first puts the new number at index `len_`. With `kInline` + 3 numbers cut
  // to `kInline` + 1, two stale ones go here.
  heap_.resize(len_);
  heap_.push_back(n);
  ++len_;
}

// Keeps the first `n` numbers and never grows the state: an `n` at or above the length changes
// nothing.
void CounterState::truncate(size_t n) {
  if (n >= len_) return;
  // Back to the inline slots: they must hold the heap's current numbers, which
  // may have changed since the state grew past them.
  if (len_ > kInline && n <= kInline) {
    std::copy_n(heap_.begin(), n, inline_);
    heap_.clear();
  }
  // When `n` is still above `kInline` only the length shrinks here; the next `push` trims the heap
  // to match.
  len_ = n;
}

// Compares the numbers alone, so it does not matter how a state came to hold them. The length
// counts too: (1) and (1, 0) are different.
bool operator==(const CounterState& a, const CounterState& b) {
  auto x = a.numbers(), y = b.numbers();
  return std::equal(x.begin(), x.end(), y.begin(), y.end());
}

// Raises the number at `level`, which counts from one and must not be zero, since the slot index
// is `level - 1`. Missing levels are filled with zeros and deeper ones are dropped: stepping (1,
// 2, 3) at level 2 by 1 gives (1, 3), and stepping (1) at level 3 gives (1, 0, 1). The addition
// stops at `UINT64_MAX` instead of wrapping to a small number.
void CounterState::step(uint64_t level, uint64_t amount) {
  while (len_ < level) push(0);
  // The pointer is taken only after the padding loop, because a `push` may move the numbers from
  // the inline slots to the heap.
  uint64_t* slot = const_cast<uint64_t*>(data()) + (level - 1);
  *slot = *slot > UINT64_MAX - amount ? UINT64_MAX : *slot + amount;
  truncate(level);
}

// Applies one update in place: a state replaces the numbers, a level steps by one, and a function
// is called with the current numbers and its result becomes the new state. Both error paths return
// before the assignment, so a failed update leaves the old numbers as they were.
diag::SourceResult<std::monostate> CounterState::update(Engine& engine, const CounterUpdate& update) {
  if (const auto* s = std::get_if<CounterState>(&update.v)) {
    *this = *s;
  } else if (const auto* level = std::get_if<uint64_t>(&update.v)) {
    step(*level, 1);
  } else {
    const Func& f = std::get<Func>(update.v);
    // Update functions run where nothing is known of the document.
    static const Context nowhere;
    auto result = f.call(engine, TrackedContext(nowhere), numbers());
    if (!result) return std::move(result).error();
    // The function may return whatever `Cast<CounterState>` accepts, so a plain integer works as
    // well as an array. A result of another type is reported at the function's own span.
    auto state = Cast<CounterState>::from_value(std::move(*result));
    if (!state) return diag::at(f.span(), state.error());
    *this = std::move(*state);
  }
  return std::monostate{};
}

// Yields an array even for a single number, so scripts see one shape for every counter. Script
// integers are signed 64-bit; a number above `INT64_MAX` becomes a float, which may round it.
Value CounterState::into_value() const {
  Array out;
  for (uint64_t n : numbers()) {
    out.push_back(n > uint64_t(INT64_MAX) ? Value::float_(double(n)) : Value::integer(int64_t(n)));
  }
  return Value::array(std::move(out));
}

std::string CounterState::join() const {
  std::string out;
  for (size_t i = 0; i < len_; ++i) out += (i ? ", " : "") + std::to_string((*this)[i]);
  return out;
}

// ---- Updates.

bool operator==(const CounterUpdate& a, const CounterUpdate& b) {
  // Once the indices are known to match, the `std::get` calls on `b` below cannot throw.
  if (a.v.index() != b.v.index()) return false;
  if (const auto* f = std::get_if<Func>(&a.v)) return Value::func(*f) == Value::func(std::get<Func>(b.v));
  if (const auto* s = std::get_if<CounterState>(&a.v)) return *s == std::get<CounterState>(b.v);
  return std::get<uint64_t>(a.v) == std::get<uint64_t>(b.v);
}

void CounterUpdate::hash_into(lanyx_utils::hash::DynSink& h) const {
  // The index separates updates with alike payloads, such as a step at level 1 and a state holding
  // the number 1.
  h.write_discriminant(v.index());
  if (const auto* s = std::get_if<CounterState>(&v)) {
    s->hash_into(h);
  } else if (const auto* level = std::get_if<uint64_t>(&v)) {
    h.write_u64(*level);
  } else {
    const Func& f = std::get<Func>(v);
    hash_func(f, h);
    h.write_u64(f.span().raw());
  }
}

std::string CounterUpdate::debug() const {
  if (const auto* s = std::get_if<CounterState>(&v)) return "Set(" + s->join() + ")";
  if (const auto* level = std::get_if<uint64_t>(&v)) return fmt::format("Step({})", *level);
  return "Func(" + Value::func(std::get<Func>(v)).debug() + ")";
}

// ---- The counter value.

namespace {
// Wraps a `Counter` so that it can travel inside a dynamic `Value`. The address of `kIdentity`
// serves as the type tag: `counter_of` and `dyn_eq` compare it before they cast, and a cast
// without that check would be undefined behaviour on another boxed type.
class CounterBox final : public Bounds {
 public:
  explicit CounterBox(Counter c) : counter(std::move(c)) {}
  std::string debug() const override { return "Counter(" + counter.key().debug() + ")"; }
  Str repr() const override { return Str(counter.repr()); }
  const void* type_identity() const override { return &kIdentity; }
  bool dyn_eq(const Bounds& other) const override {
    return other.type_identity() == &kIdentity && static_cast<const CounterBox&>(other).counter == counter;
  }
  Type dyn_ty() const override { return Type(&types::kCounter); }
  void dyn_hash(DynSink& h) const override {
    // The hash uses a fixed number for the type instead of the address of `kIdentity`, because an
    // address can differ from one run of the process to the next.
    h.write_u64(kTypeId);
    counter.key().hash_into(h);
  }
  // Only the address of this constant is used; its value is not read.
  static constexpr char kIdentity = 0;
  static constexpr uint64_t kTypeId = 0x636f756e746572ULL;  // "counter"
  Counter counter;
};
}  // namespace

std::string Counter::repr() const {
  if (key_.is_page()) return "counter(page)";
  if (const Selector* s = key_.the_selector()) return "counter(" + s->repr() + ")";
  return "counter(" + repr_str(key_.the_str()->view()) + ")";
}

Value Counter::into_value() const { return Value::dyn(Arc<Bounds>(new CounterBox(*this))); }

// Returns null for a value that is not a counter. The pointer leads into the box that `v` holds,
// so it must not be used after the last owner of that box is gone; `Cast<Counter>::from_value`
// copies the counter out for this reason.
const Counter* counter_of(const Value& v) {
  if (!v.is(Kind::Dyn) || v.as_dyn()->type_identity() != &CounterBox::kIdentity) return nullptr;
  return &static_cast<const CounterBox&>(*v.as_dyn()).counter;
}

// ---- The elements.

namespace {
// The cast is unchecked, so `box` must hold a `CounterUpdateElem`; the hook is installed only in
// that element's vtable. Key and update are hashed, the same two fields that `eq_update_elem`
// compares, and a field added to the element belongs in both.
u128 hash_update_elem(const content_detail::Header* box) {
  lanyx_utils::hash::StableHasher h;
  lanyx_utils::hash::DynSinkOf<lanyx_utils::hash::StableHasher> sink(h);
  const auto& e = static_cast<const content_detail::Inner<CounterUpdateElem>*>(box)->payload;
  e.key.hash_into(sink);
  e.update.hash_into(sink);
  return h.finish128();
}
std::string debug_update_elem(const Content& c, bool pretty) {
  const auto& e = c.payload<CounterUpdateElem>();
  return elem_impl::debug_struct("CounterUpdateElem", {{"key", e.key.debug()}, {"update", e.update.debug()}},
                                 pretty);
}
bool eq_update_elem(const Content& a, const Content& b) {
  const auto& x = a.payload<CounterUpdateElem>();
  const auto& y = b.payload<CounterUpdateElem>();
  return x.key == y.key && x.update == y.update;
}
// Hands out the element's update through the `Count` entry of `kUpdateCaps`. The element carries
// its update ready-made, so the optional is always filled here.
std::optional<CounterUpdate> own_update(const Content& c) { return c.payload<CounterUpdateElem>().update; }
constexpr CountOps kUpdateCount{&own_update};
constexpr CapabilityEntry kUpdateCaps[] = {{&caps::Locatable, nullptr}, {&caps::Count, &kUpdateCount}};

u128 hash_display_elem(const content_detail::Header* box) {
  lanyx_utils::hash::StableHasher h;
  lanyx_utils::hash::DynSinkOf<lanyx_utils::hash::StableHasher> sink(h);
  const auto& e = static_cast<const content_detail::Inner<CounterDisplayElem>*>(box)->payload;
  e.counter.key().hash_into(sink);
  // A tag of 0 or 1 goes before the numbering, so an automatic numbering, which has no payload,
  // cannot run together with a custom one.
  if (e.numbering.is_auto()) {
    sink.write_u64(0);
  } else {
    sink.write_u64(1);
    e.numbering.custom_value().hash_into(sink);
  }
  sink.write_u8(e.both ? 1 : 0);
  return h.finish128();
}
std::string debug_display_elem(const Content& c, bool pretty) {
  const auto& e = c.payload<CounterDisplayElem>();
  std::string numbering = e.numbering.is_auto() ? "Auto" : "Custom(" + e.numbering.custom_value().into_value().debug() + ")";
  return elem_impl::debug_struct(
      "CounterDisplayElem",
      {{"counter", "Counter(" + e.counter.key().debug() + ")"}, {"numbering", numbering}, {"both", e.both ? "true" : "false"}},
      pretty);
}
// Compares the same three fields that `hash_display_elem` feeds to the hasher; the two have to
// change together.
bool eq_display_elem(const Content& a, const Content& b) {
  const auto& x = a.payload<CounterDisplayElem>();
  const auto& y = b.payload<CounterDisplayElem>();
  return x.counter == y.counter && x.numbering == y.numbering && x.both == y.both;
}
constexpr CapabilityEntry kDisplayCaps[] = {{&caps::Locatable, nullptr}, {&caps::QueryExcluded, nullptr}};
}  // namespace

LANYX_ELEMENT_DEFINE(CounterUpdateElem, LANYX_COUNTER_UPDATE_FIELDS)
LANYX_ELEMENT_VTABLE(CounterUpdateElem, .name = "counter-update", .title = "Counter Update",
                     .docs = "Executes an update of a counter.", .file = __FILE__, .type_name = "CounterUpdateElem",
                     .construct = &construct_refused, .set = &set_nothing, .capabilities = kUpdateCaps,
                     .hash = &hash_update_elem, .debug = &debug_update_elem, .eq = &eq_update_elem);

LANYX_ELEMENT_DEFINE(CounterDisplayElem, LANYX_COUNTER_DISPLAY_FIELDS)
LANYX_ELEMENT_VTABLE(CounterDisplayElem, .name = "counter-display", .title = "Counter Display",
                     .docs = "Executes a display of a counter.", .file = __FILE__, .type_name = "CounterDisplayElem",
                     .construct = &construct_refused, .set = &set_nothing, .capabilities = kDisplayCaps,
                     .hash = &hash_display_elem, .debug = &debug_display_elem, .eq = &eq_display_elem);

}  // namespace lanyx_library::introspection

// ---- Casts.

namespace lanyx_library::foundations {

using introspection::Counter;
using introspection::CounterKey;
using introspection::CounterState;
using introspection::CounterUpdate;

namespace {
CastInfo types_of(std::initializer_list<const NativeTypeRecord*> list) {
  std::vector<CastInfo> out;
  for (const NativeTypeRecord* t : list) out.push_back(CastInfo::type(*t));
  return CastInfo::union_of(std::move(out));
}
}  // namespace

CastInfo Cast<CounterKey>::input() {
  return types_of({&types::kStr, &types::kLabel, &types::kFunc, &types::kLocation, &types::kSelector});
}
// Accepts what the branches of `from_value` can start on. Passing this test does not promise
// success: a function that is not an element function gets through here and may still fail there.
bool Cast<CounterKey>::castable(const Value& v) {
  return v.is(Kind::Str) || v.is(Kind::Symbol) || v.is(Kind::Label) || Cast<Func>::castable(v) ||
         LocatableSelector::castable(v);
}
// Turns a script value into a key. Strings and symbols become string keys, a label becomes a
// selector, and a function has to name an element. The order of the tests matters: functions are
// handled before general selectors, so that the page element can be singled out.
HintedResult<CounterKey> Cast<CounterKey>::from_value(Value v) {
  if (v.is(Kind::Str) || v.is(Kind::Symbol)) {
    auto s = Cast<Str>::from_value(std::move(v));
    if (!s) return std::move(s).error();
    return CounterKey::str(std::move(*s));
  }
  if (v.is(Kind::Label)) return CounterKey::selector(Selector::label(v.as_label()));
  if (Cast<Func>::castable(v)) {
    auto elem = element_from_value(v);
    if (!elem) return std::move(elem).error();
    // The page element gets the special page key and not a selector for page elements.
    // `auto_numbering` and `Counter::repr` test for this key.
    if (*elem == Element(layout::PageElem::VTABLE)) return CounterKey::page();
    // Sending the element through `LocatableSelector` applies the same check to it as to a
    // selector written out by the user, with the same error when it is refused.
    auto s = LocatableSelector::from_value(Value::func(Func::element(&elem->vtable())));
    if (!s) return std::move(s).error();
    return CounterKey::selector(std::move(s->selector));
  }
  if (LocatableSelector::castable(v)) {
    auto s = LocatableSelector::from_value(std::move(v));
    if (!s) return std::move(s).error();
    return CounterKey::selector(std::move(s->selector));
  }
  return input().error(v);
}

CastInfo Cast<Counter>::input() { return CastInfo::type(types::kCounter); }
bool Cast<Counter>::castable(const Value& v) { return introspection::counter_of(v) != nullptr; }
HintedResult<Counter> Cast<Counter>::from_value(Value v) {
  if (const Counter* c = introspection::counter_of(v)) return *c;
  return input().error(v);
}

CastInfo Cast<CounterState>::input() { return types_of({&types::kInt, &types::kArray}); }
bool Cast<CounterState>::castable(const Value& v) { return v.is(Kind::Int) || v.is(Kind::Array); }
// An integer gives a state with one number, an array gives one number per item, and an empty array
// gives a state with none. The first item that does not convert to `uint64_t` ends the cast with
// its error, and the numbers gathered so far are discarded.
HintedResult<CounterState> Cast<CounterState>::from_value(Value v) {
  CounterState out;
  if (v.is(Kind::Int)) {
    auto n = Cast<uint64_t>::from_value(std::move(v));
    if (!n) return std::move(n).error();
    out.push(*n);
    return out;
  }
  if (v.is(Kind::Array)) {
    for (const Value& item : v.as_array()) {
      auto n = Cast<uint64_t>::from_value(item);
      if (!n) return std::move(n).error();
      out.push(*n);
    }
    return out;
  }
  return input().error(v);
}

CastInfo Cast<CounterUpdate>::input() { return types_of({&types::kInt, &types::kArray, &types::kFunc}); }
bool Cast<CounterUpdate>::castable(const Value& v) { return Cast<Func>::castable(v) || Cast<CounterState>::castable(v); }
// A value can become a function update or a set, but never a step: the integer 3 sets the counter
// to 3 and does not step level 3. Steps are made only through `CounterUpdate::step`.
HintedResult<CounterUpdate> Cast<CounterUpdate>::from_value(Value v) {
  if (Cast<Func>::castable(v)) {
    auto f = Cast<Func>::from_value(std::move(v));
    if (!f) return std::move(f).error();
    return CounterUpdate::func(std::move(*f));
  }
  if (Cast<CounterState>::castable(v)) {
    auto s = Cast<CounterState>::from_value(std::move(v));
    if (!s) return std::move(s).error();
    return CounterUpdate::set(std::move(*s));
  }
  return input().error(v);
}

}  // namespace lanyx_library::foundations
