// Accents.
#include "lanyx_library/math/accent.hpp"

#include <fmt/format.h>

#include "lanyx_library/foundations/element_impl.hpp"
#include "lanyx_library/foundations/leaf_elems.hpp"
#include "lanyx_library/foundations/native.hpp"
#include "lanyx_library/foundations/str.hpp"
#include "lanyx_library/foundations/ty.hpp"
#include "lanyx_library/layout/values.hpp"
#include "lanyx_library/math/math.hpp"

namespace lanyx_library::math {

using foundations::Str;
using foundations::Value;
using RelLength = MathRel;

namespace {
struct Row {
  char32_t mark;
  std::string_view forms[4];
};
// Each combining mark with its spacing forms; no character stands in two
// rows.
constexpr Row kRows[] = {
    {U'\u0300', {"\u0060"}},
    {U'\u0301', {"\u00B4"}},
    {U'\u0302', {"\u005E", "\u02C6"}},
    {U'\u0303', {"\u007E", "\u223C", "\u02DC"}},
    {U'\u0304', {"\u00AF"}},
    {U'\u0305', {"\u002D", "\u2013", "\u203E", "\u2212"}},
    {U'\u0306', {"\u02D8"}},
    {U'\u0307', {"\u002E", "\u02D9", "\u22C5"}},
    {U'\u0308', {"\u00A8"}},
    {U'\u20DB', {}},
    {U'\u20DC', {}},
    {U'\u030A', {"\u2218", "\u25CB"}},
    {U'\u030B', {"\u02DD"}},
    {U'\u030C', {"\u02C7"}},
    {U'\u20D6', {"\u2190"}},
    {U'\u20D7', {"\u2192", "\u27F6"}},
    {U'\u20E1', {"\u2194", "\u2194\uFE0E", "\u27F7"}},
    {U'\u20D0', {"\u21BC"}},
    {U'\u20D1', {"\u21C0"}},
};

// The empty check skips unused slots. Without it, empty text would match the first row that has a
// spare slot, and combining("") would return U+0300.
bool has_form(const Row& row, std::string_view text) {
  for (std::string_view f : row.forms) {
    if (!f.empty() && f == text) return true;
  }
  return false;
}

// The one character of the text, if it has exactly one.
std::optional<char32_t> single_char(std::string_view text) {
  if (text.empty()) return std::nullopt;
  size_t pos = 0;
  char32_t c = foundations::str::next_char(text, pos);
  if (pos != text.size()) return std::nullopt;
  return c;
}

// Selects characters that debug_text writes as a hex escape: control characters, combining marks,
// variation selectors and zero-width characters. Printed raw they would be invisible or would
// attach to the quote before them. The marks in kRows all fall in these ranges.
bool is_escaped(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c >= 0x0300 && c <= 0x036F) || (c >= 0x20D0 && c <= 0x20FF) ||
         (c >= 0xFE00 && c <= 0xFE0F) || c == 0x200B || c == 0x200C || c == 0x200D;
}
}  // namespace

std::optional<char32_t> Accent::combining(std::string_view text) {
  if (auto c = single_char(text)) {
    for (const Row& row : kRows) {
      if (row.mark == *c || has_form(row, text)) return row.mark;
    }
    return std::nullopt;
  }
  for (const Row& row : kRows) {
    if (has_form(row, text)) return row.mark;
  }
  return std::nullopt;
}

// Writes the stored character as a one-character string, which Cast<Accent>::from_value can read
// back.
Value into_value(const Accent& a) { return Value::str(Str(foundations::str::encode(a.c))); }
std::string debug_text(const Accent& a) {
  if (is_escaped(a.c)) return fmt::format("Accent('\\u{{{:x}}}')", uint32_t(a.c));
  return "Accent('" + foundations::str::encode(a.c) + "')";
}

LANYX_ELEMENT_DEFINE(AccentElem, LANYX_MATH_ACCENT_FIELDS)
LANYX_ELEMENT_VTABLE(AccentElem, .name = "accent", .title = "Accent",
                     .docs =
                         "Attaches an accent to a base.\n\n$ accent(a, arrow) = arrow(a) $\n\nThe accents: "
                         "`grave`, `acute`, `hat`, `tilde`, `macron`, `dash`, `breve`, `dot`, "
                         "`dot.double` or `diaer`, `dot.triple`, `dot.quad`, `circle`, `acute.double`, "
                         "`caron`, `arrow.l` or `<-`, `arrow` or `->`, `arrow.l.r`, `harpoon.lt` and "
                         "`harpoon`.",
                     .file = __FILE__, .type_name = "AccentElem", .capabilities = kMathCaps);

namespace {
// The mark is a template argument, so each instantiation is a separate function that LANYX_NATIVE
// can name. Size and dotless are set just when the caller passed them; otherwise the fields stay
// unset and no default is stored in the element.
template <char32_t Mark>
Content accent_with(Content base, std::optional<RelLength> size, std::optional<bool> dotless) {
  AccentElem e;
  e.base = std::move(base);
  e.accent = Accent{Mark};
  if (size) e.size.set(*size);
  if (dotless) e.dotless.set(*dotless);
  return std::move(e).pack();
}
// Listed in the order of accent_with's parameters: base, size, dotless.
constexpr foundations::NativeParam kAccentParams[] = {
    foundations::native::required("base", "The base to which the accent is applied."),
    foundations::native::named("size", "The size of the accent, relative to the width of the base."),
    foundations::native::named("dotless",
                               "Whether to remove the dot on top of lowercase i and j when adding a top accent."),
};
foundations::CastInfo content_type() { return foundations::CastInfo::type(foundations::types::kContent); }
}  // namespace

// The generated functions, one per row, in the rows' order.
#define LANYX_ACCENT_FN(id, mark, text)                                                                                \
  LANYX_NATIVE(id, accent_with<char32_t(0x##mark)>, kAccentParams, .name = "(..) => ..", .title = "Accent (" text ")", \
               .docs = "Adds the accent " text " on an expression.", .build_returns = content_type);
namespace {
// The macro pastes the second argument after 0x to form the template argument, so it must be bare
// hex digits. The third is joined to neighbouring string literals and must be a literal too. Both
// have to denote the same character.
LANYX_ACCENT_FN(kAccent0300, 0300, "\u0300")
LANYX_ACCENT_FN(kAccent0301, 0301, "\u0301")
LANYX_ACCENT_FN(kAccent0302, 0302, "\u0302")
LANYX_ACCENT_FN(kAccent0303, 0303, "\u0303")
LANYX_ACCENT_FN(kAccent0304, 0304, "\u0304")
LANYX_ACCENT_FN(kAccent0305, 0305, "\u0305")
LANYX_ACCENT_FN(kAccent0306, 0306, "\u0306")
LANYX_ACCENT_FN(kAccent0307, 0307, "\u0307")
LANYX_ACCENT_FN(kAccent0308, 0308, "\u0308")
LANYX_ACCENT_FN(kAccent20DB, 20DB, "\u20DB")
LANYX_ACCENT_FN(kAccent20DC, 20DC, "\u20DC")
LANYX_ACCENT_FN(kAccent030A, 030A, "\u030A")
LANYX_ACCENT_FN(kAccent030B, 030B, "\u030B")
LANYX_ACCENT_FN(kAccent030C, 030C, "\u030C")
LANYX_ACCENT_FN(kAccent20D6, 20D6, "\u20D6")
LANYX_ACCENT_FN(kAccent20D7, 20D7, "\u20D7")
LANYX_ACCENT_FN(kAccent20E1, 20E1, "\u20E1")
LANYX_ACCENT_FN(kAccent20D0, 20D0, "\u20D0")
LANYX_ACCENT_FN(kAccent20D1, 20D1, "\u20D1")

constexpr const foundations::NativeFuncData* kFuncs[] = {
    &kAccent0300, &kAccent0301, &kAccent0302, &kAccent0303, &kAccent0304, &kAccent0305, &kAccent0306,
    &kAccent0307, &kAccent0308, &kAccent20DB, &kAccent20DC, &kAccent030A, &kAccent030B, &kAccent030C,
    &kAccent20D6, &kAccent20D7, &kAccent20E1, &kAccent20D0, &kAccent20D1};
// Compares the lengths and not the order. A new row needs its function at the same index in
// kFuncs, as with U+20DB at index 9 in both; two swapped entries would still compile and give the
// wrong accent.
static_assert(std::size(kFuncs) == std::size(kRows));
}  // namespace
#undef LANYX_ACCENT_FN

std::optional<foundations::Func> get_accent_func(std::string_view text) {
  std::optional<char32_t> mark = Accent::combining(text);
  if (!mark) return std::nullopt;
  for (size_t i = 0; i < std::size(kRows); ++i) {
    if (kRows[i].mark == *mark) return foundations::Func::native(kFuncs[i]);
  }
  return std::nullopt;
}

}  // namespace lanyx_library::math

namespace lanyx_library::foundations {

namespace {
// The table is asked first, so that a spacing form turns into its combining mark and the
// two-character arrow form is accepted. Any other single character is then kept as it stands: "x"
// gives an accent of 'x'. Empty or longer text fails with the caller's message.
HintedResult<math::Accent> accent_from_text(std::string_view text, const char* failure) {
  if (auto mark = math::Accent::combining(text)) return math::Accent{*mark};
  if (auto c = math::single_char(text)) return math::Accent{*c};
  return HintedString(failure);
}
}  // namespace

CastInfo Cast<math::Accent>::input() { return CastInfo::type(types::kStr) + CastInfo::type(types::kContent); }
// Looks at the kind alone. A string such as "ab" is castable here and still fails in from_value.
bool Cast<math::Accent>::castable(const Value& v) {
  return v.is(Kind::Str) || v.is(Kind::Symbol) || v.is_none() || v.is(Kind::Content);
}
HintedResult<math::Accent> Cast<math::Accent>::from_value(Value v) {
  if (v.is(Kind::Str)) return accent_from_text(v.as_str().view(), "expected exactly one character");
  if (v.is(Kind::Symbol)) return accent_from_text(v.as_symbol().get().view(), "expected exactly one character");
  if (v.is_none() || v.is(Kind::Content)) {
    // None takes the same path as content, through the Content cast. Of the resulting content just
    // a SymbolElem is accepted, and its text follows the same rules as a string.
    auto c = Cast<Content>::from_value(std::move(v));
    if (!c) return std::move(c).error();
    if (c->is<SymbolElem>())
      return accent_from_text(c->payload<SymbolElem>().text.view(), "expected a single-codepoint symbol");
    return HintedString("expected a single-codepoint symbol");
  }
  return error(v);
}

}  // namespace lanyx_library::foundations
