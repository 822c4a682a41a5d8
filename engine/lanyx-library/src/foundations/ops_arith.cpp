// Unary and binary arithmetic, joining, and the length divisions.
#include <cmath>
#include <cstring>
#include <span>
#include <string_view>
#include <unordered_set>

#include "lanyx_library/foundations/cast.hpp"
#include "lanyx_library/foundations/args.hpp"
#include "lanyx_library/foundations/ops.hpp"
#include "lanyx_library/foundations/repr.hpp"
#include "lanyx_library/foundations/str.hpp"
#include "lanyx_library/foundations/element.hpp"
#include "lanyx_library/foundations/leaf_elems.hpp"
#include "lanyx_library/foundations/ty.hpp"
#include "lanyx_library/layout/values.hpp"
#include "lanyx_library/visualize/stroke.hpp"

namespace lanyx_library::foundations {

// A length and a paint in either order make a stroke of these two parts.
Value make_stroke(Value paint, Length thickness) {
  visualize::Stroke<Length> s;
  // The cast result is dereferenced untested, so paint must be a color, gradient or tiling. The
  // callers in add ensure this through is_paint or their case labels.
  s.paint = Smart<visualize::Paint>::custom(*Cast<visualize::Paint>::from_value(std::move(paint)));
  s.thickness = Smart<Length>::custom(thickness);
  return visualize::into_value(s);
}

namespace ops {
namespace {

std::string ln(const Value& v) { return std::string(v.ty().long_name()); }

HintedString too_large() { return HintedString("value is too large"); }

Length neg_len(const Length& l) { return -l; }
Length add_len(const Length& a, const Length& b) { return a + b; }
Length scale_len(const Length& l, double f) { return l * f; }
Rel neg_rel(const Rel& r) { return -r; }

bool is_paint(const Value& v) { return v.is(Kind::Color) || v.is(Kind::Gradient) || v.is(Kind::Tiling); }

// A relative length has both parts scaled, so 50% + 10pt times 2 becomes 100% + 20pt. Kinds
// outside the list come back unchanged, which is why callers test is_scalable or sit under a
// matching case label.
Value scaled(const Value& v, double f) {
  switch (v.kind()) {
    case Kind::Length: return Value::length(scale_len(v.as_length(), f));
    case Kind::Angle: return Value::angle({v.as_angle().rad * Scalar(f)});
    case Kind::Ratio: return Value::ratio({v.as_ratio().v * Scalar(f)});
    case Kind::Relative: return Value::relative({{v.as_relative().rel.v * Scalar(f)}, scale_len(v.as_relative().abs, f)});
    case Kind::Fraction: return Value::fraction({v.as_fraction().v * Scalar(f)});
    default: return v;
  }
}

// Keep this list in step with the cases in scaled: a kind named only here would pass through a
// multiplication unchanged.
bool is_scalable(const Value& v) {
  return v.is(Kind::Length) || v.is(Kind::Angle) || v.is(Kind::Ratio) || v.is(Kind::Relative) || v.is(Kind::Fraction);
}

// ---- Durations and dates.

constexpr int64_t kNanos = 1000000000;

// Splits seconds into whole seconds and nanoseconds of the same sign: 1.5 gives 1 and 500000000,
// -1.5 gives -1 and -500000000. Empty means the value was not finite or was too large.
std::optional<Duration> duration_from_secs(double s) {
  // This must precede the integer conversion, which is undefined out of range. The limit lies
  // below 2^63, about 9.223e18, and so leaves room for the carry further down.
  if (!std::isfinite(s) || std::fabs(s) >= 9.2e18) return std::nullopt;
  double whole = std::trunc(s);
  int64_t secs = int64_t(whole);
  int64_t ns = int64_t(std::llround((s - whole) * 1e9));
  // Rounding can lift the fraction to a full second: 0.9999999999 s rounds to 1000000000 ns, which
  // is carried to give 1 s and 0 ns.
  if (ns >= kNanos) { secs += 1; ns -= kNanos; }
  if (ns <= -kNanos) { secs -= 1; ns += kNanos; }
  return Duration{secs, int32_t(ns)};
}
// A double has about 16 significant digits, so for long durations the last nanosecond digits are
// lost.
double duration_secs(const Duration& d) { return double(d.seconds) + double(d.nanos) / 1e9; }

std::optional<Duration> dur_add(const Duration& a, const Duration& b) { return duration::add(a, b); }
std::optional<Duration> dur_neg(const Duration& a) { return duration::neg(a); }

HintedResult<Value> dt_sub(const Datetime& a, const Datetime& b) {
  std::string error;
  auto d = datetime::difference(a, b, &error);
  if (!d) return HintedString(error);
  return Value::duration(*d);
}

HintedResult<Value> shifted(const Datetime& dt, const Duration& d) {
  auto r = datetime::shift(dt, d);
  if (!r) return HintedString("the resulting datetime is out of range");
  return Value::datetime(*r);
}

// An empty result from a checked decimal operation is reported as too large. For division this
// fits because div has already turned away zero divisors.
HintedResult<Value> dec_result(std::optional<Decimal> d) {
  if (!d) return too_large();
  return Value::decimal(*d);
}

// ---- Repetition.

HintedResult<Value> repeat(Value what, int64_t count_value) {
  // A count that the unsigned cast refuses returns that cast's own error, before any size is
  // worked out.
  auto count = Cast<uint64_t>::from_value(Value::integer(count_value));
  if (!count) return diag::fail(std::move(count).error());
  uint64_t n = *count;
  switch (what.kind()) {
    case Kind::Str: {
      const Str& s = what.as_str();
      uint64_t total;
      // The product is tested for overflow before it is compared with the limit, since a wrapped
      // product could look small. Both tests come before the allocation.
      if (__builtin_mul_overflow(uint64_t(s.size()), n, &total) || total > kMaxRepeatBytes) {
        return HintedString("cannot repeat this string " + std::to_string(n) + " times");
      }
      // The second argument is the final length in bytes, not the count: 3 bytes repeated 4 times
      // passes 12.
      return Value::str(Str(str::repeated(s.view(), size_t(total))));
    }
    case Kind::Array: {
      const Array& a = what.as_array();
      uint64_t total;
      if (__builtin_mul_overflow(uint64_t(a.size()), n, &total) || total > kMaxRepeatItems) {
        return HintedString("cannot repeat this array " + std::to_string(n) + " times");
      }
      Array out;
      out.reserve(size_t(total));
      for (uint64_t i = 0; i < n; ++i) {
        for (const Value& v : a) out.push_back(v);
      }
      return Value::array(std::move(out));
    }
    // The callers in mul pass only strings, arrays and content, so this branch may treat the value
    // as content. Here the limit applies to the count itself.
    default: {
      if (n > kMaxRepeatItems) return HintedString("cannot repeat this content " + std::to_string(n) + " times");
      return Value::content(content::repeat(what.as_content(), size_t(n)));
    }
  }
}

// Used by div to refuse a divisor. A relative length is zero only when both its parts are, so 0% +
// 5pt may still divide. Negative zero counts as zero, NaN does not, and kinds without a case are
// reported as nonzero.
bool is_zero(const Value& v) {
  switch (v.kind()) {
    case Kind::Int: return v.as_int() == 0;
    case Kind::Float: return v.as_float() == 0.0;
    case Kind::Length: return v.as_length().is_zero();
    case Kind::Angle: return v.as_angle().rad.get() == 0.0;
    case Kind::Ratio: return v.as_ratio().v.get() == 0.0;
    case Kind::Fraction: return v.as_fraction().v.get() == 0.0;
    case Kind::Relative: return v.as_relative().rel.v.get() == 0.0 && v.as_relative().abs.is_zero();
    case Kind::Decimal: return v.as_decimal().is_zero();
    case Kind::Duration: return v.as_duration().seconds == 0 && v.as_duration().nanos == 0;
    default: return false;
  }
}

// Call this only after is_num, because whatever is not an integer is read as a float. Integers
// beyond 2^53 may be rounded.
double num(const Value& v) { return v.is(Kind::Int) ? double(v.as_int()) : v.as_float(); }
bool is_num(const Value& v) { return v.is(Kind::Int) || v.is(Kind::Float); }

// Takes the operand apart, so that a content or string value held alone can
// grow in place rather than being copied on every `+`.
Content as_content_piece(Value& v) {
  // Expects a kind accepted by is_texty. Content is moved out, so the operand must not be read
  // afterwards.
  switch (v.kind()) {
    case Kind::Symbol: return leaf::symbol(v.as_symbol().get());
    case Kind::Str: return leaf::text(v.as_str());
    default: return std::move(v.as_content_mut());
  }
}
bool is_texty(Kind k) { return k == Kind::Symbol || k == Kind::Str || k == Kind::Content; }
// Valid for symbols and strings only; content has to be sorted out first, as join_texty does.
Str text_of(const Value& v) { return v.is(Kind::Symbol) ? v.as_symbol().get() : v.as_str(); }

// The texty joins shared by `add` and `join`.
std::optional<Value> join_texty(Value& l, Value& r) {
  Kind a = l.kind(), b = r.kind();
  // Returning here leaves both operands untouched, so add can still name them in its error and
  // join can try its other cases.
  if (!is_texty(a) || !is_texty(b)) return std::nullopt;
  // Without content on either side the result is a string, even for two symbols. With content on
  // one side, the other becomes a text or symbol element.
  if (a != Kind::Content && b != Kind::Content) {
    // A string on the left gives up its storage and is appended to, while a symbol supplies a
    // fresh Str.
    Str s = a == Kind::Str ? std::move(l.as_str_mut()) : text_of(l);
    s.append(text_of(r).view());
    return Value::str(std::move(s));
  }
  return Value::content(content::add(as_content_piece(l), as_content_piece(r)));
}

}  // namespace

HintedResult<Value> pos(Value v) {
  switch (v.kind()) {
    case Kind::Int: case Kind::Float: case Kind::Length: case Kind::Angle: case Kind::Ratio:
    case Kind::Relative: case Kind::Fraction: case Kind::Decimal:
      return v;
    case Kind::Symbol: case Kind::Str: case Kind::Bytes: case Kind::Datetime: case Kind::Content:
    case Kind::Array: case Kind::Dict:
      return HintedString("cannot apply unary '+' to " + ln(v));
    case Kind::Dyn:
      // Among Dyn values, alignments get the wording with "unary"; others fall through to the
      // general message.
      if (v.ty() == Type(&types::kAlignment)) return HintedString("cannot apply unary '+' to " + ln(v));
      [[fallthrough]];
    default:
      return HintedString("cannot apply '+' to " + ln(v));
  }
}

HintedResult<Value> neg(Value v) {
  switch (v.kind()) {
    case Kind::Int:
      // INT64_MIN has no positive counterpart, so negating it would overflow.
      if (v.as_int() == INT64_MIN) return too_large();
      return Value::integer(-v.as_int());
    case Kind::Float: return Value::float_(-v.as_float());
    case Kind::Length: return Value::length(neg_len(v.as_length()));
    case Kind::Angle: return Value::angle({-v.as_angle().rad});
    case Kind::Ratio: return Value::ratio({-v.as_ratio().v});
    case Kind::Fraction: return Value::fraction({-v.as_fraction().v});
    case Kind::Relative: return Value::relative(neg_rel(v.as_relative()));
    case Kind::Decimal: return Value::decimal(v.as_decimal().neg());
    // Negation can fail, which is why durations carry their own error text here.
    case Kind::Duration: {
      auto d = dur_neg(v.as_duration());
      if (!d) return HintedString("the duration is too large to negate");
      return Value::duration(*d);
    }
    case Kind::Datetime: return HintedString("cannot apply unary '-' to " + ln(v));
    default: return HintedString("cannot apply '-' to " + ln(v));
  }
}

HintedResult<Value> add(Value l, Value r) {
  // None is neutral on both sides: the other operand comes back unchanged, whatever its kind. This
  // makes None plus None give None.
  if (r.is_none()) return l;
  if (l.is_none()) return r;
  // The lambda captures l and r by reference and reads their types when called. Any case that
  // moves an operand must therefore return, and not break through to the mismatch at the end.
  auto mismatch = [&] { return HintedString("cannot add " + ln(l) + " and " + ln(r)); };
  Kind a = l.kind(), b = r.kind();
  switch (a) {
    case Kind::Int:
      if (b == Kind::Int) {
        int64_t s;
        if (__builtin_add_overflow(l.as_int(), r.as_int(), &s)) return too_large();
        return Value::integer(s);
      }
      // Mixing an integer with a float gives a float, and mixing it with a decimal gives a
      // decimal. A float with a decimal has no case in either order and ends as a mismatch.
      if (b == Kind::Float) return Value::float_(double(l.as_int()) + r.as_float());
      if (b == Kind::Decimal) return dec_result(Decimal::from_i64(l.as_int()).checked_add(r.as_decimal()));
      break;
    case Kind::Float:
      if (b == Kind::Int) return Value::float_(l.as_float() + double(r.as_int()));
      if (b == Kind::Float) return Value::float_(l.as_float() + r.as_float());
      break;
    case Kind::Length:
      if (b == Kind::Length) return Value::length(add_len(l.as_length(), r.as_length()));
      // The ratio is the first part of a relative length and the length the second, whichever side
      // each came from: 10pt + 20% and 20% + 10pt build the same value.
      if (b == Kind::Ratio) return Value::relative({r.as_ratio(), l.as_length()});
      if (b == Kind::Relative) return Value::relative({r.as_relative().rel, add_len(l.as_length(), r.as_relative().abs)});
      // The mirrored order, paint first, is handled under the paint cases below, and both reach
      // make_stroke with the paint as first argument.
      if (is_paint(r)) return make_stroke(std::move(r), l.as_length());
      break;
    case Kind::Angle:
      if (b == Kind::Angle) return Value::angle({l.as_angle().rad + r.as_angle().rad});
      break;
    case Kind::Ratio:
      if (b == Kind::Length) return Value::relative({l.as_ratio(), r.as_length()});
      if (b == Kind::Ratio) return Value::ratio({l.as_ratio().v + r.as_ratio().v});
      if (b == Kind::Relative) return Value::relative({{l.as_ratio().v + r.as_relative().rel.v}, r.as_relative().abs});
      break;
    case Kind::Relative: {
      const Rel& x = l.as_relative();
      if (b == Kind::Length) return Value::relative({x.rel, add_len(x.abs, r.as_length())});
      if (b == Kind::Ratio) return Value::relative({{x.rel.v + r.as_ratio().v}, x.abs});
      if (b == Kind::Relative) return Value::relative({{x.rel.v + r.as_relative().rel.v}, add_len(x.abs, r.as_relative().abs)});
      break;
    }
    case Kind::Fraction:
      if (b == Kind::Fraction) return Value::fraction({l.as_fraction().v + r.as_fraction().v});
      break;
    case Kind::Color: case Kind::Gradient: case Kind::Tiling:
      if (b == Kind::Length) return make_stroke(std::move(l), r.as_length());
      break;
    case Kind::Symbol: case Kind::Str: case Kind::Content:
      // An empty result means the right side is not texty; the operands are then still intact for
      // the mismatch message.
      if (auto j = join_texty(l, r)) return std::move(*j);
      break;
    case Kind::Bytes:
      if (b == Kind::Bytes) {
        Bytes& left = l.as_bytes_mut();
        bytes::add_assign(left, r.as_bytes());  // in place when held alone
        return l;
      }
      break;
    case Kind::Datetime:
      if (b == Kind::Duration) return shifted(l.as_datetime(), r.as_duration());
      break;
    case Kind::Duration:
      // The operands are swapped so that a duration plus a datetime gives the same result as the
      // reverse.
      if (b == Kind::Datetime) return shifted(r.as_datetime(), l.as_duration());
      if (b == Kind::Duration) {
        auto d = dur_add(l.as_duration(), r.as_duration());
        if (!d) return HintedString("the duration is too large");
        return Value::duration(*d);
      }
      break;
    case Kind::Decimal:
      if (b == Kind::Int) return dec_result(l.as_decimal().checked_add(Decimal::from_i64(r.as_int())));
      if (b == Kind::Decimal) return dec_result(l.as_decimal().checked_add(r.as_decimal()));
      break;
    case Kind::Array:
      if (b == Kind::Array) {
        // The left array is extended and returned. Items are appended one by one, so an array
        // nested in the right operand stays nested.
        Array& out = l.as_array_mut();
        for (const Value& v : r.as_array()) out.push_back(v);
        return l;
      }
      break;
    case Kind::Dict:
      if (b == Kind::Dict) {
        Dict right = std::move(r.as_dict_mut());
        l.as_dict_mut().extend(std::move(right));
        return l;
      }
      break;
    case Kind::Args:
      if (b == Kind::Args) {
        // The sum comes from no one argument list. The left items are taken
        // over, so a loop joining argument lists grows one list in place
        // rather than copying everything joined so far at every iteration.
        Args out(Span::detached());
        out.items = std::move(l.as_args_mut().items);
        lanyx_utils::CowVec<Arg> right = std::move(r.as_args_mut().items);
        // The set holds views into names owned by right. It must be done with before the items of
        // right are moved out below.
        std::unordered_set<std::string_view> names;
        for (const Arg& o : right) {
          if (o.name) names.insert(o.name->view());
        }
        // Without names on the right no left item can be overridden, so the pass that needs
        // mutable access to the left items is skipped.
        if (!names.empty()) {
          // A named argument of the right list overrides those of its name
          // on the left; the rest keep their order.
          std::span<Arg> items = out.items.make_mut();
          size_t kept = 0;
          // Kept items are shifted down over dropped ones. For left (a: 1, 2, b: 3) and right (a:
          // 4), the pass leaves 2, b: 3 with kept = 2, and the final list is 2, b: 3, a: 4.
          for (size_t i = 0; i < items.size(); ++i) {
            if (items[i].name && names.contains(items[i].name->view())) continue;
            // While nothing has been dropped, both indices agree and the item would be moved onto
            // itself.
            if (kept != i) items[kept] = std::move(items[i]);
            ++kept;
          }
          out.items.truncate(kept);
        }
        // Items may be moved only when no one else holds the right list; a shared one is copied so
        // that its other holders keep their arguments.
        if (right.is_unique()) {
          for (Arg& item : right.make_mut()) out.items.push_back(std::move(item));
        } else {
          out.items.extend(right.as_span());
        }
        return Value::args(std::move(out));
      }
      break;
    case Kind::Dyn:
      // Both sides must be alignments. Other pairs of Dyn values go on to the mismatch.
      if (layout::alignment_of(l) && layout::alignment_of(r)) return layout::add_alignments(l, r);
      break;
    default:
      break;
  }
  return mismatch();
}

// Unlike add, this gives None no special role, so subtracting it is an error. The message names
// the right operand first, since it is taken from the left one.
HintedResult<Value> sub(Value l, Value r) {
  auto mismatch = [&] { return HintedString("cannot subtract " + ln(r) + " from " + ln(l)); };
  Kind a = l.kind(), b = r.kind();
  switch (a) {
    case Kind::Int:
      if (b == Kind::Int) {
        int64_t s;
        // Catches results outside the 64-bit range, such as INT64_MIN - 1.
        if (__builtin_sub_overflow(l.as_int(), r.as_int(), &s)) return too_large();
        return Value::integer(s);
      }
      if (b == Kind::Float) return Value::float_(double(l.as_int()) - r.as_float());
      if (b == Kind::Decimal) return dec_result(Decimal::from_i64(l.as_int()).checked_sub(r.as_decimal()));
      break;
    case Kind::Float:
      if (b == Kind::Int) return Value::float_(l.as_float() - double(r.as_int()));
      if (b == Kind::Float) return Value::float_(l.as_float() - r.as_float());
      break;
    case Kind::Length:
      if (b == Kind::Length) return Value::length(add_len(l.as_length(), neg_len(r.as_length())));
      // The ratio is negated and the length kept: 10pt - 20% becomes -20% + 10pt.
      if (b == Kind::Ratio) return Value::relative({{-r.as_ratio().v}, l.as_length()});
      if (b == Kind::Relative) {
        // Negating the whole right side first turns the subtraction into two additions, one for
        // the ratio part and one for the length part.
        Rel n = neg_rel(r.as_relative());
        return Value::relative({n.rel, add_len(l.as_length(), n.abs)});
      }
      break;
    case Kind::Angle:
      if (b == Kind::Angle) return Value::angle({l.as_angle().rad + -r.as_angle().rad});
      break;
    case Kind::Ratio:
      if (b == Kind::Length) return Value::relative({l.as_ratio(), neg_len(r.as_length())});
      if (b == Kind::Ratio) return Value::ratio({l.as_ratio().v + -r.as_ratio().v});
      if (b == Kind::Relative) {
        Rel n = neg_rel(r.as_relative());
        return Value::relative({{l.as_ratio().v + n.rel.v}, n.abs});
      }
      break;
    case Kind::Relative: {
      const Rel& x = l.as_relative();
      if (b == Kind::Length) return Value::relative({x.rel, add_len(x.abs, neg_len(r.as_length()))});
      if (b == Kind::Ratio) return Value::relative({{x.rel.v + -r.as_ratio().v}, x.abs});
      if (b == Kind::Relative) {
        Rel n = neg_rel(r.as_relative());
        return Value::relative({{x.rel.v + n.rel.v}, add_len(x.abs, n.abs)});
      }
      break;
    }
    case Kind::Fraction:
      if (b == Kind::Fraction) return Value::fraction({l.as_fraction().v + -r.as_fraction().v});
      break;
    case Kind::Datetime:
      if (b == Kind::Datetime) return dt_sub(l.as_datetime(), r.as_datetime());
      if (b == Kind::Duration) {
        // A datetime is moved back by shifting it with the negated duration. If the negation
        // fails, the error still speaks of the datetime, as that is what was asked for.
        auto n = dur_neg(r.as_duration());
        if (!n) return HintedString("the resulting datetime is out of range");
        return shifted(l.as_datetime(), *n);
      }
      break;
    case Kind::Decimal:
      if (b == Kind::Int) return dec_result(l.as_decimal().checked_sub(Decimal::from_i64(r.as_int())));
      if (b == Kind::Decimal) return dec_result(l.as_decimal().checked_sub(r.as_decimal()));
      break;
    case Kind::Duration:
      if (b == Kind::Duration) {
        int64_t s;
        // The seconds are subtracted directly, without negating r first, because a difference can
        // fit where the negation does not: -1 minus INT64_MIN is INT64_MAX.
        if (__builtin_sub_overflow(l.as_duration().seconds, r.as_duration().seconds, &s)) {
          return HintedString("the duration is too large");
        }
        // The nanosecond difference may differ in sign from the seconds. For 2 s 100 ns minus 1 s
        // 300 ns the call receives 1 and -200, and normalise settles the carry.
        auto d = duration::normalise(s, int64_t(l.as_duration().nanos) - r.as_duration().nanos);
        if (!d) return HintedString("the duration is too large");
        return Value::duration(*d);
      }
      break;
    default:
      break;
  }
  return mismatch();
}

// Dispatch is on the left kind, so a product that works both ways needs a case under each side. An
// integer times a string and a string times an integer both end in repeat.
HintedResult<Value> mul(Value l, Value r) {
  auto mismatch = [&] { return HintedString("cannot multiply " + ln(l) + " with " + ln(r)); };
  Kind a = l.kind(), b = r.kind();
  // The product is formed in floating-point seconds, so 90 s times 1.5 gives 135 s. Very long
  // durations can lose nanoseconds on the way, even with an integer factor.
  auto dur_times = [&](const Duration& d, double f) -> HintedResult<Value> {
    auto out = duration_from_secs(duration_secs(d) * f);
    if (!out) return HintedString("the resulting duration is out of range");
    return Value::duration(*out);
  };
  switch (a) {
    case Kind::Int:
      if (b == Kind::Int) {
        int64_t p;
        // The overflow test keeps integer products exact or refused; they do not fall back to
        // floats.
        if (__builtin_mul_overflow(l.as_int(), r.as_int(), &p)) return too_large();
        return Value::integer(p);
      }
      if (b == Kind::Float) return Value::float_(double(l.as_int()) * r.as_float());
      if (is_scalable(r)) return scaled(r, double(l.as_int()));
      if (b == Kind::Str || b == Kind::Content || b == Kind::Array) return repeat(std::move(r), l.as_int());
      if (b == Kind::Decimal) return dec_result(Decimal::from_i64(l.as_int()).checked_mul(r.as_decimal()));
      if (b == Kind::Duration) return dur_times(r.as_duration(), double(l.as_int()));
      break;
    case Kind::Float:
      if (is_num(r)) return Value::float_(l.as_float() * num(r));
      if (is_scalable(r)) return scaled(r, l.as_float());
      if (b == Kind::Duration) return dur_times(r.as_duration(), l.as_float());
      break;
    case Kind::Length: case Kind::Angle: case Kind::Relative: case Kind::Fraction:
      if (is_num(r)) return scaled(l, num(r));
      // A ratio acts as a plain factor here: one whose v is 0.5 halves the length, angle, relative
      // length or fraction.
      if (b == Kind::Ratio) return scaled(l, r.as_ratio().v.get());
      break;
    case Kind::Ratio:
      if (is_num(r)) return scaled(l, num(r));
      // A ratio is itself scalable, so this line covers ratio times ratio as well as the mirror of
      // the products above.
      if (is_scalable(r)) return scaled(r, l.as_ratio().v.get());
      break;
    case Kind::Str:
    case Kind::Content:
    case Kind::Array:
      if (b == Kind::Int) return repeat(std::move(l), r.as_int());
      break;
    case Kind::Decimal:
      if (b == Kind::Int) return dec_result(l.as_decimal().checked_mul(Decimal::from_i64(r.as_int())));
      if (b == Kind::Decimal) return dec_result(l.as_decimal().checked_mul(r.as_decimal()));
      break;
    case Kind::Duration:
      if (is_num(r)) return dur_times(l.as_duration(), num(r));
      break;
    default:
      break;
  }
  return mismatch();
}

StrResult<double> try_div_length(const Length& a, const Length& b) {
  if (auto q = layout::try_div(a, b)) return *q;
  return std::string("cannot divide these two lengths");
}

StrResult<double> try_div_relative(const Rel& a, const Rel& b) {
  if (auto q = layout::try_div(a, b)) return *q;
  return std::string("cannot divide these two relative lengths");
}

HintedResult<Value> div(Value l, Value r) {
  // This test runs before the kinds are compared, so a string divided by 0 reports division by
  // zero and not a mismatch. The cases below can rely on a nonzero divisor.
  if (is_zero(r)) return HintedString("cannot divide by zero");
  auto mismatch = [&] { return HintedString("cannot divide " + ln(l) + " by " + ln(r)); };
  auto from = [](StrResult<double> x) -> HintedResult<Value> {
    if (!x) return HintedString(x.error());
    return Value::float_(*x);
  };
  Kind a = l.kind(), b = r.kind();
  switch (a) {
    case Kind::Int:
      // Division of two integers gives a float, so 7 / 2 is 3.5 and not 3.
      if (is_num(r)) return Value::float_(double(l.as_int()) / num(r));
      if (b == Kind::Decimal) return dec_result(Decimal::from_i64(l.as_int()).checked_div(r.as_decimal()));
      break;
    case Kind::Float:
      if (is_num(r)) return Value::float_(l.as_float() / num(r));
      break;
    case Kind::Length:
      if (is_num(r)) return Value::length(l.as_length() / num(r));
      if (b == Kind::Length) return from(try_div_length(l.as_length(), r.as_length()));
      // A relative length can stand in for a plain length only when its ratio part is zero;
      // otherwise the pair ends as a mismatch.
      if (b == Kind::Relative && r.as_relative().rel.v.get() == 0.0) {
        return from(try_div_length(l.as_length(), r.as_relative().abs));
      }
      break;
    case Kind::Angle:
      if (is_num(r)) return Value::angle({l.as_angle().rad / Scalar(num(r))});
      if (b == Kind::Angle) return Value::float_(l.as_angle().rad.get() / r.as_angle().rad.get());
      break;
    case Kind::Ratio:
      if (is_num(r)) return Value::ratio({l.as_ratio().v / Scalar(num(r))});
      if (b == Kind::Ratio) return Value::float_(l.as_ratio().v.get() / r.as_ratio().v.get());
      // With the length part zero, the ratio part cannot also be zero, because is_zero has already
      // turned that divisor away.
      if (b == Kind::Relative && r.as_relative().abs.is_zero()) {
        return Value::float_(l.as_ratio().v.get() / r.as_relative().rel.v.get());
      }
      break;
    case Kind::Relative: {
      const Rel& x = l.as_relative();
      if (is_num(r)) {
        return Value::relative(x / num(r));
      }
      // The mirror of the length case: the left side must have no ratio part to be divided by a
      // length, and no length part to be divided by a ratio.
      if (b == Kind::Length && x.rel.v.get() == 0.0) return from(try_div_length(x.abs, r.as_length()));
      if (b == Kind::Ratio && x.abs.is_zero()) return Value::float_(x.rel.v.get() / r.as_ratio().v.get());
      if (b == Kind::Relative) return from(try_div_relative(x, r.as_relative()));
      break;
    }
    case Kind::Fraction:
      if (is_num(r)) return Value::fraction({l.as_fraction().v / Scalar(num(r))});
      if (b == Kind::Fraction) return Value::float_(l.as_fraction().v.get() / r.as_fraction().v.get());
      break;
    case Kind::Decimal:
      if (b == Kind::Int) return dec_result(l.as_decimal().checked_div(Decimal::from_i64(r.as_int())));
      if (b == Kind::Decimal) return dec_result(l.as_decimal().checked_div(r.as_decimal()));
      break;
    case Kind::Duration:
      if (is_num(r)) {
        // The quotient is formed in floating-point seconds and split again, so a tiny divisor can
        // push it out of range and give the error below.
        auto out = duration_from_secs(duration_secs(l.as_duration()) / num(r));
        if (!out) return HintedString("the resulting duration is out of range");
        return Value::duration(*out);
      }
      // Dividing two durations cancels the unit and leaves a float: 90 s by 60 s is 1.5.
      if (b == Kind::Duration) return Value::float_(duration_secs(l.as_duration()) / duration_secs(r.as_duration()));
      break;
    default:
      break;
  }
  return mismatch();
}

// Narrower than add: None is neutral here too, but numbers, lengths and other summable kinds are
// refused, so joining 1 and 2 is an error and not 3.
StrResult<Value> join(Value acc, Value next) {
  if (next.is_none()) return acc;
  if (acc.is_none()) return next;
  Kind a = acc.kind(), b = next.kind();
  // Tried first for all kinds; when it returns empty, both values are intact for the cases below.
  if (auto j = join_texty(acc, next)) return std::move(*j);
  if (a == Kind::Array && b == Kind::Array) {
    Array& out = acc.as_array_mut();
    for (const Value& v : next.as_array()) out.push_back(v);
    return acc;
  }
  if (a == Kind::Dict && b == Kind::Dict) {
    // The right dictionary is taken out of its value first, so extend receives it as its own
    // object to consume.
    Dict right = std::move(next.as_dict_mut());
    acc.as_dict_mut().extend(std::move(right));
    return acc;
  }
  if ((a == Kind::Bytes && b == Kind::Bytes) || (a == Kind::Args && b == Kind::Args)) {
    auto r = add(std::move(acc), std::move(next));
    // The result is dereferenced untested because add returns a value for both of these pairings.
    // A new failure path for bytes or arguments in add would need a check here.
    return std::move(*r);
  }
  return std::string("cannot join " + ln(acc) + " with " + ln(next));
}

}  // namespace ops
}  // namespace lanyx_library::foundations
