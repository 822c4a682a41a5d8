/*
 * Turns Lanyx values into the text of HTML attributes, guided by type records from the asset
 * tables. Three parallel switches over a record's kind share the work: `input` describes the
 * accepted values for error messages, `castable` tests a value without converting it, and `cast`
 * writes the text. Unions and lists recurse into member types, and `cast` uses `castable` to pick
 * the member of a union. An empty optional as the result leaves the attribute out, while an empty
 * string keeps it with an empty value. Unsuitable values come back as hinted errors.
 */
#include "lanyx_html/typed.hpp"

#include <fmt/format.h>

#include <array>
#include <utility>

#include "lanyx_html/css.hpp"
#include "lanyx_library/foundations/array.hpp"
#include "lanyx_library/foundations/datetime.hpp"
#include "lanyx_library/foundations/repr.hpp"
#include "lanyx_library/foundations/str.hpp"
#include "lanyx_library/layout/values.hpp"
#include "lanyx_library/model/document.hpp"
#include "lanyx_library/visualize/color_script.hpp"
#include "lanyx_utils/panic.hpp"

namespace lanyx_html::typed {

using namespace lanyx_library::foundations;
using lanyx_library::diag::fail;
using lanyx_library::diag::HintedResult;
using lanyx_library::diag::HintedString;
using TKind = lanyx_assets::html::Kind;
using Text = std::optional<std::string>;

namespace {

// `a` is the position of the first member in the shared type pool. The index is not checked, so
// callers must stay below the member count, which for a union is `b`.
const Type& member(const Type& ty, size_t i) { return lanyx_assets::html::type_pool()[ty.a + i]; }
std::span<const lanyx_assets::html::Keyword> keywords_of(const Type& ty) {
  // For keyword types `a` and `b` are a half-open range in the keyword table, unlike in unions,
  // where `b` is a count: a = 10 and b = 13 give three keywords.
  return lanyx_assets::html::keywords().subspan(ty.a, size_t(ty.b - ty.a));
}
CastInfo ty(const NativeTypeRecord& r) { return CastInfo::type(r); }

// Wraps a string as a present attribute value, as opposed to the empty optional that omits the
// attribute.
HintedResult<Text> text(std::string s) { return Text(std::move(s)); }

// Converts the value to T and hands the result to `write`. A failed conversion returns the cast's
// own error, and `write` is not called.
template <class T, class F>
HintedResult<Text> via(Value v, F&& write) {
  auto r = Cast<T>::from_value(std::move(v));
  if (!r) return fail(std::move(r).error());
  return write(*r);
}

// For types with a single accepted value: the value is checked and then replaced by the fixed text
// `out`.
HintedResult<Text> unit(const Type& t, const Value& v, const char* out) {
  if (!castable(t, v)) return fail(input(t).error(v));
  return text(out);
}

// Writes both truth values as words, so false still produces an attribute, in contrast to
// Presence, where false leaves it out.
HintedResult<Text> boolean(Value v, const char* yes, const char* no) {
  return via<bool>(std::move(v), [&](bool b) { return text(b ? yes : no); });
}

// Writes width and height in the form of the `sizes` attribute of icons, so the array (16, 32)
// becomes "16x32".
HintedResult<Text> icon_size(const Type& t, Value v) {
  if (!v.is(Kind::Array)) return fail(input(t).error(v));
  const Array& a = v.as_array();
  // The length is checked before the items are read, since the loop below indexes exactly two of
  // them.
  if (a.size() != 2) {
    HintedString e("array must contain exactly two items");
    e.with_hint("the first item determines the value for the X axis and the second item the value for the Y axis");
    return fail(std::move(e));
  }
  std::string out;
  for (size_t i = 0; i < 2; ++i) {
    auto n = Cast<uint64_t>::from_value(a[i]);
    if (!n) return fail(std::move(n).error());
    out += (i ? "x" : "") + std::to_string(*n);
  }
  return text(out);
}

// Writes one candidate of a `srcset`: the source followed by an optional width or density
// descriptor. With src "a.png" and width 640 the text is "a.png 640w".
HintedResult<Text> image_candidate(const Type& t, Value v) {
  if (!v.is(Kind::Dict)) return fail(input(t).error(v));
  // A copy of the dictionary, because the known keys are taken out of it one after the other.
  Dict d = v.as_dict();
  auto src_value = dict::take(d, "src");
  if (!src_value) return fail(HintedString(std::move(src_value).error()));
  auto src = Cast<Str>::from_value(std::move(*src_value));
  if (!src) return fail(std::move(src).error());
  std::optional<uint64_t> width;
  std::optional<double> density;
  // Width and density are optional, so their presence is tested first. That also makes it valid to
  // dereference the result of `take` without a check.
  if (d.contains(std::string_view("width"))) {
    auto w = Cast<NonZero<uint64_t>>::from_value(*dict::take(d, "width"));
    if (!w) return fail(std::move(w).error());
    width = w->v;
  }
  if (d.contains(std::string_view("density"))) {
    auto x = Cast<PositiveF64>::from_value(*dict::take(d, "density"));
    if (!x) return fail(std::move(x).error());
    density = x->v;
  }
  // Runs after the known keys have been taken, so what is still in the dictionary is unexpected.
  // The list names the keys that are accepted.
  auto done = dict::finish(d, {"src", "width", "density"});
  if (!done) return fail(HintedString(std::move(done).error()));
  std::string_view s = src->view();
  if (s.empty()) return fail(HintedString("`src` must not be empty"));
  // Candidates are separated by commas in a `srcset`, so a comma at either edge of the source
  // could be read as a separator. One in the middle is allowed.
  if (s.front() == ',' || s.back() == ',') return fail(HintedString("`src` must not start or end with a comma"));
  // HTML allows a candidate one of the two descriptors, not both. With neither, the source stands
  // alone.
  if (width && density) return fail(HintedString("cannot specify both `width` and `density`"));
  std::string out(s);
  if (width) out += " " + std::to_string(*width) + "w";
  if (density) out += " " + plain_float(*density) + "x";
  return text(out);
}

// Writes one entry of a `sizes` attribute as the condition in parentheses followed by the length.
// The parentheses are added here, so the condition is given without them.
HintedResult<Text> source_size(const Type& t, Value v) {
  if (!v.is(Kind::Dict)) return fail(input(t).error(v));
  Dict d = v.as_dict();
  auto cond_value = dict::take(d, "condition");
  if (!cond_value) return fail(HintedString(std::move(cond_value).error()));
  auto cond = Cast<Str>::from_value(std::move(*cond_value));
  if (!cond) return fail(std::move(cond).error());
  auto size_value = dict::take(d, "size");
  if (!size_value) return fail(HintedString(std::move(size_value).error()));
  auto size = Cast<Length>::from_value(std::move(*size_value));
  // The hints are added to the cast's own error, since a user may well try a CSS length that has
  // no counterpart among Lanyx lengths.
  if (!size) {
    HintedString e = std::move(size).error();
    e.with_hint("CSS lengths that are not expressible as Lanyx lengths are not yet supported");
    e.with_hint("you can use `html.elem` to create a raw attribute");
    return fail(std::move(e));
  }
  return text("(" + cond->to_string() + ") " + css::to_css(*size));
}

// Names the separator for error messages; a space or comma in quotes would be hard to read.
std::string separator_name(char sep) {
  if (sep == ' ') return "space";
  if (sep == ',') return "comma";
  return std::string("'") + sep + "'";
}

// Casts the items one by one and joins them with the type's separator. An empty array gives an
// empty string, so the attribute is still written. The first item that fails ends the cast with
// its error.
HintedResult<Text> list(const Type& t, Value v) {
  const Type& item = member(t, 0);
  if (!v.is(Kind::Array)) {
    // With the shorthand, a single value that fits the item type stands for itself and needs no
    // array around it.
    if (t.shorthand && castable(item, v)) return cast(item, std::move(v));
    return fail(input(t).error(v));
  }
  std::string out;
  bool first = true;
  for (const Value& x : v.as_array()) {
    auto r = cast(item, x);
    if (!r) return r;
    // An omitted item has no place in a joined string, so item types that can leave themselves
    // out, such as Presence, must not be used in lists. Breaking this is an error in the type
    // tables, not in the user's input.
    if (!*r) lanyx_utils::panic("a list item of an attribute left itself out");
    // The separator inside an item would split it in two when the attribute is read back: in a
    // space-separated list, "a b" would become two items.
    if ((*r)->find(t.sep) != std::string::npos) {
      HintedString e("array item may not contain a " + separator_name(t.sep));
      e.with_hint("the array attribute will be encoded as a " + separator_name(t.sep) + "-separated string");
      return fail(std::move(e));
    }
    // A comma is followed by a space for readability, other separators stand alone: "a, b" but "a
    // b". The flag is needed because `out` can still be empty after a first item with empty text.
    if (!first) out += t.sep == ',' ? ", " : std::string(1, t.sep);
    first = false;
    out += **r;
  }
  return text(out);
}

// Pads to at least two digits, so 7 becomes "07", as the date and time formats of HTML require.
std::string two(uint32_t n) { return fmt::format("{:02}", n); }

}  // namespace

// Describes what a type accepts. It looks at the type alone, and callers apply the result to the
// rejected value to build the error message. Kinds that differ just in range or output, such as
// Int, UInt and PosInt, share one description.
CastInfo input(const Type& t) {
  switch (t.kind) {
    case TKind::Presence:
    case TKind::TrueFalseBool:
    case TKind::YesNoBool:
    case TKind::OnOffBool:
      return ty(types::kBool);
    case TKind::None:
    case TKind::NoneEmpty:
    case TKind::NoneUndefined:
      return ty(types::kNone);
    case TKind::Auto:
      return ty(types::kAuto);
    case TKind::HorizontalDir:
      return ty(types::kDirection);
    case TKind::Str:
    case TKind::Char:
      return ty(types::kStr);
    case TKind::Int:
    case TKind::UInt:
    case TKind::PosInt:
      return ty(types::kInt);
    case TKind::Float:
    case TKind::PosFloat:
      return ty(types::kFloat);
    case TKind::Datetime:
      return ty(types::kDatetime);
    case TKind::Duration:
      return ty(types::kDuration);
    case TKind::Color:
      return ty(types::kColor);
    case TKind::IconSize:
      return ty(types::kArray);
    case TKind::ImageCandidate:
    case TKind::SourceSize:
      return ty(types::kDict);
    // Lists the keywords themselves with their documentation, so an error can name the accepted
    // strings and not merely the string type.
    case TKind::Strings: {
      std::vector<CastInfo> values;
      for (const auto& k : keywords_of(t)) values.push_back(CastInfo::value(Value::str(Str(k.text)), k.docs));
      return CastInfo::union_of(std::move(values));
    }
    // Starts with the first member and adds the others, so a union must have at least one member.
    case TKind::Union: {
      CastInfo out = input(member(t, 0));
      for (size_t i = 1; i < t.b; ++i) out = std::move(out) + input(member(t, i));
      return out;
    }
    // With the shorthand the item's own input is accepted too, matching the test in `castable`.
    case TKind::List:
      return t.shorthand ? ty(types::kArray) + input(member(t, 0)) : ty(types::kArray);
  }
  return CastInfo::any();
}

// Tests by kind, not by full validity: true means the type is responsible for the value, and
// `cast` may still reject it. Unions depend on this, because the first castable member is chosen
// and its error is the one reported.
bool castable(const Type& t, const Value& v) {
  switch (t.kind) {
    case TKind::Presence:
    case TKind::TrueFalseBool:
    case TKind::YesNoBool:
    case TKind::OnOffBool:
      return v.is(Kind::Bool);
    case TKind::None:
    case TKind::NoneEmpty:
    case TKind::NoneUndefined:
      return v.is_none();
    case TKind::Auto:
      return v.is_auto();
    // Accepts a vertical direction as well; `cast` then rejects it with a message of its own.
    case TKind::HorizontalDir:
      return Cast<lanyx_library::layout::Dir>::castable(v);
    // A string passes whatever its length. For Char, the content is checked by char_from_value in
    // `cast`.
    case TKind::Str:
    case TKind::Char:
      return Cast<Str>::castable(v);
    // The range is not tested here: -3 counts as castable for UInt and is rejected by the
    // conversion to uint64_t in `cast`.
    case TKind::Int:
    case TKind::UInt:
    case TKind::PosInt:
      return v.is(Kind::Int);
    case TKind::Float:
    case TKind::PosFloat:
      return Cast<double>::castable(v);
    case TKind::Datetime:
      return v.is(Kind::Datetime);
    case TKind::Duration:
      return v.is(Kind::Duration);
    case TKind::Color:
      return v.is(Kind::Color);
    case TKind::IconSize:
      return v.is(Kind::Array);
    case TKind::ImageCandidate:
    case TKind::SourceSize:
      return v.is(Kind::Dict);
    // The kind is checked first because as_str needs a string. The comparison is exact, so case
    // matters.
    case TKind::Strings:
      if (!v.is(Kind::Str)) return false;
      for (const auto& k : keywords_of(t)) {
        if (v.as_str().view() == k.text) return true;
      }
      return false;
    case TKind::Union:
      for (size_t i = 0; i < t.b; ++i) {
        if (castable(member(t, i), v)) return true;
      }
      return false;
    // An array passes without a look at its items, so inside a union it selects the list type even
    // if an item later fails.
    case TKind::List:
      return v.is(Kind::Array) || (t.shorthand && castable(member(t, 0), v));
  }
  return false;
}

// Converts the value into attribute text. The value is taken by value and moved into the helpers,
// so a branch that still needs it for a test or an error does that before moving it.
HintedResult<Text> cast(const Type& t, Value v) {
  switch (t.kind) {
    case TKind::Presence:
      // HTML boolean attributes count by presence: true gives an empty string, so the attribute is
      // written without a value, and false gives an empty optional, so it is left out.
      return via<bool>(std::move(v), [](bool b) -> HintedResult<Text> { return b ? Text("") : Text(); });
    case TKind::None:
      return unit(t, v, "none");
    // The attribute is written with an empty value here, which is not the same as leaving it out.
    case TKind::NoneEmpty:
      return unit(t, v, "");
    case TKind::NoneUndefined:
      return unit(t, v, "undefined");
    case TKind::Auto:
      return unit(t, v, "auto");
    case TKind::TrueFalseBool:
      return boolean(std::move(v), "true", "false");
    case TKind::YesNoBool:
      return boolean(std::move(v), "yes", "no");
    case TKind::OnOffBool:
      return boolean(std::move(v), "on", "off");
    case TKind::HorizontalDir:
      // The comparison is needed because the conversion to Dir lets vertical directions through,
      // and `dir` has no text for them.
      return via<lanyx_library::layout::Dir>(std::move(v), [](lanyx_library::layout::Dir d) -> HintedResult<Text> {
        using lanyx_library::layout::Dir;
        if (d == Dir::LTR) return text("ltr");
        if (d == Dir::RTL) return text("rtl");
        return fail(HintedString("direction must be horizontal"));
      });
    case TKind::Str:
      return via<Str>(std::move(v), [](const Str& s) { return text(s.to_string()); });
    case TKind::Char: {
      auto c = str::char_from_value(v);
      if (!c) return fail(std::move(c).error());
      return text(str::encode(*c));
    }
    case TKind::Int:
      return via<int64_t>(std::move(v), [](int64_t n) { return text(std::to_string(n)); });
    case TKind::UInt:
      return via<uint64_t>(std::move(v), [](uint64_t n) { return text(std::to_string(n)); });
    // The NonZero conversion is what sets PosInt apart from UInt: 0 is valid there and an error
    // here.
    case TKind::PosInt:
      return via<NonZero<uint64_t>>(std::move(v), [](NonZero<uint64_t> n) { return text(std::to_string(n.v)); });
    case TKind::Float:
      return via<double>(std::move(v), [](double f) { return text(plain_float(f)); });
    case TKind::PosFloat:
      return via<PositiveF64>(std::move(v), [](PositiveF64 f) { return text(plain_float(f.v)); });
    case TKind::Datetime:
      // as_datetime needs a value of that kind, so the check has to come first.
      if (!castable(t, v)) return fail(input(t).error(v));
      return text(datetime_attr(v.as_datetime()));
    case TKind::Duration: {
      // There are two ways to fail: a value of another kind is reported against the accepted
      // input, a negative duration by duration_attr.
      if (!castable(t, v)) return fail(input(t).error(v));
      auto d = duration_attr(v.as_duration());
      if (!d) return fail(HintedString(std::move(d).error()));
      return text(*d);
    }
    case TKind::Color:
      return via<lanyx_library::visualize::Color>(
          std::move(v), [](const lanyx_library::visualize::Color& c) { return text(css::color_attr(c)); });
    case TKind::IconSize:
      return icon_size(t, std::move(v));
    case TKind::ImageCandidate:
      return image_candidate(t, std::move(v));
    case TKind::SourceSize:
      return source_size(t, std::move(v));
    case TKind::Strings:
      // Once the value is known to be one of the keywords it is written unchanged, as the keywords
      // are already the attribute's text.
      if (castable(t, v)) return text(v.as_str().to_string());
      return fail(input(t).error(v));
    case TKind::Union:
      // The first castable member decides, so the order of the members matters, and a failure in
      // its cast is returned without trying the rest. Moving `v` is fine here because the loop
      // ends with it.
      for (size_t i = 0; i < t.b; ++i) {
        if (castable(member(t, i), v)) return cast(member(t, i), std::move(v));
      }
      return fail(input(t).error(v));
    case TKind::List:
      return list(t, std::move(v));
  }
  return fail(input(t).error(v));
}

// Writes a date, a time or both, depending on which parts are set. The 7th of March 2024 at 9:05
// becomes "2024-03-07T09:05".
std::string datetime_attr(const Datetime& d) {
  std::string out;
  if (d.has_date()) {
    int32_t y = d.year();
    // The sign is written apart from the digits, because padding a negative number to four places
    // would count the minus sign: year -5 becomes "-0005", not "-005".
    out += (y < 0 ? "-" : "") + fmt::format("{:04}", y < 0 ? -y : y) + "-" + two(d.month()) + "-" + two(d.day());
  }
  if (d.has_time()) {
    // The "T" is needed just between the two parts; a time alone starts with the hour.
    if (d.has_date()) out += "T";
    out += two(d.hour()) + ":" + two(d.minute());
    // Seconds are optional in HTML times and left out when zero, so 9:05:30 gives "09:05:30" and
    // 9:05:00 gives "09:05".
    if (d.second() != 0) out += ":" + two(d.second());
  }
  return out;
}

// Writes the duration as units separated by spaces, largest first, and skips those that are zero.
// 90 minutes become "1h 30m".
lanyx_library::diag::StrResult<std::string> duration_attr(const Duration& d) {
  // HTML has no negative durations; writing only the positive parts would
  // turn -90 minutes into "0s".
  if (d.seconds < 0 || d.nanos < 0) return lanyx_library::diag::fail_message("duration must not be negative");
  auto parts = duration::decompose(d);
  // Must stay in the order of the parts from `decompose`, since both are read with the same index:
  // weeks, days, hours, minutes, seconds.
  static constexpr const char* kUnits[] = {"w", "d", "h", "m", "s"};
  std::string out;
  for (size_t i = 0; i < 5; ++i) {
    if (parts[i] > 0) out += (out.empty() ? "" : " ") + std::to_string(parts[i]) + kUnits[i];
  }
  // Reached when no unit was positive, as for a zero duration. It gives "0s", since an empty
  // string would not be a valid duration.
  if (out.empty()) out = std::to_string(parts[4]) + "s";
  return out;
}

}  // namespace lanyx_html::typed
