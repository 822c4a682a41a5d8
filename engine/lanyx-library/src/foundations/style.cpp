// Style entries, style lists and their hashes and debug forms.
#include "lanyx_library/foundations/style.hpp"

#include <array>
#include <optional>

#include <fmt/format.h>

#include "lanyx_library/foundations/recipe.hpp"

namespace lanyx_library::foundations {

using lanyx_utils::hash::DynSinkOf;
using lanyx_utils::hash::StableHasher;

// ---- The list handle.

Styles::Styles() noexcept { new (buf_) StyleList(); }
Styles::Styles(const Styles& o) noexcept { new (buf_) StyleList(o.storage<StyleList>()); }
Styles::Styles(Styles&& o) noexcept { new (buf_) StyleList(std::move(o.storage<StyleList>())); }
// Taking the argument by value lets one operator serve both copying and moving. The new list is
// already a separate handle when the old one is overwritten, so assigning a handle to itself keeps
// its entries.
Styles& Styles::operator=(Styles o) noexcept {
  storage<StyleList>() = std::move(o.storage<StyleList>());
  return *this;
}
// The list lives in the raw buffer `buf_`, where each constructor builds it with placement new, so
// its destructor has to be called by hand.
Styles::~Styles() { storage<StyleList>().~StyleList(); }
size_t Styles::size() const noexcept { return storage<StyleList>().size(); }

// ---- Entries.

Style::Style(Property p) : v_(lanyx_utils::Rc<Property>(std::move(p))) {}
Style::Style(Recipe r) : v_(lanyx_utils::Rc<Recipe>(std::move(r))) {}
Style::Style(RecipeIndex r) : v_(r) {}
Style::Style(const Style& o) = default;
Style::Style(Style&& o) noexcept = default;
Style& Style::operator=(const Style& o) = default;
Style& Style::operator=(Style&& o) noexcept = default;
Style::~Style() = default;

// Null when the entry holds a property or a revocation, so callers can use the result as the test
// for the kind of entry.
const Recipe* Style::recipe() const {
  auto* r = std::get_if<lanyx_utils::Rc<Recipe>>(&v_);
  return r ? r->get() : nullptr;
}
Recipe* Style::recipe_mut() {
  auto* r = std::get_if<lanyx_utils::Rc<Recipe>>(&v_);
  return r ? &r->make_mut() : nullptr;
}

// A property names its element directly. A recipe has one only if its selector is a plain element
// selector; a recipe without a selector, one with another kind of selector, and a revocation give
// nothing.
std::optional<Element> Style::element() const {
  if (const Property* p = property()) return p->elem;
  if (const Recipe* r = recipe()) {
    if (r->selector() && r->selector()->kind() == Selector::Kind::Elem) return r->selector()->element();
  }
  return std::nullopt;
}

// The index of the variant goes first, so that the three kinds of entry feed different input even
// where their contents agree. The span and both flags are part of the hash: two properties that
// set the same value in different places are different entries.
void Style::hash_into(DynSink& h) const {
  h.write_usize(v_.index());
  if (const Property* p = property()) {
    p->elem.hash_into(h);
    h.write_u8(p->id);
    p->value.hash_into(h);
    h.write_u64(p->span.raw());
    h.write_u8(p->from_set_rule);
    h.write_u8(p->at_root);
  } else if (const Recipe* r = recipe()) {
    r->hash_into(h);
  } else {
    h.write_usize(revocation()->index);
  }
}

// Equality follows the 128-bit hash and thus covers what `hash_into` writes, span and flags
// included. A field left out there is ignored here too.
bool operator==(const Style& a, const Style& b) {
  return lanyx_utils::hash::hash128(a) == lanyx_utils::hash::hash128(b);
}

std::string Property::debug() const {
  return fmt::format("Set({}.{}: {})", elem.name(), field_name(elem, id), value.debug());
}

std::string Style::debug() const {
  if (const Property* p = property()) return p->debug();
  if (const Recipe* r = recipe()) return r->debug();
  return fmt::format("RecipeIndex({})", revocation()->index);
}

std::string debug_text(const Depth& d) { return fmt::format("Depth({})", d.n); }

// Outer numbers come first: an inner [3] folded into an outer [1, 2] gives [1, 2, 3].
NumberList fold(const NumberList& inner, const NumberList& outer) {
  NumberList out = outer;
  out.insert(out.end(), inner.begin(), inner.end());
  return out;
}
std::string debug_text(const NumberList& v) { return fmt::format("[{}]", fmt::join(v, ", ")); }

// ---- Lists.

namespace styles {

Styles single(Style style) {
  Styles s;
  list_mut(s).push_back(LazyHash<Style>(std::move(style)));
  return s;
}

void push(Styles& s, Style style) { list_mut(s).push_back(LazyHash<Style>(std::move(style))); }

// Position 0 is the outermost place, since `apply` also puts outer entries before a list's own.
void prepend(Styles& s, Style style) { list_mut(s).insert(0, LazyHash<Style>(std::move(style))); }

// Puts the entries of `outer` before those of `s`: with `s` = [c] and `outer` = [a, b] the result
// is [a, b, c]. An empty `outer` leaves `s` as it is.
void apply(Styles& s, Styles outer) {
  if (outer.empty()) return;
  // From here until the last line `s` is in a moved-from state; its entries live in `own`.
  StyleList own = std::move(list_mut(s));
  StyleList& out = list_mut(outer);
  out.reserve(out.size() + own.size());
  // Entries may be moved out only if no other handle holds this list; otherwise those handles
  // would see emptied entries, so they are copied instead.
  if (own.is_unique()) {
    for (auto& e : std::move(own).into_vector()) out.push_back(std::move(e));
  } else {
    out.extend(own.as_span());
  }
  list_mut(s) = std::move(out);
}

namespace {
template <class F>
void mark(Styles& s, F&& f) {
  // The span and flags that callers change are part of an entry's hash, so the writes go through
  // the mutable access of both the list and `LazyHash`, not around them.
  for (LazyHash<Style>& entry : list_mut(s).make_mut()) f(entry.get_mut());
}
}  // namespace

void shrink_to_fit(Styles& s) {
  StyleList& own = list_mut(s);
  // A shared list is left alone, because its entries are moved out below and the other holders
  // would lose them.
  if (own.size() == own.capacity() || !own.is_unique()) return;
  StyleList exact;
  exact.reserve(own.size());
  for (auto& e : own.make_mut()) exact.push_back(std::move(e));
  own = std::move(exact);
}

namespace {
// The property entries `share_properties` saw last on one thread, in slots
// picked by hash.
using RecentProperties = std::array<std::optional<LazyHash<Style>>, 128>;
}  // namespace

// Works as a direct-mapped cache with 128 slots: a property whose hash is already in its slot is
// replaced by the slot's copy, otherwise it takes over the slot. Low hash bits of 300 pick slot
// 300 % 128 = 44, as do those of 172, so such entries push each other out.
void share_properties(Styles& s) {
  StyleList& own = list_mut(s);
  if (own.empty() || !own.is_unique()) return;
  thread_local RecentProperties recent;
  for (LazyHash<Style>& entry : own.make_mut()) {
    if (!entry->property()) continue;
    u128 h = entry.hash();
    std::optional<LazyHash<Style>>& slot = recent[size_t(lanyx_utils::low64(h)) % recent.size()];
    // The slot index uses just a few bits, so the full 128-bit hash decides whether this is the
    // same property.
    if (slot && slot->hash() == h) {
      entry = *slot;
    } else {
      slot = entry;
    }
  }
}

namespace {
// The lists `share` saw last on one thread, in slots picked by hash.
struct RecentStyleList {
  // A fresh slot pairs hash 0 with an empty list. `share` turns empty lists away and compares
  // lengths through `equal`, so a fresh slot matches nothing.
  u128 hash = 0;
  Styles list;
};
using RecentStyleLists = std::array<RecentStyleList, 64>;
}  // namespace

void share(Styles& s) {
  // A list that is already shared gains nothing here, and both helpers below would return early on
  // it.
  if (s.empty() || !list(s).is_unique()) return;
  thread_local RecentStyleLists recent;
  u128 h = hash(s);
  RecentStyleList& slot = recent[size_t(lanyx_utils::low64(h)) % recent.size()];
  if (slot.hash == h && equal(slot.list, s)) {
    s = slot.list;
    return;
  }
  // Both steps must run before the slot takes its copy: once `slot.list` holds the list it is no
  // longer unique, and they would do nothing. Neither changes an entry's hash, so `h` still fits
  // afterwards.
  shrink_to_fit(s);
  share_properties(s);
  slot.hash = h;
  slot.list = s;
}

void set_span(Styles& s, Span span) {
  mark(s, [&](Style& st) {
    if (Property* p = st.property_mut()) p->span = span;
  });
}
void mark_from_set_rule(Styles& s) {
  mark(s, [](Style& st) {
    if (Property* p = st.property_mut()) p->from_set_rule = true;
  });
}
// Unlike the two marks above, this one also reaches recipes; revocations stay as they are.
void mark_at_root(Styles& s) {
  mark(s, [](Style& st) {
    if (Property* p = st.property_mut()) {
      p->at_root = true;
    } else if (st.recipe()) {
      st.recipe_mut()->mark_at_root();
    }
  });
}

// The length goes first and the entries follow in order, so the same entries in another order hash
// differently.
void hash_into(const Styles& s, DynSink& h) {
  h.write_usize(s.size());
  for (const auto& e : entries(s)) h.write_u128(e.hash());
}

u128 hash(const Styles& s) {
  StableHasher h;
  DynSinkOf<StableHasher> sink(h);
  hash_into(s, sink);
  return h.finish128();
}

// Two entries a and b print as "Styles [a, b]", or when pretty on a line each with a trailing
// comma. An empty list is "Styles []" in both forms.
std::string debug(const Styles& s, bool pretty) {
  std::string out = "Styles [";
  auto list = entries(s);
  for (size_t i = 0; i < list.size(); ++i) {
    if (pretty) {
      out += "\n    " + list[i]->debug() + ",";
    } else {
      if (i) out += ", ";
      out += list[i]->debug();
    }
  }
  if (pretty && !list.empty()) out += "\n";
  return out + "]";
}

bool equal(const Styles& a, const Styles& b) {
  auto x = entries(a), y = entries(b);
  if (x.size() != y.size()) return false;
  for (size_t i = 0; i < x.size(); ++i) {
    if (x[i].hash() != y[i].hash()) return false;
  }
  return true;
}

}  // namespace styles
}  // namespace lanyx_library::foundations
