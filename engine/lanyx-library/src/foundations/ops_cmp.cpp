// Logic, equality, ordering and membership.
#include <cmath>

#include "lanyx_library/foundations/func.hpp"
#include "lanyx_library/foundations/args.hpp"
#include "lanyx_library/foundations/module.hpp"
#include "lanyx_library/foundations/ops.hpp"
#include "lanyx_library/foundations/regex.hpp"
#include "lanyx_library/foundations/repr.hpp"
#include "lanyx_library/foundations/ty.hpp"
#include "lanyx_library/foundations/style.hpp"

namespace lanyx_library::foundations {

// C++ code comparing two values with `==` gets the same answer as the `eq` operator below,
// including the cross-type matches such as the integer 1 with the float 1.0.
bool operator==(const Value& a, const Value& b) { return ops::equal(a, b); }

namespace ops {
namespace {

std::string ln(const Value& v) { return std::string(v.ty().long_name()); }

// Components missing from the shorter version count as zero, so 1.2 equals 1.2.0, while 1.2 and
// 1.2.1 differ at index 2, where 0 meets 1. The ordering in `compare_flat` pads the same way,
// which keeps the two in agreement.
bool version_eq(const Version& a, const Version& b) {
  size_t n = std::max(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    uint32_t x = i < a.size() ? a[i] : 0, y = i < b.size() ? b[i] : 0;
    if (x != y) return false;
  }
  return true;
}

bool func_eq(const Func& a, const Func& b) {
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case Func::Kind::Native: return a.native_data() == b.native_data();
    case Func::Kind::Element: return a.element_info() == b.element_info();
    // The remaining kinds carry an object. The same object is equal at once, and two distinct ones
    // are compared by content.
    default: return a.object() == b.object() || a.object()->equals(*b.object());
  }
}

// Pairs still to compare; leaves answer at once, collections push their items.
using Pairs = std::vector<std::pair<const Value*, const Value*>>;

// Returns false as soon as the pair is known to differ. A true result settles a leaf, but for an
// array or dict it only means that nothing differs so far, and the pairs pushed onto `work` must
// still be checked. `equal` is the loop that drains them.
bool leaf_or_push(const Value& a, const Value& b, Pairs& work) {
  Kind ka = a.kind(), kb = b.kind();
  switch (ka) {
    case Kind::None: return kb == Kind::None;
    case Kind::Auto: return kb == Kind::Auto;
    case Kind::Bool: return kb == Kind::Bool && a.as_bool() == b.as_bool();
    // A number may equal one of another type: an integer is widened to double for a float and
    // converted to a decimal for a decimal. Float and decimal have no common case, so that pair is
    // unequal in either order. New cross-type rules need an entry under both kinds, because the
    // switch looks at the left operand first.
    case Kind::Int:
      if (kb == Kind::Int) return a.as_int() == b.as_int();
      if (kb == Kind::Float) return double(a.as_int()) == b.as_float();
      if (kb == Kind::Decimal) return Decimal::from_i64(a.as_int()) == b.as_decimal();
      return false;
    case Kind::Float:
      if (kb == Kind::Float) return a.as_float() == b.as_float();
      if (kb == Kind::Int) return a.as_float() == double(b.as_int());
      return false;
    case Kind::Length:
      if (kb == Kind::Length) return a.as_length() == b.as_length();
      // A relative value equals a plain length only when its ratio part is zero: 0% + 2pt equals
      // 2pt, but 10% + 2pt does not. The ratio case below mirrors this by requiring a zero length
      // part.
      if (kb == Kind::Relative) return b.as_relative().rel.v.get() == 0.0 && b.as_relative().abs == a.as_length();
      return false;
    case Kind::Angle: return kb == Kind::Angle && a.as_angle() == b.as_angle();
    case Kind::Ratio:
      if (kb == Kind::Ratio) return a.as_ratio() == b.as_ratio();
      if (kb == Kind::Relative) return b.as_relative().abs.is_zero() && b.as_relative().rel == a.as_ratio();
      return false;
    case Kind::Fraction: return kb == Kind::Fraction && a.as_fraction() == b.as_fraction();
    case Kind::Relative:
      if (kb == Kind::Relative) return a.as_relative() == b.as_relative();
      // Swapping the operands reuses the length and ratio cases above. The recursion ends after
      // one step, since those cases answer a relative right-hand side directly.
      if (kb == Kind::Length || kb == Kind::Ratio) return leaf_or_push(b, a, work);
      return false;
    case Kind::Color: return kb == Kind::Color && a.as_color() == b.as_color();
    case Kind::Gradient:
      return kb == Kind::Gradient && a.as_gradient().kind == b.as_gradient().kind &&
             (ptr_eq(a.as_gradient().data, b.as_gradient().data) || a.as_gradient().data->equals(*b.as_gradient().data));
    case Kind::Tiling:
      return kb == Kind::Tiling &&
             (ptr_eq(a.as_tiling().data, b.as_tiling().data) || a.as_tiling().data->equals(*b.as_tiling().data));
    case Kind::Symbol: return kb == Kind::Symbol && a.as_symbol() == b.as_symbol();
    case Kind::Version: return kb == Kind::Version && version_eq(a.as_version(), b.as_version());
    case Kind::Str: return kb == Kind::Str && a.as_str() == b.as_str();
    case Kind::Bytes: {
      if (kb != Kind::Bytes) return false;
      return bytes::equal(a.as_bytes(), b.as_bytes());
    }
    case Kind::Label: return kb == Kind::Label && a.as_label() == b.as_label();
    case Kind::Datetime: return kb == Kind::Datetime && a.as_datetime() == b.as_datetime();
    case Kind::Decimal:
      if (kb == Kind::Decimal) return a.as_decimal() == b.as_decimal();
      if (kb == Kind::Int) return a.as_decimal() == Decimal::from_i64(b.as_int());
      return false;
    case Kind::Duration: return kb == Kind::Duration && a.as_duration() == b.as_duration();
    case Kind::Content: return kb == Kind::Content && a.as_content() == b.as_content();
    case Kind::Styles: return kb == Kind::Styles && styles::equal(a.as_styles(), b.as_styles());
    case Kind::Array: {
      if (kb != Kind::Array) return false;
      const Array& x = a.as_array();
      const Array& y = b.as_array();
      if (x.size() != y.size()) return false;
      // Arrays that share storage are equal without a visit to their items.
      if (ptr_eq(x, y)) return true;
      // The list is popped from the back, so pushing in reverse makes the first items the first to
      // be compared. The pointers refer into the operands' own storage, which has to stay alive
      // and unchanged until `equal` returns.
      for (size_t i = x.size(); i-- > 0;) work.emplace_back(&x[i], &y[i]);
      return true;
    }
    case Kind::Dict: {
      if (kb != Kind::Dict) return false;
      const Dict& x = a.as_dict();
      const Dict& y = b.as_dict();
      if (x.size() != y.size()) return false;
      // The sizes already match and keys are unique, so finding each key of `x` in `y` proves that
      // the key sets are the same. Insertion order therefore plays no part.
      for (const auto& e : x) {
        const Value* other = y.get(e.key.view());
        if (!other) return false;
        work.emplace_back(&e.value, other);
      }
      return true;
    }
    case Kind::Func: return kb == Kind::Func && func_eq(a.as_func(), b.as_func());
    case Kind::Args: {
      if (kb != Kind::Args) return false;
      // Positional arguments must match in order, while named ones are gathered into dicts and
      // matched by key. So (1, a: 2) equals (a: 2, 1), but (1, 2) does not equal (2, 1).
      std::vector<const Value*> pa, pb;
      Dict na, nb;
      for (const Arg& i : a.as_args().items) {
        if (i.name) na.insert(*i.name, i.value); else pa.push_back(&i.value);
      }
      for (const Arg& i : b.as_args().items) {
        if (i.name) nb.insert(*i.name, i.value); else pb.push_back(&i.value);
      }
      if (pa.size() != pb.size()) return false;
      for (size_t i = 0; i < pa.size(); ++i) {
        if (!equal(*pa[i], *pb[i])) return false;
      }
      // The dicts are locals, so pointers to them must not go onto `work`, which outlives this
      // call. A nested `equal` finishes the comparison while they still exist.
      return equal(Value::dict(na), Value::dict(nb));
    }
    case Kind::Type: return kb == Kind::Type && a.as_type() == b.as_type();
    case Kind::Module:
      return kb == Kind::Module && a.as_module() == b.as_module();
    // The object itself decides, so a type stored this way must cope with a right-hand side of a
    // different type, as `PathObject::dyn_eq` does by checking identity first.
    case Kind::Dyn: return kb == Kind::Dyn && a.as_dyn()->dyn_eq(*b.as_dyn());
  }
  // Each case above returns, so only a kind without a case gets here.
  return false;
}

using Ord = std::strong_ordering;

// All three tests are false when either side is NaN, and that pair becomes an error instead of an
// arbitrary order. Floats from user values go through here and not through `plain`.
StrResult<Ord> num_cmp(double a, double b) {
  if (a < b) return Ord::less;
  if (a > b) return Ord::greater;
  if (a == b) return Ord::equal;
  return std::string("cannot compare " + format_float(a, std::nullopt, true, "") + " with " +
                     format_float(b, std::nullopt, true, ""));
}

// Whatever is neither less nor greater is reported as equal, so this suits only values that always
// have an order among themselves.
template <class T>
Ord plain(T a, T b) {
  return a < b ? Ord::less : a > b ? Ord::greater : Ord::equal;
}

StrResult<Ord> cmp_lengths(const Length& a, const Length& b) {
  // An empty result means the two lengths have no definite order, and the error then shows both
  // values instead of their types.
  if (auto o = layout::partial_cmp(a, b)) return *o;
  return std::string("cannot compare " + Value::length(a).repr().to_string() + " with " +
                     Value::length(b).repr().to_string());
}

StrResult<Ord> cmp_rels(const Rel& a, const Rel& b) {
  if (auto o = layout::partial_cmp(a, b)) return *o;
  return std::string("cannot compare " + Value::relative(a).repr().to_string() + " with " +
                     Value::relative(b).repr().to_string());
}

}  // namespace

// Works through a list of pending pairs instead of recursing into arrays and dicts, and stops at
// the first difference. An empty list means that no pair differed.
bool equal(const Value& a, const Value& b) {
  Pairs work;
  if (!leaf_or_push(a, b, work)) return false;
  while (!work.empty()) {
    auto [x, y] = work.back();
    work.pop_back();
    if (!leaf_or_push(*x, *y, work)) return false;
  }
  return true;
}

namespace {
// Every pair but two arrays, which `compare` walks itself.
StrResult<Ord> compare_flat(const Value& a, const Value& b) {
  Kind ka = a.kind(), kb = b.kind();
  // Reached by each `break` in the switch, so a kind without an ordering fails even against
  // itself: `none` equals `none`, yet comparing the two with `<` is an error.
  auto fail = [&] { return std::string("cannot compare " + ln(a) + " and " + ln(b)); };
  switch (ka) {
    case Kind::Bool:
      if (kb == Kind::Bool) return plain(int(a.as_bool()), int(b.as_bool()));
      break;
    case Kind::Int:
      if (kb == Kind::Int) return plain(a.as_int(), b.as_int());
      if (kb == Kind::Float) return num_cmp(double(a.as_int()), b.as_float());
      if (kb == Kind::Decimal) return Decimal::from_i64(a.as_int()).cmp(b.as_decimal());
      break;
    case Kind::Float:
      if (kb == Kind::Int) return num_cmp(a.as_float(), double(b.as_int()));
      if (kb == Kind::Float) return num_cmp(a.as_float(), b.as_float());
      break;
    case Kind::Length:
      if (kb == Kind::Length) return cmp_lengths(a.as_length(), b.as_length());
      // Mixed comparisons follow the same condition as equality: the part that the other side
      // lacks must be zero. Otherwise the pair falls through to the type error.
      if (kb == Kind::Relative && b.as_relative().rel.v.get() == 0.0) return cmp_lengths(a.as_length(), b.as_relative().abs);
      break;
    case Kind::Angle:
      if (kb == Kind::Angle) return plain(a.as_angle().rad.get(), b.as_angle().rad.get());
      break;
    case Kind::Ratio:
      if (kb == Kind::Ratio) return plain(a.as_ratio().v.get(), b.as_ratio().v.get());
      if (kb == Kind::Relative && b.as_relative().abs.is_zero()) return plain(a.as_ratio().v.get(), b.as_relative().rel.v.get());
      break;
    case Kind::Relative:
      if (kb == Kind::Length && a.as_relative().rel.v.get() == 0.0) return cmp_lengths(a.as_relative().abs, b.as_length());
      if (kb == Kind::Ratio && a.as_relative().abs.is_zero()) return plain(a.as_relative().rel.v.get(), b.as_ratio().v.get());
      if (kb == Kind::Relative) return cmp_rels(a.as_relative(), b.as_relative());
      break;
    case Kind::Fraction:
      if (kb == Kind::Fraction) return plain(a.as_fraction().v.get(), b.as_fraction().v.get());
      break;
    case Kind::Str:
      // Compares byte by byte without regard to language: "Z" sorts before "a", and a prefix
      // before the longer string.
      if (kb == Kind::Str) return a.as_str().view() <=> b.as_str().view();
      break;
    case Kind::Version:
      if (kb == Kind::Version) {
        const Version &x = a.as_version(), &y = b.as_version();
        // The first differing component decides, as a number and not as text: for 1.10 and 1.9 the
        // second components are 10 and 9, so 1.10 is greater.
        for (size_t i = 0; i < std::max(x.size(), y.size()); ++i) {
          uint32_t p = i < x.size() ? x[i] : 0, q = i < y.size() ? y[i] : 0;
          if (p != q) return plain(p, q);
        }
        return Ord::equal;
      }
      break;
    case Kind::Datetime:
      if (kb == Kind::Datetime) {
        std::string error;
        auto ord = datetime::compare(a.as_datetime(), b.as_datetime(), &error);
        if (!ord) return error;
        return *ord;
      }
      break;
    case Kind::Decimal:
      if (kb == Kind::Int) return a.as_decimal().cmp(Decimal::from_i64(b.as_int()));
      if (kb == Kind::Decimal) return a.as_decimal().cmp(b.as_decimal());
      break;
    case Kind::Duration:
      if (kb == Kind::Duration) {
        const Duration &x = a.as_duration(), &y = b.as_duration();
        // Whole seconds decide first, and nanoseconds matter only when those tie.
        if (x.seconds != y.seconds) return plain(x.seconds, y.seconds);
        return plain(x.nanos, y.nanos);
      }
      break;
    default:
      break;
  }
  return fail();
}
}  // namespace

// Arrays compare item by item, then by length; nested arrays are walked with
// an explicit stack, so nesting of any depth is safe.
StrResult<Ord> compare(const Value& a, const Value& b) {
  // An array against anything else also goes this way and ends in the type error, since
  // `compare_flat` has no array case.
  if (!a.is(Kind::Array) || !b.is(Kind::Array)) return compare_flat(a, b);
  // One pair of arrays being walked. `next` is the index of the item pair to visit next, so a
  // parent level resumes where it left off once a nested pair is popped.
  struct Level {
    const Array* x;
    const Array* y;
    size_t next;
  };
  std::vector<Level> stack{{&a.as_array(), &b.as_array(), 0}};
  while (!stack.empty()) {
    Level& top = stack.back();
    // The common items all tied, so the shorter array is less: (1, 2) comes before (1, 2, 0). With
    // equal lengths the walk returns to the enclosing pair.
    if (top.next == std::min(top.x->size(), top.y->size())) {
      Ord by_length = plain(top.x->size(), top.y->size());
      stack.pop_back();
      if (by_length != Ord::equal) return by_length;
      continue;
    }
    const Value& p = (*top.x)[top.next];
    const Value& q = (*top.y)[top.next];
    // Must happen before the push below, which may reallocate the stack and leave `top` dangling.
    // `p` and `q` stay valid, as they refer to the arrays and not to the stack.
    top.next++;
    if (p.is(Kind::Array) && q.is(Kind::Array)) {
      stack.push_back({&p.as_array(), &q.as_array(), 0});
      continue;
    }
    // The first unequal or incomparable pair ends the walk, and later items are not looked at. So
    // (1, "a") against (2, 3) is less, although "a" and 3 have no order.
    auto c = compare_flat(p, q);
    if (!c) return c;
    if (*c != Ord::equal) return *c;
  }
  return Ord::equal;
}

// An empty result means that the two types do not support membership, which is different from
// false. The callers turn it into an error.
std::optional<bool> contains(const Value& elem, const Value& container) {
  switch (container.kind()) {
    case Kind::Str:
      // An empty string is found in every string, because `find` returns 0 for it.
      if (elem.is(Kind::Str)) return container.as_str().view().find(elem.as_str().view()) != std::string_view::npos;
      // A regular expression is in a string where it matches anywhere.
      if (Regex::castable(elem)) return Regex::from_value(elem)->is_match(container.as_str());
      return std::nullopt;
    case Kind::Dict:
      if (elem.is(Kind::Str)) return container.as_dict().contains(elem.as_str().view());
      return std::nullopt;
    case Kind::Module:
      if (elem.is(Kind::Str)) return container.as_module().scope().get(elem.as_str().view()) != nullptr;
      return std::nullopt;
    case Kind::Array:
      // Uses language equality, so 1.0 is in an array holding 1. An array accepts an element of
      // any type, and an empty one answers false.
      for (const Value& item : container.as_array()) {
        if (equal(item, elem)) return true;
      }
      return false;
    default:
      return std::nullopt;
  }
}

namespace {
// `pick` turns the ordering into a yes or no. A failed comparison becomes the error before `pick`
// is called, so `<=` can be written as "not greater" without letting NaN through as true.
HintedResult<Value> ordered(const Value& l, const Value& r, bool (*pick)(Ord)) {
  auto c = compare(l, r);
  if (!c) return HintedString(c.error());
  return Value::boolean(pick(*c));
}
}  // namespace

HintedResult<Value> eq(Value l, Value r) { return Value::boolean(equal(l, r)); }
HintedResult<Value> neq(Value l, Value r) { return Value::boolean(!equal(l, r)); }
HintedResult<Value> lt(Value l, Value r) { return ordered(l, r, [](Ord o) { return o == Ord::less; }); }
HintedResult<Value> leq(Value l, Value r) { return ordered(l, r, [](Ord o) { return o != Ord::greater; }); }
HintedResult<Value> gt(Value l, Value r) { return ordered(l, r, [](Ord o) { return o == Ord::greater; }); }
HintedResult<Value> geq(Value l, Value r) { return ordered(l, r, [](Ord o) { return o != Ord::less; }); }

HintedResult<Value> in_(Value elem, Value container) {
  auto c = contains(elem, container);
  if (!c) return HintedString("cannot apply 'in' to " + ln(elem) + " and " + ln(container));
  return Value::boolean(*c);
}
HintedResult<Value> not_in(Value elem, Value container) {
  auto c = contains(elem, container);
  if (!c) return HintedString("cannot apply 'not in' to " + ln(elem) + " and " + ln(container));
  // Only a definite answer is negated; an unsupported pair has already returned its error.
  return Value::boolean(!*c);
}

HintedResult<Value> not_(Value v) {
  if (!v.is(Kind::Bool)) return HintedString("cannot apply 'not' to " + ln(v));
  return Value::boolean(!v.as_bool());
}
HintedResult<Value> and_(Value l, Value r) {
  // Both operands are already values here and both are checked, so `false and 1` is an error even
  // though the left side alone would settle the result.
  if (!l.is(Kind::Bool) || !r.is(Kind::Bool)) return HintedString("cannot apply 'and' to " + ln(l) + " and " + ln(r));
  return Value::boolean(l.as_bool() && r.as_bool());
}
HintedResult<Value> or_(Value l, Value r) {
  if (!l.is(Kind::Bool) || !r.is(Kind::Bool)) return HintedString("cannot apply 'or' to " + ln(l) + " and " + ln(r));
  return Value::boolean(l.as_bool() || r.as_bool());
}

}  // namespace ops
}  // namespace lanyx_library::foundations
