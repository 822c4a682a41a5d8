// The geometric types as script values.
#include "lanyx_library/layout/values.hpp"

#include <array>

#include "lanyx_library/foundations/array.hpp"
#include "lanyx_library/foundations/repr.hpp"

namespace lanyx_library::layout {

using foundations::Arc;
using foundations::Bounds;
using foundations::CastInfo;
using foundations::Dict;
using foundations::HintedResult;
using foundations::HintedString;
using foundations::Kind;
using foundations::Type;
using lanyx_utils::Str;
using lanyx_utils::hash::DynSink;

namespace {

// Carries the geometric types into script values and back. Directions and alignments have no value
// kind of their own, so they travel as boxed dynamic objects: into_value picks a shared box, and
// dir_of and alignment_of unwrap it after checking its type tag. Relative lengths, sides, corners
// and pairs map onto built-in kinds, dictionaries and arrays. The casts at the end are built on
// these functions and turn script arguments into native types, with an error when a value does not
// fit.
const char kDirIdentity = 0;
// Only the addresses of these two constants matter: each one marks a boxed type. They have to
// remain two separate objects, as their equal contents tell nothing apart.
const char kAlignIdentity = 0;
// The words that open the hashes of boxed directions and alignments.
constexpr uint64_t kDirHashWord = 0x6c616e79782d6469ULL;
// Differs from the word for directions, so a direction and an alignment with the same number
// inside do not feed the same data to the hasher.
constexpr uint64_t kAlignHashWord = 0x6c616e79782d616cULL;

// Boxes a direction as a dynamic value. It is immutable, which is what lets one box be shared by
// every value with that direction.
class DirObject final : public Bounds {
 public:
  explicit DirObject(Dir d) : d_(d) {}
  Dir dir() const { return d_; }
  std::string debug() const override { return std::string(layout::debug(d_)); }
  Str repr() const override { return Str(layout::repr(d_)); }
  const void* type_identity() const override { return &kDirIdentity; }
  bool dyn_eq(const Bounds& o) const override {
    // The tag is compared first, as the cast below it is unchecked and valid only for a DirObject.
    return o.type_identity() == &kDirIdentity && static_cast<const DirObject&>(o).d_ == d_;
  }
  Type dyn_ty() const override { return Type(&foundations::types::kDirection); }
  void dyn_hash(DynSink& h) const override {
    h.write_u64(kDirHashWord);
    h.write_isize(int64_t(d_));
  }

 private:
  Dir d_;
};

// The counterpart of DirObject for alignments, with the same scheme of type tag, equality and
// hash.
class AlignObject final : public Bounds {
 public:
  explicit AlignObject(Alignment a) : a_(a) {}
  Alignment alignment() const { return a_; }
  std::string debug() const override { return layout::debug(a_); }
  Str repr() const override { return Str(layout::repr(a_)); }
  const void* type_identity() const override { return &kAlignIdentity; }
  bool dyn_eq(const Bounds& o) const override {
    // As in DirObject, the short-circuit keeps the cast from touching a box of another type.
    return o.type_identity() == &kAlignIdentity && static_cast<const AlignObject&>(o).a_ == a_;
  }
  Type dyn_ty() const override { return Type(&foundations::types::kAlignment); }
  void dyn_hash(DynSink& h) const override {
    // Type word first, then the value, so alignments that are equal under dyn_eq also hash
    // equally.
    h.write_u64(kAlignHashWord);
    a_.hash_into(h);
  }

 private:
  Alignment a_;
};

// Every distinct value is boxed once and shared; the boxes live as long as
// the process.
size_t align_slot(Alignment a) {
  size_t h = a.x() ? size_t(*a.x()) + 1 : 0;  // 0..5
  size_t v = a.y() ? size_t(*a.y()) + 1 : 0;  // 0..3
  // Four vertical states per horizontal state give each alignment its own slot. The first
  // horizontal and first vertical value together give 1 * 4 + 1 = 5, and the highest slot is 5 * 4
  // + 3 = 23. Slot 0 would mean that neither axis is set.
  return h * 4 + v;
}

}  // namespace

namespace detail {

HintedString unexpected_keys(const Dict& d, const std::vector<std::string>* expected) {
  std::vector<std::string_view> keys;
  // The keys are views into the dictionary's own strings, so the dictionary has to stay alive
  // until the message is built.
  for (const auto& e : d) keys.push_back(e.key.view());
  std::optional<std::vector<std::string_view>> valid;
  // A null pointer leaves the list empty in the optional sense, which is not the same as passing a
  // list with no entries.
  if (expected) valid.emplace(expected->begin(), expected->end());
  return HintedString(foundations::dict::unexpected_keys(keys, valid));
}

// True as soon as one key is present; an empty dictionary or an empty key list gives false.
bool has_any(const Dict& d, const std::vector<std::string>& keys) {
  for (const auto& k : keys) {
    if (d.contains(std::string_view(k))) return true;
  }
  return false;
}

// The accepted keys for a dictionary of sides. The vector is created on first use and shared by
// reference afterwards.
const std::vector<std::string>& side_keys() {
  static const std::vector<std::string> k{"left", "top", "right", "bottom", "x", "y", "rest"};
  return k;
}
// The accepted keys for a dictionary of corners. They must match the names in kOrder in the corner
// cast, which reads and removes them one by one.
const std::vector<std::string>& corner_keys() {
  static const std::vector<std::string> k{"top-left", "top-right", "bottom-right", "bottom-left", "left",
                                          "top",      "right",     "bottom",       "rest"};
  return k;
}

}  // namespace detail

Value into_value(Dir d) {
  // One box for each of the four directions, indexed by the enum's number, so the enumerators have
  // to stay within 0 to 3.
  static const std::array<Arc<Bounds>, 4> boxes = [] {
    std::array<Arc<Bounds>, 4> out;
    for (size_t i = 0; i < 4; ++i) out[i] = Arc<Bounds>(new DirObject(Dir(i)));
    return out;
  }();
  return Value::dyn(boxes[size_t(d)]);
}

Value into_value(Alignment a) {
  // The loops fill 23 of the 24 slots: 5 horizontal, 15 combined and 3 vertical alignments. Slot 0
  // stays empty, because an alignment sets at least one axis. A new enumerator needs a larger
  // table, wider loops and a new formula in align_slot.
  static const std::array<Arc<Bounds>, 24> boxes = [] {
    std::array<Arc<Bounds>, 24> out;
    for (size_t h = 0; h < 5; ++h) {
      out[align_slot(Alignment::h(HAlignment(h)))] = Arc<Bounds>(new AlignObject(Alignment::h(HAlignment(h))));
      for (size_t v = 0; v < 3; ++v) {
        Alignment b = Alignment::both(HAlignment(h), VAlignment(v));
        out[align_slot(b)] = Arc<Bounds>(new AlignObject(b));
      }
    }
    for (size_t v = 0; v < 3; ++v) {
      out[align_slot(Alignment::v(VAlignment(v)))] = Arc<Bounds>(new AlignObject(Alignment::v(VAlignment(v))));
    }
    return out;
  }();
  // The lookup uses the same align_slot that placed the boxes, so the two cannot disagree about
  // the order.
  return Value::dyn(boxes[align_slot(a)]);
}

Value into_value(const Rel<Length>& r) { return Value::relative(r); }

Value into_value(const Sides<std::optional<Rel<Length>>>& s) {
  return sides_into_value(s, [](const Rel<Length>& r) { return Value::relative(r); });
}

Value into_value(const Corners<std::optional<Rel<Length>>>& c) {
  // Four equal corners collapse to a single value. If they are equal because all are unset, the
  // second test fails and the result is an empty dictionary, which the corner cast reads back as
  // all unset.
  if (c.is_uniform() && c.top_left) return Value::relative(*c.top_left);
  Dict d;
  const std::pair<const char*, const std::optional<Rel<Length>>*> entries[] = {{"top-left", &c.top_left},
                                                                                {"top-right", &c.top_right},
                                                                                {"bottom-right", &c.bottom_right},
                                                                                {"bottom-left", &c.bottom_left}};
  for (const auto& [key, entry] : entries) {
    // Unset corners are left out instead of being written as none.
    if (*entry) d.insert(Str(key), Value::relative(**entry));
  }
  return Value::dict(std::move(d));
}

Value into_value(const Axes<Rel<Length>>& p) {
  return Value::array(foundations::Array({Value::relative(p.x), Value::relative(p.y)}));
}

// Each pair becomes an inner array of two, so one point gives an array holding [x, y], and an
// empty list gives an empty array.
Value into_value(const std::vector<Axes<Rel<Length>>>& pairs) {
  foundations::Array out;
  for (const auto& p : pairs) {
    foundations::Array pair;
    pair.push_back(Value::relative(p.x));
    pair.push_back(Value::relative(p.y));
    out.push_back(Value::array(std::move(pair)));
  }
  return Value::array(std::move(out));
}

std::optional<Dir> dir_of(const Value& v) {
  // The kind is tested before as_dyn is used, and the tag before the cast below. Any other value,
  // an alignment included, gives an empty result instead of an error.
  if (!v.is(Kind::Dyn) || v.as_dyn()->type_identity() != &kDirIdentity) return std::nullopt;
  return static_cast<const DirObject&>(*v.as_dyn()).dir();
}

std::optional<Alignment> alignment_of(const Value& v) {
  // The same two tests as in dir_of, against the alignment tag.
  if (!v.is(Kind::Dyn) || v.as_dyn()->type_identity() != &kAlignIdentity) return std::nullopt;
  return static_cast<const AlignObject&>(*v.as_dyn()).alignment();
}

diag::HintedResult<Value> add_alignments(const Value& left, const Value& right) {
  // Both operands are dereferenced unchecked, so the caller must have made sure that both values
  // are alignments.
  auto sum = add(*alignment_of(left), *alignment_of(right));
  // Not every pair can be added, and the plain message from add is wrapped as a hinted error for
  // the script.
  if (!sum) return HintedString(sum.error());
  return into_value(sum.value());
}

// Two kinds of absence are kept apart: a known field whose axis is unset gives a none value, so
// `x` of top is none, while an unknown name gives an empty optional.
std::optional<Value> alignment_field(Alignment a, std::string_view name) {
  if (name == "x") return a.x() ? into_value(Alignment::h(*a.x())) : Value();
  if (name == "y") return a.y() ? into_value(Alignment::v(*a.y())) : Value();
  return std::nullopt;
}

std::string debug_text(Alignment a) { return debug(a); }
std::string debug_text(Dir d) { return std::string(debug(d)); }
std::string debug_text(const Axes<Rel<Length>>& p) {
  return "Axes(" + debug(p.x) + ", " + debug(p.y) + ")";
}
namespace {
std::string opt_rel_debug(const std::optional<Rel<Length>>& o) {
  return debug_option(o, [](const Rel<Length>& r) { return debug(r); });
}
}  // namespace
std::string debug_text(const Sides<std::optional<Rel<Length>>>& s) { return debug_sides(s, opt_rel_debug); }
std::string debug_text(const Corners<std::optional<Rel<Length>>>& c) { return debug_corners(c, opt_rel_debug); }

// Succeeds with an empty marker value when there is no em part. Otherwise the error shows the
// length and offers two ways out, and the unit is pasted into the second hint as a method name.
diag::Result<std::monostate, HintedString> ensure_that_em_is_zero(const Length& l, std::string_view unit) {
  if (l.em.is_zero()) return std::monostate{};
  HintedString err("cannot convert a length with non-zero em units (`" + repr(l) + "`) to " + std::string(unit));
  err.with_hint("use `length.to-absolute()` to resolve its em component (requires context)");
  err.with_hint("or use `length.abs." + std::string(unit) + "()` instead to ignore its em component");
  return err;
}

}  // namespace lanyx_library::layout

namespace lanyx_library::foundations {

using layout::Alignment;
using layout::Axes;
using layout::Corners;
using layout::Dir;
using layout::HAlignment;
using layout::OuterHAlignment;
using layout::OuterVAlignment;
using layout::Side;
using layout::Sides;
using layout::VAlignment;

namespace {
CastInfo alignment_input() { return CastInfo::type(types::kAlignment); }
bool is_alignment(const Value& v) { return layout::alignment_of(v).has_value(); }

// Adapts a conversion with a plain string error to the hinted result that the casts return.
template <class T>
HintedResult<T> from_str_result(diag::StrResult<T> r) {
  if (!r) return HintedString(r.error());
  return r.value();
}

// Reads an array of exactly two items as an x and y pair. A value that is no array gets the
// general cast error, and a wrong count gets a message with a hint about the order.
template <class T>
HintedResult<Axes<T>> pair_cast(Value v) {
  if (!v.is(Kind::Array)) return Cast<Axes<T>>::error(v);
  const Array& items = v.as_array();
  if (items.size() != 2) {
    return HintedString("array must contain exactly two items")
        .with_hint("the first item determines the value for the X axis and the second item the value for the Y axis");
  }
  // The first item is converted before the second, so if both are bad only the error for x is
  // reported.
  auto x = Cast<T>::from_value(items[0]);
  if (!x) return std::move(x).error();
  auto y = Cast<T>::from_value(items[1]);
  if (!y) return std::move(y).error();
  return Axes<T>{x.value(), y.value()};
}
}  // namespace

CastInfo Cast<Rel>::input() { return CastInfo::type(types::kRelative); }
bool Cast<Rel>::castable(const Value& v) {
  return v.is(Kind::Length) || v.is(Kind::Ratio) || v.is(Kind::Relative);
}
// Widens the two simpler kinds by filling the missing part with zero: 2pt becomes 0% + 2pt, and
// 50% becomes 50% + 0pt.
HintedResult<Rel> Cast<Rel>::from_value(Value v) {
  switch (v.kind()) {
    case Kind::Length: return Rel{Ratio::zero(), v.as_length()};
    case Kind::Ratio: return Rel{v.as_ratio(), Length::zero()};
    case Kind::Relative: return v.as_relative();
    default: return error(v);
  }
}

CastInfo Cast<Dir>::input() { return CastInfo::type(types::kDirection); }
bool Cast<Dir>::castable(const Value& v) { return layout::dir_of(v).has_value(); }
HintedResult<Dir> Cast<Dir>::from_value(Value v) {
  if (auto d = layout::dir_of(v)) return *d;
  return error(v);
}

CastInfo Cast<Side>::input() { return alignment_input(); }
bool Cast<Side>::castable(const Value& v) { return is_alignment(v); }
HintedResult<Side> Cast<Side>::from_value(Value v) {
  auto a = layout::alignment_of(v);
  if (!a) return error(v);
  // Only the four fixed single-axis alignments name a side. Center, start and pairs such as left +
  // top are alignments too, so castable accepts them, and they reach the error at the end.
  if (*a == Alignment::kLeft) return Side::Left;
  if (*a == Alignment::kTop) return Side::Top;
  if (*a == Alignment::kRight) return Side::Right;
  if (*a == Alignment::kBottom) return Side::Bottom;
  return HintedString("cannot convert this alignment to a side");
}

// All these types accept any alignment in castable and leave the narrowing to CONVERT. A value can
// therefore pass castable and still fail in from_value, with the converter's message as the error.
#define NARROW_ALIGNMENT_CAST(T, CONVERT)                                  \
  CastInfo Cast<T>::input() { return alignment_input(); }                  \
  bool Cast<T>::castable(const Value& v) { return is_alignment(v); }       \
  HintedResult<T> Cast<T>::from_value(Value v) {                           \
    auto a = layout::alignment_of(v);                                      \
    if (!a) return error(v);                                               \
    return from_str_result(CONVERT(*a));                                   \
  }

// No narrowing is needed here, so the result type itself stands in as the converter and wraps the
// alignment as a success.
NARROW_ALIGNMENT_CAST(Alignment, diag::StrResult<Alignment>)
NARROW_ALIGNMENT_CAST(HAlignment, layout::to_h)
NARROW_ALIGNMENT_CAST(OuterHAlignment, layout::to_outer_h)
NARROW_ALIGNMENT_CAST(VAlignment, layout::to_v)
NARROW_ALIGNMENT_CAST(OuterVAlignment, layout::to_outer_v)
NARROW_ALIGNMENT_CAST(layout::PageNumberAlign, layout::to_specific_page)
NARROW_ALIGNMENT_CAST(layout::EquationNumberAlign, layout::to_specific_equation)
#undef NARROW_ALIGNMENT_CAST

#define PAIR_CAST(T)                                                                  \
  CastInfo Cast<Axes<T>>::input() { return CastInfo::type(types::kArray); }           \
  bool Cast<Axes<T>>::castable(const Value& v) { return v.is(Kind::Array); }          \
  HintedResult<Axes<T>> Cast<Axes<T>>::from_value(Value v) { return pair_cast<T>(std::move(v)); }

PAIR_CAST(Rel)
PAIR_CAST(Ratio)
PAIR_CAST(Length)
#undef PAIR_CAST

using OptRel = std::optional<Rel>;

namespace {
// One relative length on every side or corner.
template <class C>
HintedResult<C> splat_rel(Value v) {
  // The error comes from the cast of the whole type C, so it names everything C accepts,
  // dictionaries included, and not only relative lengths.
  if (!Cast<Rel>::castable(v)) return Cast<C>::error(v);
  auto r = Cast<Rel>::from_value(std::move(v));
  if (!r) return std::move(r).error();
  return C::splat(r.value());
}
}  // namespace

CastInfo Cast<Sides<OptRel>>::input() { return Cast<Rel>::input() + CastInfo::type(types::kDict); }
// A dictionary passes on its kind alone; its keys and values are checked only in from_value.
bool Cast<Sides<OptRel>>::castable(const Value& v) { return v.is(Kind::Dict) || Cast<Rel>::castable(v); }
HintedResult<Sides<OptRel>> Cast<Sides<OptRel>>::from_value(Value v) {
  return layout::sides_from_value<Rel>(std::move(v), input());
}

CastInfo Cast<Corners<OptRel>>::input() { return Cast<Rel>::input() + CastInfo::type(types::kDict); }
bool Cast<Corners<OptRel>>::castable(const Value& v) { return v.is(Kind::Dict) || Cast<Rel>::castable(v); }
HintedResult<Corners<OptRel>> Cast<Corners<OptRel>>::from_value(Value v) {
  if (v.is(Kind::Dict)) {
    // Works on a local dictionary, because take removes the keys it reads and what is left over is
    // checked at the end.
    Dict d = v.as_dict();
    // An empty dictionary is valid and leaves all four corners unset.
    if (d.empty()) return Corners<OptRel>{};
    if (layout::detail::has_any(d, layout::detail::corner_keys())) {
      // rest, left, top, right, bottom, then the four corners.
      constexpr const char* kOrder[] = {"rest",     "left",      "top",          "right",      "bottom",
                                        "top-left", "top-right", "bottom-right", "bottom-left"};
      // The index follows kOrder: 0 is rest, 1 to 4 are the sides and 5 to 8 the corners. The
      // fixed indexes below depend on that order.
      std::optional<Rel> t[9];
      for (size_t i = 0; i < 9; ++i) {
        auto r = layout::detail::take<Rel>(d, kOrder[i]);
        if (!r) return std::move(r).error();
        t[i] = r.value();
      }
      // A side that was not given falls back to rest, and it stays empty if rest is missing as
      // well.
      auto side = [&](size_t i) { return t[i] ? t[i] : t[0]; };
      OptRel left = side(1), top = side(2), right = side(3), bottom = side(4);
      // The corner's own key wins, then the top or bottom side, then the left or right one. With
      // top at 4pt and left at 2pt, top-left and top-right are 4pt, bottom-left is 2pt and
      // bottom-right stays unset.
      auto corner = [](const OptRel& own, const OptRel& vertical, const OptRel& horizontal) {
        return own ? own : vertical ? vertical : horizontal;
      };
      Corners<OptRel> out{corner(t[5], top, left), corner(t[6], top, right), corner(t[7], bottom, right),
                          corner(t[8], bottom, left)};
      // Anything still in the dictionary was not a known key, so the whole cast fails and the
      // error lists the accepted ones.
      if (!d.empty()) return layout::detail::unexpected_keys(d, &layout::detail::corner_keys());
      return out;
    }
    // No corner key was found at all, so the keys are reported without a list of accepted ones.
    return layout::detail::unexpected_keys(d, nullptr);
  }
  return splat_rel<Corners<OptRel>>(std::move(v));
}

}  // namespace lanyx_library::foundations
