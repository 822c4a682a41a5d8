// Script values as selectors: the plain cast and the two validated forms.
#include <fmt/format.h>

#include "lanyx_library/foundations/regex.hpp"
#include "lanyx_library/foundations/selector.hpp"
#include "lanyx_library/foundations/ty.hpp"

namespace lanyx_library::foundations {

namespace {

using diag::HintedResult;
using diag::HintedString;

// Turns a script value into a `Selector` and can then check the result further.
// `selector_from_value` tries each accepted shape in turn, sending strings through
// `Selector::text` and regexes through `Selector::regex`. `LocatableSelector` and
// `ShowableSelector` first test the value with `restricted_castable`, then run that plain cast,
// then walk the finished selector tree with their own validator. A validator returns nullopt for
// an accepted tree and otherwise the first message it meets.
bool dyn_of(const Value& v, const NativeTypeRecord& type) {
  return v.is(Kind::Dyn) && v.as_dyn()->dyn_ty() == Type(&type);
}
CastInfo types_of(std::initializer_list<const NativeTypeRecord*> list) {
  std::vector<CastInfo> out;
  for (const NativeTypeRecord* t : list) out.push_back(CastInfo::type(*t));
  return CastInfo::union_of(std::move(out));
}

// What the plain cast can start on: the restricted forms test this first.
bool restricted_castable(const Value& v) {
  switch (v.kind()) {
    case Kind::Symbol:
    case Kind::Str:
    case Kind::Label:
    case Kind::Func:
    case Kind::Type: return true;
    case Kind::Dyn:
      return dyn_of(v, types::kLocation) || dyn_of(v, types::kSelector) || dyn_of(v, types::kRegex);
    default: return false;
  }
}

// Recurses depth first and stops at the first refusal, so an `or` of a locatable element and the
// string "abc" passes the element, then fails with "text is not locatable".
std::optional<std::string> validate_locatable(const Selector& s) {
  using K = Selector::Kind;
  switch (s.kind()) {
    case K::Elem:
      // Both conditions count: an element with `Locatable` is still refused when it also has
      // `QueryExcluded`.
      if (!can(s.element(), caps::Locatable) || can(s.element(), caps::QueryExcluded)) {
        return fmt::format("{} is not locatable", s.element().name());
      }
      return std::nullopt;
    case K::Location:
    case K::Label: return std::nullopt;
    case K::Regex: return "text is not locatable";
    case K::Can: return "capability is not locatable";
    case K::Or:
    case K::And:
      for (const Selector& x : s.list()) {
        if (auto e = validate_locatable(x)) return e;
      }
      return std::nullopt;
    case K::Before:
    case K::After:
    case K::Within:
      // The methods in selector_type.cpp take the second selector as an already validated
      // `LocatableSelector` but the first as a plain `Selector`, so the operand must be checked
      // here.
      if (auto e = validate_locatable(s.operand())) return e;
      return validate_locatable(s.other());
  }
  return std::nullopt;
}

// `nested` is false only for the root. A regex passes there, but inside an `or` or `and` it is
// refused: "abc" alone is showable, the same text joined with a label is not.
std::optional<HintedString> validate_showable(const Selector& s, bool nested) {
  using K = Selector::Kind;
  switch (s.kind()) {
    case K::Elem:
    case K::Label: return std::nullopt;
    case K::Regex:
      if (!nested) return std::nullopt;
      return HintedString("this selector cannot be used with show");
    case K::Location:
    case K::Can:
    case K::Before:
    case K::After: return HintedString("this selector cannot be used with show");
    case K::Within: {
      HintedString h("this selector cannot currently be used with show");
      h.with_hint("support for this is planned for the future");
      return h;
    }
    case K::Or:
    case K::And:
      for (const Selector& x : s.list()) {
        if (auto e = validate_showable(x, true)) return e;
      }
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

CastInfo selector_input() {
  return types_of({&types::kStr, &types::kFunc, &types::kLabel, &types::kRegex, &types::kLocation, &types::kSelector});
}

bool Cast<Selector>::castable(const Value& v) {
  switch (v.kind()) {
    case Kind::Symbol:
    case Kind::Str:
    case Kind::Label:
    case Kind::Func:
    case Kind::Type: return true;
    case Kind::Dyn: return restricted_castable(v);
    default: return false;
  }
}

HintedResult<Selector> selector_from_value(Value v) {
  if (const Selector* s = Selector::of_value(v)) return *s;
  if (v.is(Kind::Str) || v.is(Kind::Symbol)) {
    Str text = v.is(Kind::Str) ? v.as_str() : v.as_symbol().get();
    auto s = Selector::text(text.view());
    if (!s) return HintedString(std::move(s).error());
    return std::move(*s);
  }
  // A type goes through the cast to `Func` as well; either that cast fails or the kind of the
  // resulting function is tested like any other.
  if (v.is(Kind::Func) || v.is(Kind::Type)) {
    auto f = Cast<Func>::from_value(std::move(v));
    if (!f) return std::move(f).error();
    if (f->kind() != Func::Kind::Element) return HintedString("only element functions can be used as selectors");
    return Selector::elem(Element(*f->element_info()));
  }
  if (v.is(Kind::Label)) return Selector::label(v.as_label());
  if (dyn_of(v, types::kRegex)) {
    auto re = Regex::from_value(v);
    if (!re) return std::move(re).error();
    auto s = Selector::regex(*re);
    if (!s) return HintedString(std::move(s).error());
    return std::move(*s);
  }
  if (auto loc = introspection::location_of(v)) return Selector::location(*loc);
  return selector_input().error(v);
}

diag::StrResult<Selector> Selector::text(std::string_view text) {
  if (text.empty()) return std::string("text selector is empty");
  std::string escaped;
  for (char c : text) {
    // Only ASCII punctuation gets a backslash, so the bytes of multi-byte characters pass
    // unchanged and the UTF-8 stays intact: "a.b" becomes `a\.b` and matches only a literal dot.
    if (std::string_view("#$&()*+-.?[\\]^{|}~").find(c) != std::string_view::npos) escaped += '\\';
    escaped += c;
  }
  auto re = Regex::create(escaped);
  // Escaped text always compiles unless it is too large for the regex
  // engine; that refusal is an error value like any other.
  if (!re) return std::move(re).error();
  // The empty-match test of `Selector::regex` can be skipped: the text is non-empty and fully
  // literal, so its pattern needs at least one character.
  return Selector::regex_unchecked(re->into_value(), re->pattern());
}

diag::StrResult<Selector> Selector::regex(const Regex& re) {
  if (re.pattern().empty()) return std::string("regex selector is empty");
  // A pattern such as `a*` compiles but matches "", so it is refused here, while `a+` passes.
  if (re.is_match("")) return std::string("regex matches empty text");
  return Selector::regex_unchecked(re.into_value(), re.pattern());
}

// Narrower than what `castable` lets through: a string is not listed, yet it passes that test and
// is refused later with "text is not locatable".
CastInfo LocatableSelector::input() {
  return types_of({&types::kLabel, &types::kFunc, &types::kLocation, &types::kSelector});
}
bool LocatableSelector::castable(const Value& v) { return restricted_castable(v); }
HintedResult<LocatableSelector> LocatableSelector::from_value(Value v) {
  // Must come before the move below, since the error is built from `v`.
  if (!castable(v)) return input().error(v);
  auto s = selector_from_value(std::move(v));
  if (!s) return std::move(s).error();
  if (auto e = validate_locatable(*s)) return HintedString(std::move(*e));
  return LocatableSelector{std::move(*s)};
}

CastInfo ShowableSelector::input() {
  return types_of({&types::kSymbol, &types::kStr, &types::kLabel, &types::kFunc, &types::kRegex, &types::kSelector});
}
bool ShowableSelector::castable(const Value& v) { return restricted_castable(v); }
// A location passes `castable` too and is turned down only by `validate_showable`, which starts
// with `nested` false because this is the root.
HintedResult<ShowableSelector> ShowableSelector::from_value(Value v) {
  if (!castable(v)) return input().error(v);
  auto s = selector_from_value(std::move(v));
  if (!s) return std::move(s).error();
  if (auto e = validate_showable(*s, false)) return std::move(*e);
  return ShowableSelector{std::move(*s)};
}

std::string debug_text(const LocatableSelector& s) { return s.selector.debug(); }

}  // namespace lanyx_library::foundations
