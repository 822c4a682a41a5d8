// Selectors: construction, matching, repr, equality, hashing and debug.
#include "lanyx_library/foundations/selector.hpp"

#include <fmt/format.h>

#include "lanyx_library/foundations/repr.hpp"
#include "lanyx_library/foundations/style_chain.hpp"
#include "lanyx_library/foundations/ty.hpp"

namespace lanyx_library::foundations {

// Builds selectors and tests content against them, and writes, compares and hashes them. A
// selector is a tagged record: its kind decides which fields mean something, so each operation is
// a switch over the kind that reads just those fields. Composite selectors hold others, which
// makes most operations recursive. Equality and hashing must look at the same fields, or equal
// selectors would hash differently. To travel as a script value, a selector is wrapped in a box
// that is recognised again by the address of a static member.
Selector Selector::elem(Element e, std::optional<Filters> filters) {
  Selector s;
  s.kind_ = Kind::Elem;
  s.elem_ = &e.vtable();
  s.filters_ = std::move(filters);
  return s;
}
Selector Selector::location(Location loc) {
  Selector s;
  s.kind_ = Kind::Location;
  s.loc_ = loc;
  return s;
}
Selector Selector::label(Label l) {
  Selector s;
  s.kind_ = Kind::Label;
  s.label_ = l;
  return s;
}
// Keeps the regex twice on purpose: the value is used for the representation and debug text, the
// pattern for equality and hashing. The caller must pass a pattern that belongs to the value, as
// nothing here compares them.
Selector Selector::regex_unchecked(Value regex_value, Str pattern) {
  Selector s;
  s.kind_ = Kind::Regex;
  s.regex_value_ = std::move(regex_value);
  s.regex_pattern_ = std::move(pattern);
  return s;
}
Selector Selector::can(const Capability& cap) {
  Selector s;
  s.kind_ = Kind::Can;
  // Only the address is kept, so the capability must outlive the selector. That address is also
  // its identity in equality and hashing.
  s.cap_ = &cap;
  return s;
}
Selector Selector::or_(std::vector<Selector> list) {
  Selector s;
  s.kind_ = Kind::Or;
  s.list_ = lanyx_utils::Rc<std::vector<Selector>>(std::move(list));
  return s;
}
Selector Selector::and_(std::vector<Selector> list) {
  // Both kinds store their operands in the same list, so this builds an Or and changes the tag.
  Selector s = or_(std::move(list));
  s.kind_ = Kind::And;
  return s;
}
namespace {
// Declared ahead because the three functions below use it, while its body needs SelectorAccess,
// which comes after them.
Selector pair_of(Selector::Kind kind, Selector a, Selector b, bool inclusive);
}
Selector Selector::before(Selector selector, Selector end, bool inclusive) {
  return pair_of(Kind::Before, std::move(selector), std::move(end), inclusive);
}
Selector Selector::after(Selector selector, Selector start, bool inclusive) {
  return pair_of(Kind::After, std::move(selector), std::move(start), inclusive);
}
Selector Selector::within(Selector selector, Selector ancestor) {
  // The inclusive flag has no meaning for this kind. The true is a filler that representation,
  // equality and hashing leave out.
  return pair_of(Kind::Within, std::move(selector), std::move(ancestor), true);
}

// Builds the operand variants; a friend in all but name (it only sets fields
// through a default-made selector of the class itself).
struct SelectorAccess {
  static Selector make(Selector::Kind kind, Selector a, Selector b, bool inclusive) {
    Selector s;
    s.kind_ = kind;
    // The first operand is the selector being narrowed and the second is its bound or ancestor;
    // the representation and debug text depend on that order.
    s.a_ = lanyx_utils::Rc<Selector>(std::move(a));
    s.b_ = lanyx_utils::Rc<Selector>(std::move(b));
    s.inclusive_ = inclusive;
    return s;
  }
};
namespace {
Selector pair_of(Selector::Kind kind, Selector a, Selector b, bool inclusive) {
  return SelectorAccess::make(kind, std::move(a), std::move(b), inclusive);
}

bool filter_holds(const Selector::Filter& f, const Content& c, const StyleChain* styles) {
  // Id 255 stands for the label, which is not in the field table. Content without a label falls
  // through to the bounds check, which rejects 255 unless the element has more than 255 fields.
  if (f.id == 255 && c.label()) return Value::label(*c.label()) == f.value;
  const auto& fields = c.elem().vtable().fields;
  if (f.id >= fields.size()) return false;
  // With a style chain, the value is looked up with styles taken into account; without one, it is
  // read from the content alone. A field that yields no value fails the filter.
  std::optional<Value> actual = styles ? fields[f.id].get_with_styles(c, *styles) : fields[f.id].get(c);
  return actual && *actual == f.value;
}
}  // namespace

// Tests one piece of content by itself. styles may be null and is passed down unchanged to nested
// selectors.
bool Selector::matches(const Content& c, const StyleChain* styles) const {
  switch (kind_) {
    case Kind::Elem:
      if (c.elem() != element()) return false;
      // No filters and an empty filter list both match every content of the element, yet the two
      // compare as unequal.
      if (!filters_) return true;
      for (const Filter& f : *filters_) {
        if (!filter_holds(f, c, styles)) return false;
      }
      return true;
    case Kind::Location: return c.location() && *c.location() == loc_;
    case Kind::Label: return c.label() && *c.label() == label_;
    case Kind::Can: return foundations::can(c.elem(), *cap_);
    case Kind::Or:
      // Stops at the first match. An empty list matches nothing here, whereas an empty And below
      // matches everything.
      for (const Selector& s : *list_) {
        if (s.matches(c, styles)) return true;
      }
      return false;
    case Kind::And:
      for (const Selector& s : *list_) {
        if (!s.matches(c, styles)) return false;
      }
      return true;
    case Kind::Regex:
    case Kind::Before:
    case Kind::After:
    // These four kinds match no content here. Inside an Or they add nothing, and inside an And
    // they make the whole selector fail.
    case Kind::Within: return false;
  }
  return false;
}

std::string Selector::repr() const {
  switch (kind_) {
    case Kind::Elem: {
      std::string name(element().name());
      if (!filters_) return name;
      // The filters go through a dictionary so that its representation supplies the parentheses
      // and key spelling. A heading element filtered on level 1 comes out as heading.where(level:
      // 1). The limit of 40 shown pairs applies here as well.
      Dict d;
      for (const Filter& f : *filters_) d.insert(Str(field_name(element(), f.id)), f.value);
      return name + ".where" + Value::dict(std::move(d)).repr().to_string();
    }
    case Kind::Location: return "location(..)";
    case Kind::Label: return Value::label(label_).repr().to_string();
    case Kind::Regex: return regex_value_.repr().to_string();
    case Kind::Can: return "selector(..)";
    case Kind::Or:
    case Kind::And: {
      std::vector<std::string> parts;
      for (const Selector& s : *list_) parts.push_back(s.repr());
      return std::string(kind_ == Kind::Or ? "selector.or" : "selector.and") + pretty_array_like(parts, false);
    }
    case Kind::Before:
    case Kind::After:
      // The flag is written only when it is false. A heading selector before the label intro gives
      // heading.before(<intro>), with ", inclusive: false" added inside the parentheses when the
      // bound is excluded.
      return fmt::format("{}.{}({}{})", a_->repr(), kind_ == Kind::Before ? "before" : "after", b_->repr(),
                         inclusive_ ? "" : ", inclusive: false");
    case Kind::Within: return fmt::format("{}.within({})", a_->repr(), b_->repr());
  }
  return {};
}

bool operator==(const Selector& a, const Selector& b) {
  using K = Selector::Kind;
  if (a.kind_ != b.kind_) return false;
  switch (a.kind_) {
    case K::Elem: {
      // Elements are compared by the address of their vtable. Both sides must also agree on having
      // filters at all, which makes it enough to test one side on the next line.
      if (a.elem_ != b.elem_ || a.filters_.has_value() != b.filters_.has_value()) return false;
      if (!a.filters_) return true;
      if (a.filters_->size() != b.filters_->size()) return false;
      for (size_t i = 0; i < a.filters_->size(); ++i) {
        // Filters are compared by position, so the same filters in another order make unequal
        // selectors. The size check above keeps the index valid for both lists.
        const auto &x = (*a.filters_)[i], &y = (*b.filters_)[i];
        if (x.id != y.id || !(x.value == y.value)) return false;
      }
      return true;
    }
    case K::Location: return a.loc_ == b.loc_;
    case K::Label: return a.label_ == b.label_;
    // The stored regex values are not compared; equal patterns are enough.
    case K::Regex: return a.regex_pattern_ == b.regex_pattern_;
    case K::Can: return a.cap_ == b.cap_;
    case K::Or:
    // Order counts here too: an Or of A and B differs from an Or of B and A, although both match
    // the same content.
    case K::And: return *a.list_ == *b.list_;
    case K::Before:
    case K::After: return a.inclusive_ == b.inclusive_ && *a.a_ == *b.a_ && *a.b_ == *b.b_;
    case K::Within: return *a.a_ == *b.a_ && *a.b_ == *b.b_;
  }
  return false;
}

void Selector::hash_into(DynSink& h) const {
  // The kind goes first, so selectors that share a payload but differ in kind, such as an Or and
  // an And over one list, feed different data.
  h.write_i64(int64_t(kind_));
  switch (kind_) {
    case Kind::Elem:
      element().hash_into(h);
      h.write_i64(filters_ ? 1 : 0);
      if (filters_) {
        // Writing the length before the entries marks where the list ends, so neighbouring data
        // cannot be mistaken for further filters.
        h.write_usize(filters_->size());
        for (const Filter& f : *filters_) {
          h.write_u8(f.id);
          f.value.hash(h);
        }
      }
      break;
    case Kind::Location: h.write_u128(loc_.hash); break;
    case Kind::Label: h.write_u64(label_.into_raw()); break;
    case Kind::Regex: h.write_str(regex_pattern_.view()); break;
    // Hashing an address mirrors the equality test, but the result may differ from one run of the
    // program to the next, so it must not be stored.
    case Kind::Can: h.write_u64(uint64_t(reinterpret_cast<uintptr_t>(cap_))); break;
    case Kind::Or:
    case Kind::And:
      h.write_usize(list_->size());
      for (const Selector& s : *list_) s.hash_into(h);
      break;
    case Kind::Before:
    case Kind::After:
      a_->hash_into(h);
      b_->hash_into(h);
      // Included because equality compares it for these two kinds. Within leaves it out in both
      // places.
      h.write_u8(inclusive_);
      break;
    case Kind::Within:
      a_->hash_into(h);
      b_->hash_into(h);
      break;
  }
}

std::string Selector::debug(bool pretty) const {
  auto list_debug = [&](const std::vector<Selector>& l) {
    std::vector<std::string> parts;
    for (const Selector& s : l) parts.push_back(s.debug(pretty));
    return "[" + fmt::format("{}", fmt::join(parts, ", ")) + "]";
  };
  switch (kind_) {
    case Kind::Elem: {
      // A missing filter list prints as None, and a present one as Some with pairs of field id and
      // value. One filter on field 0 with the integer 1 gives Some([(0, 1)]).
      std::string f = "None";
      if (filters_) {
        std::vector<std::string> parts;
        for (const Filter& x : *filters_) parts.push_back(fmt::format("({}, {})", x.id, x.value.debug()));
        f = "Some([" + fmt::format("{}", fmt::join(parts, ", ")) + "])";
      }
      return fmt::format("Elem({}, {})", element().debug(), f);
    }
    case Kind::Location: return fmt::format("Location({})", lanyx_utils::hex128(loc_.hash));
    case Kind::Label: return fmt::format("Label({})", Value::label(label_).repr().view());
    case Kind::Regex: return fmt::format("Regex({})", regex_value_.repr().to_string());
    case Kind::Can: return fmt::format("Can({})", cap_->name);
    case Kind::Or: return "Or(" + list_debug(*list_) + ")";
    case Kind::And: return "And(" + list_debug(*list_) + ")";
    case Kind::Before:
      // Doubled braces are how fmt writes literal ones.
      return fmt::format("Before {{ selector: {}, end: {}, inclusive: {} }}", a_->debug(pretty), b_->debug(pretty),
                         inclusive_);
    case Kind::After:
      return fmt::format("After {{ selector: {}, start: {}, inclusive: {} }}", a_->debug(pretty), b_->debug(pretty),
                         inclusive_);
    case Kind::Within:
      return fmt::format("Within {{ selector: {}, ancestor: {} }}", a_->debug(pretty), b_->debug(pretty));
  }
  return {};
}

// ---- As a script value.

namespace {
// Carries a selector inside a dynamic value. The virtual methods forward to the wrapped selector,
// so two boxes are equal when their selectors are, even if they are separate objects.
class SelectorBox final : public Bounds {
 public:
  explicit SelectorBox(Selector s) : sel(std::move(s)) {}
  std::string debug() const override { return sel.debug(); }
  Str repr() const override { return Str(sel.repr()); }
  const void* type_identity() const override { return &kIdentity; }
  bool dyn_eq(const Bounds& other) const override {
    // The identity is tested first because the static_cast is valid only if the other object
    // really is a SelectorBox.
    return other.type_identity() == &kIdentity && static_cast<const SelectorBox&>(other).sel == sel;
  }
  Type dyn_ty() const override { return Type(&types::kSelector); }
  void dyn_hash(DynSink& h) const override {
    // The identity is mixed in so that a selector's data is kept apart from that of other dynamic
    // types. Being an address, it may change between runs.
    h.write_u64(uint64_t(reinterpret_cast<uintptr_t>(&kIdentity)));
    sel.hash_into(h);
  }
  // Only the address of this member matters, not its value. It must remain a single static object,
  // since type checks compare that address.
  static constexpr char kIdentity = 0;
  Selector sel;
};
}  // namespace

// The box receives a copy, so the value does not depend on the lifetime of this selector.
Value Selector::into_value() const { return Value::dyn(Arc<Bounds>(new SelectorBox(*this))); }

// Returns null for any value that does not hold a boxed selector. Otherwise the pointer leads into
// the box, so it is valid only while something, such as v, keeps that box alive.
const Selector* Selector::of_value(const Value& v) {
  if (!v.is(foundations::Kind::Dyn) || v.as_dyn()->type_identity() != &SelectorBox::kIdentity) return nullptr;
  return &static_cast<const SelectorBox&>(*v.as_dyn()).sel;
}

namespace content {
std::optional<Content> query_first_naive(const Content& c, const Selector& selector) {
  return traverse(c, [&](const Content& item) -> std::optional<Content> {
    // Passing null for the styles means filters see only what is read from the content itself.
    // Selectors for which matches returns false throughout, such as Before or Within, find nothing
    // here.
    if (selector.matches(item, nullptr)) return item;
    return std::nullopt;
  });
}
}  // namespace content

}  // namespace lanyx_library::foundations
