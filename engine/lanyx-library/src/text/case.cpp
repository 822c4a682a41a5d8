// Letter case: `upper`, `lower` and the conversion they share.
#include "lanyx_library/text/case.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "lanyx_library/foundations/native.hpp"
#include "lanyx_library/foundations/style.hpp"
#include "lanyx_library/foundations/ty.hpp"
#include "lanyx_library/text/elem.hpp"

namespace lanyx_library::foundations {
// Reduces four kinds of value to the two a Caseable holds: a symbol becomes its text and none
// becomes empty content. castable and from_value have to list the same kinds, or a value could
// pass the check and then fail to convert.
template <>
struct Cast<text::Caseable> {
  static CastInfo input() { return CastInfo::type(types::kStr) + CastInfo::type(types::kContent); }
  static CastInfo output() { return input(); }
  static bool castable(const Value& v) {
    return v.is(Kind::Str) || v.is(Kind::Symbol) || v.is(Kind::Content) || v.is_none();
  }
  static HintedResult<text::Caseable> from_value(Value v) {
    if (v.is(Kind::Str)) return text::Caseable{v.as_str()};
    if (v.is(Kind::Symbol)) return text::Caseable{v.as_symbol().get()};
    if (v.is(Kind::Content)) return text::Caseable{v.as_content()};
    if (v.is_none()) return text::Caseable{Content::empty()};
    return input().error(v);
  }
};
}  // namespace lanyx_library::foundations

namespace lanyx_library::text {

std::string debug_text(Case v) { return v == Case::Lower ? "Lower" : "Upper"; }

// Goes through ICU's UTF-16 string, since full case mapping can change the length: "straße"
// becomes "STRASSE" in upper case. The byte length is passed as int32_t, so the text must fit that
// range.
std::string convert_case(std::string_view text, Case which) {
  icu::UnicodeString s =
      icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), int32_t(text.size())));
  // The root locale: the mappings do not depend on the text's language.
  if (which == Case::Upper)
    s.toUpper(icu::Locale::getRoot());
  else
    s.toLower(icu::Locale::getRoot());
  // toUTF8String appends to its target, so it has to start out empty.
  std::string out;
  s.toUTF8String(out);
  return out;
}

// A string is converted at once. Content keeps its text and gets a letter-case style instead, so
// the conversion is left to the code that reads that style.
Caseable change_case(Caseable text, Case which) {
  if (auto* s = std::get_if<foundations::Str>(&text.v))
    return Caseable{foundations::Str(convert_case(s->view(), which))};
  foundations::Styles styles;
  TextElem::set_letter_case(styles, which);
  return Caseable{foundations::content::styled_with_map(
      std::get<foundations::Content>(std::move(text.v)), std::move(styles))};
}

namespace {

using foundations::Value;
namespace native = foundations::native;

// Unwraps the variant so that the result has the same form as the input: a string stays a string
// and content stays content.
Value into(Caseable c) {
  if (auto* s = std::get_if<foundations::Str>(&c.v)) return Value::str(std::move(*s));
  return Value::content(std::get<foundations::Content>(std::move(c.v)));
}
Value upper(Caseable text) { return into(change_case(std::move(text), Case::Upper)); }
Value lower(Caseable text) { return into(change_case(std::move(text), Case::Lower)); }

constexpr foundations::NativeParam kCaseParams[] = {
    native::required("text", "The text to convert."),
};
// Serves as the return type of both functions, which matches the input because change_case keeps
// the variant's alternative.
foundations::CastInfo caseable_type() { return foundations::Cast<Caseable>::input(); }

}  // namespace

LANYX_NATIVE(kUpper, upper, kCaseParams, .file = "text/case", .name = "upper", .title = "Uppercase",
             .docs = "Converts a string or content to uppercase.", .qualified_name = "upper",
             .build_returns = caseable_type);
LANYX_NATIVE(kLower, lower, kCaseParams, .file = "text/case", .name = "lower", .title = "Lowercase",
             .docs = "Converts a string or content to lowercase.", .qualified_name = "lower",
             .build_returns = caseable_type);

// Returns the address of the static function data, so the caller does not own it and must not free
// it.
const foundations::NativeFuncData* upper_func() { return &kUpper; }
const foundations::NativeFuncData* lower_func() { return &kLower; }

}  // namespace lanyx_library::text
