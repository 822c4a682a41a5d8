// Cast descriptions, the cast-error message and the primitive casts.
#include "lanyx_library/foundations/cast.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "lanyx_library/foundations/func.hpp"
#include "lanyx_library/foundations/repr.hpp"
#include "lanyx_library/foundations/element.hpp"
#include "lanyx_library/foundations/leaf_elems.hpp"
#include "lanyx_library/math/accent.hpp"
#include "lanyx_library/math/lr.hpp"

namespace lanyx_library::foundations {

// Visits leaves only: a union is entered but never passed to the callback, so callers need no
// nesting logic. A union with an empty list calls nothing at all.
void CastInfo::walk(const std::function<void(const CastInfo&)>& visit) const {
  if (tag_ == Tag::Union) {
    for (const auto& c : list_) c.walk(visit);
  } else {
    visit(*this);
  }
}

bool operator==(const CastInfo& a, const CastInfo& b) {
  if (a.tag_ != b.tag_) return false;
  switch (a.tag_) {
    case CastInfo::Tag::Any: return true;
    // The docs count too, so one literal with two different descriptions stays two entries when
    // lists are merged.
    case CastInfo::Tag::Value: return a.value_ == b.value_ && a.docs_ == b.docs_;
    // Types match when both sides point to the same record; their names are not compared.
    case CastInfo::Tag::Type: return a.type_ == b.type_;
    // The lists are compared in order, so two unions with the same entries in a different order
    // are unequal.
    case CastInfo::Tag::Union: return a.list_ == b.list_;
  }
  return false;
}

namespace {
bool contains(const std::vector<CastInfo>& list, const CastInfo& x) {
  for (const auto& c : list) {
    if (c == x) return true;
  }
  return false;
}
}  // namespace

// Merges two descriptions into one flat list, keeping left before right, because error() prints
// the entries in that order. For example {x, y} + {y, z} gives {x, y, z}, and x + {y, z} gives {x,
// y, z}.
CastInfo operator+(CastInfo a, CastInfo b) {
  using Tag = CastInfo::Tag;
  if (a.tag_ == Tag::Union && b.tag_ == Tag::Union) {
    for (auto& e : b.list_) {
      // The check runs against the growing list, so an entry repeated inside the right side is
      // also added once. It has to come before the move, which empties the entry.
      if (!contains(a.list_, e)) a.list_.push_back(std::move(e));
    }
    return a;
  }
  if (a.tag_ == Tag::Union) {
    if (!contains(a.list_, b)) a.list_.push_back(std::move(b));
    return a;
  }
  if (b.tag_ == Tag::Union) {
    // Inserted at the front rather than appended, since this entry stood on the left of the plus.
    if (!contains(b.list_, a)) b.list_.insert(b.list_.begin(), std::move(a));
    return b;
  }
  std::vector<CastInfo> list;
  list.push_back(std::move(a));
  list.push_back(std::move(b));
  return CastInfo::union_of(std::move(list));
}

// Tells whether the text can be written between angle brackets as a label. "fig:one-2" passes, "a
// b" fails at the space, and the empty text fails. There is no separate rule for the first
// character, so a leading digit or hyphen is accepted.
bool is_valid_label_literal(std::string_view s) {
  if (s.empty()) return false;
  int32_t i = 0, n = int32_t(s.size());
  while (i < n) {
    UChar32 c;
    // Decodes one code point and advances i past it, which is what ends the loop. Ill-formed UTF-8
    // yields a negative c and is refused below.
    U8_NEXT(s.data(), i, n, c);
    if (c < 0) return false;
    if (c == '-' || c == '.' || c == ':') continue;
    if (!u_hasBinaryProperty(c, UCHAR_XID_CONTINUE)) return false;
  }
  return true;
}

// Builds the message from the leaves that walk() reaches, then adds at most one hint. The type
// found is named only when it tells the reader something: if a string is given where certain
// strings are listed, the message lists those and stops.
HintedString CastInfo::error(const foundations::Value& found) const {
  std::vector<std::string> parts;
  bool matching_type = false;
  Type found_ty = found.ty();
  walk([&](const CastInfo& c) {
    switch (c.tag_) {
      case Tag::Any: parts.emplace_back("anything"); break;
      case Tag::Type: parts.emplace_back(c.type_->long_name); break;
      case Tag::Value:
        parts.push_back(c.value_.repr().to_string());
        // A listed literal of the same type means the type was right and only the value was wrong.
        // One such literal is enough to drop the "found" part and the hints.
        if (c.value_.ty() == found_ty) matching_type = true;
        break;
      case Tag::Union: break;
    }
  });
  std::string msg = "expected ";
  // With no leaves, as for Never, this reads "expected nothing".
  msg += parts.empty() ? "nothing" : separated_list(parts, "or");
  if (!matching_type) {
    msg += ", found ";
    msg += found_ty.long_name();
  }
  HintedString out(msg);
  if (matching_type) return out;
  // The hints look for a type by its printed name in the collected parts, so they depend on the
  // long names of the type records. Renaming one of "length", "label" or "float" there would
  // silently turn its hint off.
  auto has = [&](std::string_view p) {
    for (const auto& x : parts) {
      if (x == p) return true;
    }
    return false;
  };
  if (found.is(Kind::Int) && has("length")) {
    // The integer is reused in the suggestion: a found 12 where a length is accepted proposes
    // "12pt".
    out.with_hint("a length needs a unit - did you mean " + std::to_string(found.as_int()) + "pt?");
  } else if (found.is(Kind::Str) && has("label")) {
    std::string_view s = found.as_str().view();
    // The bracket form is offered only if the text would be valid in it; otherwise only the
    // label(...) call is suggested, which takes the text as a quoted string.
    if (is_valid_label_literal(s)) {
      out.with_hint("use `<" + std::string(s) + ">` or `label(" + repr_str(s) + ")` to create a label");
    } else {
      out.with_hint("use `label(" + repr_str(s) + ")` to create a label");
    }
  } else if (found.is(Kind::Decimal) && has("float")) {
    out.with_hint("if loss of precision is acceptable, explicitly cast the decimal to a float with `float(value)`");
  }
  return out;
}

// ---- Primitive casts.

namespace {
CastInfo ty(const NativeTypeRecord& r) { return CastInfo::type(r); }
}  // namespace

#define SINGLE_KIND(T, KIND, REC, EXPR)                                              \
  CastInfo Cast<T>::input() { return ty(types::REC); }                               \
  bool Cast<T>::castable(const Value& v) { return v.is(Kind::KIND); }                \
  HintedResult<T> Cast<T>::from_value(Value v) {                                     \
    if (!v.is(Kind::KIND)) return error(v);                                          \
    return EXPR;                                                                     \
  }

// Each of these casts takes exactly one kind. castable and from_value test that same kind, and the
// typed accessor is reached only after the test has passed.
SINGLE_KIND(bool, Bool, kBool, v.as_bool())
SINGLE_KIND(int64_t, Int, kInt, v.as_int())
SINGLE_KIND(Decimal, Decimal, kDecimal, v.as_decimal())
SINGLE_KIND(Type, Type, kType, v.as_type())
SINGLE_KIND(Bytes, Bytes, kBytes, v.as_bytes())
SINGLE_KIND(Length, Length, kLength, v.as_length())
SINGLE_KIND(Angle, Angle, kAngle, v.as_angle())
SINGLE_KIND(Ratio, Ratio, kRatio, v.as_ratio())
SINGLE_KIND(Fr, Fraction, kFraction, v.as_fraction())
#undef SINGLE_KIND

#define INT_RANGE(T, BODY)                                                     \
  CastInfo Cast<T>::input() { return ty(types::kInt); }                        \
  bool Cast<T>::castable(const Value& v) { return v.is(Kind::Int); }           \
  HintedResult<T> Cast<T>::from_value(Value v) {                               \
    if (!v.is(Kind::Int)) return error(v);                                     \
    int64_t n = v.as_int();                                                    \
    BODY                                                                       \
  }

INT_RANGE(uint64_t, {
  if (n < 0) return HintedString("number must be at least zero");
  return uint64_t(n);
})
INT_RANGE(uint32_t, {
  if (n < 0) return HintedString("number must be at least zero");
  if (n > 4294967295LL) return HintedString("number too large");
  return uint32_t(n);
})
INT_RANGE(uint8_t, {
  if (n < 0) return HintedString("number must be at least zero");
  if (n > 255) return HintedString("number too large");
  return uint8_t(n);
})
INT_RANGE(int32_t, {
  if (n < INT32_MIN || n > INT32_MAX) return HintedString("number too large");
  return int32_t(n);
})
INT_RANGE(NonZero<uint64_t>, {
  if (n <= 0) return HintedString("number must be positive");
  return NonZero<uint64_t>{uint64_t(n)};
})
INT_RANGE(NonZero<uint32_t>, {
  if (n <= 0) return HintedString("number must be positive");
  if (n > 4294967295LL) return HintedString("number too large");
  return NonZero<uint32_t>{uint32_t(n)};
})
INT_RANGE(NonZero<int64_t>, {
  if (n == 0) return HintedString("number must not be zero");
  return NonZero<int64_t>{n};
})
#undef INT_RANGE

// Floats take integers too (to the nearest double), without listing them.
CastInfo Cast<double>::input() { return ty(types::kFloat); }
// Has to list the same kinds as from_value below, although input() names only the float, so error
// messages never mention integers.
bool Cast<double>::castable(const Value& v) { return v.is(Kind::Int) || v.is(Kind::Float); }
HintedResult<double> Cast<double>::from_value(Value v) {
  // Large integers can round: 9007199254740993 becomes 9007199254740992, as a double has 53 bits
  // of precision.
  if (v.is(Kind::Int)) return double(v.as_int());
  if (v.is(Kind::Float)) return v.as_float();
  return error(v);
}

CastInfo Cast<PositiveF64>::input() { return ty(types::kFloat); }
// Looks at the kind alone. A value of -1.0 is castable here and is still refused by from_value, so
// a true result does not promise success.
bool Cast<PositiveF64>::castable(const Value& v) { return Cast<double>::castable(v); }
HintedResult<PositiveF64> Cast<PositiveF64>::from_value(Value v) {
  auto f = Cast<double>::from_value(std::move(v));
  if (!f) return diag::fail(std::move(f).error());
  // Written as a negated comparison so that NaN is refused too; testing for <= 0.0 would let it
  // through. Zero is refused and positive infinity passes.
  if (!(*f > 0.0)) return HintedString("number must be positive");
  return PositiveF64{*f};
}

CastInfo Cast<Str>::input() { return ty(types::kStr); }
bool Cast<Str>::castable(const Value& v) { return v.is(Kind::Str) || v.is(Kind::Symbol); }
HintedResult<Str> Cast<Str>::from_value(Value v) {
  if (v.is(Kind::Str)) return v.as_str();
  // A symbol becomes the text it stands for, after which the result no longer shows that it came
  // from a symbol.
  if (v.is(Kind::Symbol)) return v.as_symbol().get();
  return error(v);
}

CastInfo Cast<Content>::input() { return ty(types::kContent); }
bool Cast<Content>::castable(const Value& v) {
  return v.is_none() || v.is(Kind::Symbol) || v.is(Kind::Str) || v.is(Kind::Content);
}
// Lifts simple values into content. None turns into the shared empty content instead of failing,
// and a symbol gets its own leaf rather than a text leaf, so the two stay distinguishable.
HintedResult<Content> Cast<Content>::from_value(Value v) {
  switch (v.kind()) {
    case Kind::None: return Content::empty();
    case Kind::Symbol: return leaf::symbol(v.as_symbol().get());
    case Kind::Str: return leaf::text(v.as_str());
    case Kind::Content: return v.as_content();
    default: return error(v);
  }
}

CastInfo Cast<Func>::input() { return ty(types::kFunc); }
// Says yes to every symbol, while from_value accepts only those with an accent or bracket
// function.
bool Cast<Func>::castable(const Value& v) { return v.is(Kind::Func) || v.is(Kind::Symbol) || v.is(Kind::Type); }
HintedResult<Func> Cast<Func>::from_value(Value v) {
  switch (v.kind()) {
    case Kind::Func: return v.as_func();
    case Kind::Symbol: {
      // An accent symbol puts its accent on the argument; a left bracket
      // wraps the argument in its pair.
      Str text = v.as_symbol().get();
      // Accents are tried first, so a symbol known to both lookups would act as an accent.
      if (auto f = math::get_accent_func(text.view())) return *f;
      if (auto f = math::get_lr_wrapper_func(text.view())) return *f;
      return HintedString("symbol " + text.to_string() + " is not callable");
    }
    // Calling a type means calling its constructor; whatever that lookup returns, error included,
    // is passed on.
    case Kind::Type: return type_constructor(v.as_type());
    default: return error(v);
  }
}

CastInfo Cast<NoneValue>::input() { return ty(types::kNone); }
bool Cast<NoneValue>::castable(const Value& v) { return v.is_none(); }
HintedResult<NoneValue> Cast<NoneValue>::from_value(Value v) {
  if (v.is_none()) return NoneValue{};
  return error(v);
}

CastInfo Cast<AutoValue>::input() { return ty(types::kAuto); }
bool Cast<AutoValue>::castable(const Value& v) { return v.is_auto(); }
HintedResult<AutoValue> Cast<AutoValue>::from_value(Value v) {
  if (v.is_auto()) return AutoValue{};
  return error(v);
}

// An empty union accepts nothing, which matches castable being false and from_value failing for
// every value.
CastInfo Cast<Never>::input() { return CastInfo::union_of({}); }
bool Cast<Never>::castable(const Value&) { return false; }
HintedResult<Never> Cast<Never>::from_value(Value v) { return error(v); }

namespace {
// Indents the first line and then after each newline, so "a\nb" becomes two lines with four spaces
// each.
std::string indent4(const std::string& s) {
  std::string out = "    ";
  for (char c : s) {
    out.push_back(c);
    if (c == '\n') out += "    ";
  }
  return out;
}
}  // namespace

// The payload is ignored for the automatic case. With pretty set, a payload of "1" is printed on
// its own indented line followed by a comma; otherwise the result is "Custom(1)".
std::string smart_debug(bool is_auto, const std::string& payload, bool pretty) {
  if (is_auto) return "Auto";
  if (pretty) return "Custom(\n" + indent4(payload) + ",\n)";
  return "Custom(" + payload + ")";
}

}  // namespace lanyx_library::foundations
