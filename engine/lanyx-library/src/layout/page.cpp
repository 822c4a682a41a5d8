// The page element, paper sizes, margins, the binding and page breaks.
#include "lanyx_library/layout/page.hpp"

#include <fmt/format.h>

#include <array>
#include <cmath>
#include <mutex>
#include <vector>

#include "field_lookup.hpp"
#include "lanyx_library/foundations/element_impl.hpp"
#include "lanyx_library/foundations/style.hpp"
#include "lanyx_library/layout/place.hpp"
#include "lanyx_library/layout/values.hpp"
#include "lanyx_library/text/terms.hpp"

namespace lanyx_library::layout {

using namespace foundations;
using foundations::Value;
using lanyx_utils::Str;

// ---- Paper sizes.

namespace {

// Name, width and height in millimeters. Names are matched exactly and the first match wins, so
// they must be unique. Width may exceed height, as in `us-ledger` with 431.8 by 279.4, so no code
// may take the first number for the shorter side. `paper_docs` is built in this order and is read
// by index alongside it.
constexpr Paper kPapers[] = {
    {"a0", 841.0, 1189.0},
    {"a1", 594.0, 841.0},
    {"a2", 420.0, 594.0},
    {"a3", 297.0, 420.0},
    {"a4", 210.0, 297.0},
    {"a5", 148.0, 210.0},
    {"a6", 105.0, 148.0},
    {"a7", 74.0, 105.0},
    {"a8", 52.0, 74.0},
    {"a9", 37.0, 52.0},
    {"a10", 26.0, 37.0},
    {"a11", 18.0, 26.0},
    {"iso-b1", 707.0, 1000.0},
    {"iso-b2", 500.0, 707.0},
    {"iso-b3", 353.0, 500.0},
    {"iso-b4", 250.0, 353.0},
    {"iso-b5", 176.0, 250.0},
    {"iso-b6", 125.0, 176.0},
    {"iso-b7", 88.0, 125.0},
    {"iso-b8", 62.0, 88.0},
    {"iso-c3", 324.0, 458.0},
    {"iso-c4", 229.0, 324.0},
    {"iso-c5", 162.0, 229.0},
    {"iso-c6", 114.0, 162.0},
    {"iso-c7", 81.0, 114.0},
    {"iso-c8", 57.0, 81.0},
    {"din-d3", 272.0, 385.0},
    {"din-d4", 192.0, 272.0},
    {"din-d5", 136.0, 192.0},
    {"din-d6", 96.0, 136.0},
    {"din-d7", 68.0, 96.0},
    {"din-d8", 48.0, 68.0},
    {"sis-g5", 169.0, 239.0},
    {"sis-e5", 115.0, 220.0},
    {"ansi-a", 216.0, 279.0},
    {"ansi-b", 279.0, 432.0},
    {"ansi-c", 432.0, 559.0},
    {"ansi-d", 559.0, 864.0},
    {"ansi-e", 864.0, 1118.0},
    {"arch-a", 229.0, 305.0},
    {"arch-b", 305.0, 457.0},
    {"arch-c", 457.0, 610.0},
    {"arch-d", 610.0, 914.0},
    {"arch-e1", 762.0, 1067.0},
    {"arch-e", 914.0, 1219.0},
    {"jis-b0", 1030.0, 1456.0},
    {"jis-b1", 728.0, 1030.0},
    {"jis-b2", 515.0, 728.0},
    {"jis-b3", 364.0, 515.0},
    {"jis-b4", 257.0, 364.0},
    {"jis-b5", 182.0, 257.0},
    {"jis-b6", 128.0, 182.0},
    {"jis-b7", 91.0, 128.0},
    {"jis-b8", 64.0, 91.0},
    {"jis-b9", 45.0, 64.0},
    {"jis-b10", 32.0, 45.0},
    {"jis-b11", 22.0, 32.0},
    {"sac-d0", 764.0, 1064.0},
    {"sac-d1", 532.0, 760.0},
    {"sac-d2", 380.0, 528.0},
    {"sac-d3", 264.0, 376.0},
    {"sac-d4", 188.0, 260.0},
    {"sac-d5", 130.0, 184.0},
    {"sac-d6", 92.0, 126.0},
    {"iso-id-1", 85.6, 53.98},
    {"iso-id-2", 74.0, 105.0},
    {"iso-id-3", 88.0, 125.0},
    {"asia-f4", 210.0, 330.0},
    {"jp-shiroku-ban-4", 264.0, 379.0},
    {"jp-shiroku-ban-5", 189.0, 262.0},
    {"jp-shiroku-ban-6", 127.0, 188.0},
    {"jp-kiku-4", 227.0, 306.0},
    {"jp-kiku-5", 151.0, 227.0},
    {"jp-business-card", 91.0, 55.0},
    {"cn-business-card", 90.0, 54.0},
    {"eu-business-card", 85.0, 55.0},
    {"fr-tellière", 340.0, 440.0},
    {"fr-couronne-écriture", 360.0, 460.0},
    {"fr-couronne-édition", 370.0, 470.0},
    {"fr-raisin", 500.0, 650.0},
    {"fr-carré", 450.0, 560.0},
    {"fr-jésus", 560.0, 760.0},
    {"uk-brief", 406.4, 342.9},
    {"uk-draft", 254.0, 406.4},
    {"uk-foolscap", 203.2, 330.2},
    {"uk-quarto", 203.2, 254.0},
    {"uk-crown", 508.0, 381.0},
    {"uk-book-a", 111.0, 178.0},
    {"uk-book-b", 129.0, 198.0},
    {"us-letter", 215.9, 279.4},
    {"us-legal", 215.9, 355.6},
    {"us-tabloid", 279.4, 431.8},
    {"us-executive", 184.15, 266.7},
    {"us-foolscap-folio", 215.9, 342.9},
    {"us-statement", 139.7, 215.9},
    {"us-ledger", 431.8, 279.4},
    {"us-oficio", 215.9, 340.36},
    {"us-gov-letter", 203.2, 266.7},
    {"us-gov-legal", 215.9, 330.2},
    {"us-business-card", 88.9, 50.8},
    {"us-digest", 139.7, 215.9},
    {"us-trade", 152.4, 228.6},
    {"newspaper-compact", 280.0, 430.0},
    {"newspaper-berliner", 315.0, 470.0},
    {"newspaper-broadsheet", 381.0, 578.0},
    {"presentation-16-9", 297.0, 167.0625},
    {"presentation-4-3", 280.0, 210.0},
};

// One millimeter is 360 raw units, so a width of 210 becomes 75600 and a height of 297 becomes
// 106920. A NaN becomes zero so that it cannot spread into later length arithmetic and
// comparisons.
Abs mm_to_abs(double mm) {
  double raw = mm * 360.0;
  return Abs::of(std::isnan(raw) ? 0.0 : raw);
}

// "841.0", "215.9", "167.0625": the shortest form, with a decimal point.
std::string float_text(double v) {
  // A whole number may be formatted without a point, so "841" gains ".0", while "167.0625" is left
  // alone. Text with an exponent is also left alone, since a ".0" after the exponent would not be
  // a number.
  std::string s = fmt::format("{}", v);
  if (s.find_first_of(".e") == std::string::npos) s += ".0";
  return s;
}

// The documentation lines of the accepted papers, made once.
const std::vector<std::string>& paper_docs() {
  // A function-local static is initialized once, even when several threads call at the same time.
  // Entry i describes paper i of `kPapers`; `Cast<Paper>::input` depends on that pairing.
  static const std::vector<std::string> docs = [] {
    std::vector<std::string> out;
    for (const Paper& p : kPapers) {
      out.push_back("A paper that is\n" + float_text(p.width_mm) + "\n\u00D7\n" +
                    float_text(p.height_mm) + "\nmillimeters in size.");
    }
    return out;
  }();
  return docs;
}

// Returns null for a value that is not a string and for an unknown name. The comparison is exact,
// so "A4" does not find "a4". The result points into the static table, so it stays valid and must
// not be freed.
const Paper* find_paper(const Value& v) {
  if (!v.is(Kind::Str)) return nullptr;
  std::string_view s = v.as_str().view();
  for (const Paper& p : kPapers) {
    if (p.name == s) return &p;
  }
  return nullptr;
}

}  // namespace

// The page defaults use this constant without searching the table. It repeats the numbers of the
// "a4" entry, so the two must be changed together.
const Paper Paper::kA4{"a4", 210.0, 297.0};
std::span<const Paper> Paper::all() { return kPapers; }
Abs Paper::width() const { return mm_to_abs(width_mm); }
Abs Paper::height() const { return mm_to_abs(height_mm); }

// The documented default of `paper` reads as its name; papers have no script
// value of their own.
Value into_value(const Paper& p) { return Value::str(Str(p.name)); }
std::string debug_text(const Paper& p) { return "Paper(" + std::string(p.name) + ")"; }

// ---- Margins.

namespace {

template <class T>
std::string side_debug(const std::optional<T>& v) {
  return v ? "Some(" + debug_text(*v) + ")" : "None";
}

// `two_sided` has three states and each prints differently: "None" means the margin never said,
// which is not the same as "Some(false)".
template <class T>
std::string margin_debug(const Margin<T>& m) {
  const auto& s = m.sides;
  std::string two = m.two_sided ? (*m.two_sided ? "Some(true)" : "Some(false)") : "None";
  return "Margin { sides: Sides { left: " + side_debug(s.left) + ", top: " + side_debug(s.top) +
         ", right: " + side_debug(s.right) + ", bottom: " + side_debug(s.bottom) +
         " }, two_sided: " + two + " }";
}

// Turns a margin back into the shape a script would write: one amount where that loses no side,
// else a dictionary of the sides that are set. `entry` converts a single side, which lets page
// margins and bleeds share this code although their side types differ.
template <class T, class F>
Value margin_into_value(const Margin<T>& m, F&& entry) {
  const auto& s = m.sides;
  bool two = m.two_sided.value_or(false);
  // A two-sided margin is never collapsed, because a single amount could not carry that flag.
  // Testing `s.left` guards the dereference: a margin with no side set falls through and becomes
  // an empty dictionary.
  if (!two && s.is_uniform() && s.left) return entry(*s.left);
  Dict d;
  if (s.top) d.insert(Str("top"), entry(*s.top));
  if (s.bottom) d.insert(Str("bottom"), entry(*s.bottom));
  // The left slot holds the inside margin when the pages are two-sided, and the right slot the
  // outside one, so only the key names change. `margin_from_dict` stores them by the same rule.
  if (s.left) d.insert(Str(two ? "inside" : "left"), entry(*s.left));
  if (s.right) d.insert(Str(two ? "outside" : "right"), entry(*s.right));
  return Value::dict(std::move(d));
}

Value smart_rel_value(const Smart<Rel<Length>>& r) {
  return r.is_auto() ? Value::auto_() : Value::relative(r.custom_value());
}
Value rel_value(const Rel<Length>& r) { return Value::relative(r); }

// The dictionary form of a margin, keys taken in their documented order.
template <class T>
HintedResult<Margin<T>> margin_from_dict(Dict d) {
  // The position of a key here is its index in `got`, and the references below name those indices
  // by hand. Reordering this list means changing them too. The order also decides which of several
  // bad values is reported.
  static constexpr const char* kTake[] = {"rest",    "x",      "y",    "top",  "bottom",
                                          "outside", "inside", "left", "right"};
  std::optional<T> got[9];
  for (size_t i = 0; i < 9; ++i) {
    // `d` is this function's own copy, so taking keys out of it leaves the caller's dictionary
    // alone. What is left at the end is what nobody asked for.
    auto r = detail::take<T>(d, kTake[i]);
    if (!r) return std::move(r).error();
    got[i] = std::move(*r);
  }
  const auto &rest = got[0], &x = got[1], &y = got[2], &top = got[3], &bottom = got[4],
             &outside = got[5], &inside = got[6], &left = got[7], &right = got[8];
  // Only presence counts here: `inside: auto` is a given key as much as `inside: 1cm` is.
  bool inner_outer = inside || outside;
  bool left_right = left || right;
  // Both pairs fill the same two slots, so a mix such as `left` with `outside` has no clear
  // meaning and is refused. This is tested before unknown keys, so it is the error reported when
  // both apply.
  if (inner_outer && left_right) {
    return HintedString("`inside` and `outside` are mutually exclusive with `left` and `right`");
  }
  // Every accepted key has been taken by now, so anything remaining is unknown. The list of valid
  // keys is only needed on this path and is made once for each side type.
  if (!d.empty()) {
    static const std::vector<std::string> kValid{"left",   "top", "right", "bottom", "outside",
                                                 "inside", "x",   "y",     "rest"};
    return detail::unexpected_keys(d, &kValid);
  }
  // Returns the first value that is present, so the callers list the most specific key first.
  auto first = [](std::initializer_list<const std::optional<T>*> list) -> std::optional<T> {
    for (const auto* o : list) {
      if (*o) return *o;
    }
    return std::nullopt;
  };
  // For `rest: 1cm, x: 2cm, left: 3cm`, left is 3cm, right takes 2cm from `x`, and top and bottom
  // take 1cm from `rest`. A side that no key covers stays empty and can still be filled by `fold`.
  Margin<T> m;
  m.sides.top = first({&top, &y, &rest});
  m.sides.bottom = first({&bottom, &y, &rest});
  m.sides.left = first({&inside, &left, &x, &rest});
  m.sides.right = first({&outside, &right, &x, &rest});
  // With only `x`, `y`, `top`, `bottom` or `rest`, neither branch runs and the flag stays empty,
  // because those keys say nothing about the choice.
  if (inner_outer) {
    m.two_sided = true;
  } else if (left_right) {
    m.two_sided = false;
  }
  return m;
}

}  // namespace

// Combines an inner margin with the one around it, side by side. An inner `auto` replaces the
// outer margin entirely, and an outer `auto` has no sides to lend, so in both cases the inner one
// is returned as it is. Otherwise an inner `left: 1cm` over an outer 2cm on all sides gives 1cm on
// the left and 2cm elsewhere.
PageMargin fold(PageMargin inner, const PageMargin& outer) {
  if (inner.is_auto() || outer.is_auto()) return inner;
  Margin<Smart<Rel<Length>>> m = inner.custom_value();
  const auto& o = outer.custom_value().sides;
  // Tests whether the side is present, not whether it is `auto`: a side set to `auto` counts as
  // given and keeps the outer amount out.
  auto pick = [](std::optional<Smart<Rel<Length>>>& in,
                 const std::optional<Smart<Rel<Length>>>& out) {
    if (!in) in = out;
  };
  pick(m.sides.left, o.left);
  pick(m.sides.top, o.top);
  pick(m.sides.right, o.right);
  pick(m.sides.bottom, o.bottom);
  return PageMargin::custom(std::move(m));
}

// `auto` can stand for the whole margin or for one side. The whole is handled here, a single side
// by `smart_rel_value`.
Value into_value(const PageMargin& m) {
  if (m.is_auto()) return Value::auto_();
  return margin_into_value(m.custom_value(), smart_rel_value);
}
Value into_value(const Bleed& m) { return margin_into_value(m, rel_value); }
std::string debug_text(const PageMargin& m) {
  return m.is_auto() ? "Auto" : "Custom(" + margin_debug(m.custom_value()) + ")";
}
std::string debug_text(const Bleed& m) { return margin_debug(m); }

// ---- Binding and number alignment.

Value into_value(Binding b) {
  // A binding is shown to scripts as an alignment, the same form that its cast reads.
  return into_value(b == Binding::Left ? Alignment::kLeft : Alignment::kRight);
}
std::string debug_text(Binding b) { return b == Binding::Left ? "Left" : "Right"; }

// Goes through the general alignment type, so a page number alignment reads like any other
// alignment.
Value into_value(const PageNumberAlign& a) { return into_value(a.widen()); }
std::string debug_text(const PageNumberAlign& a) { return debug_text(a.widen()); }

// ---- Parity.

Value into_value(Parity p) { return Value::str(Str(p == Parity::Even ? "even" : "odd")); }
std::string debug_text(Parity p) { return p == Parity::Even ? "Even" : "Odd"; }

}  // namespace lanyx_library::layout

namespace lanyx_library::foundations {

using layout::Bleed;
using layout::PageMargin;
using layout::Paper;
using layout::Parity;

std::string debug_text(NonZero<uint64_t> n) { return std::to_string(n.v); }

// `docs` is indexed in step with `Paper::all()`. Both come from `kPapers`, so the lengths and the
// order agree.
CastInfo Cast<Paper>::input() {
  const auto& docs = layout::paper_docs();
  std::vector<CastInfo> list;
  size_t i = 0;
  for (const Paper& p : Paper::all())
    list.push_back(CastInfo::value(Value::str(Str(p.name)), docs[i++]));
  return CastInfo::union_of(std::move(list));
}
// Uses the same lookup as `from_value`, so a value that passes here also converts.
bool Cast<Paper>::castable(const Value& v) { return layout::find_paper(v) != nullptr; }
HintedResult<Paper> Cast<Paper>::from_value(Value v) {
  if (const Paper* p = layout::find_paper(v)) return *p;
  return error(v);
}

CastInfo Cast<PageMargin>::input() {
  return CastInfo::type(types::kRelative) + CastInfo::type(types::kAuto) +
         CastInfo::type(types::kDict);
}
// A dictionary passes on its kind alone. Bad keys or amounts inside it only come to light in
// `from_value`.
bool Cast<PageMargin>::castable(const Value& v) {
  return v.is_auto() || Cast<Rel>::castable(v) || v.is(Kind::Dict);
}
// Accepts `auto`, one amount or a dictionary. Every branch that moves `v` also returns, so the
// later tests and the final error still see the intact value.
HintedResult<PageMargin> Cast<PageMargin>::from_value(Value v) {
  if (v.is_auto()) return PageMargin();
  if (Cast<Rel>::castable(v)) {
    auto r = Cast<Rel>::from_value(std::move(v));
    if (!r) return std::move(r).error();
    layout::Margin<Smart<Rel>> m;
    // A single 2cm fills all four sides, so nothing is left for an outer margin to fill in. The
    // two-sided flag is not touched.
    m.sides = layout::Sides<std::optional<Smart<Rel>>>::splat(Smart<Rel>::custom(*r));
    return PageMargin::custom(std::move(m));
  }
  if (v.is(Kind::Dict)) {
    // Reading the sides as `Smart<Rel>` is what allows `auto` for a single side, as in `(left:
    // auto, rest: 1cm)`.
    auto m = layout::margin_from_dict<Smart<Rel>>(v.as_dict());
    if (!m) return std::move(m).error();
    return PageMargin::custom(std::move(*m));
  }
  return error(v);
}

CastInfo Cast<Bleed>::input() {
  return CastInfo::type(types::kRelative) + CastInfo::type(types::kDict);
}
bool Cast<Bleed>::castable(const Value& v) { return Cast<Rel>::castable(v) || v.is(Kind::Dict); }
// Works like the page margin cast but without `auto`, neither for the whole nor for a side, since
// bleed sides are plain relative lengths.
HintedResult<Bleed> Cast<Bleed>::from_value(Value v) {
  if (Cast<Rel>::castable(v)) {
    auto r = Cast<Rel>::from_value(std::move(v));
    if (!r) return std::move(r).error();
    Bleed m;
    m.sides = layout::Sides<std::optional<Rel>>::splat(*r);
    return m;
  }
  if (v.is(Kind::Dict)) return layout::margin_from_dict<Rel>(v.as_dict());
  return error(v);
}

CastInfo Cast<layout::Binding>::input() { return CastInfo::type(types::kAlignment); }
// Wider than `from_value` on purpose of the types: any alignment passes here, and `from_value`
// then narrows it to two.
bool Cast<layout::Binding>::castable(const Value& v) {
  return Cast<layout::Alignment>::castable(v);
}
// A value that is no alignment gets the general cast error, while an alignment other than the two,
// such as `center`, gets the message naming the choices. The whole alignment is compared, so `left
// + top` is refused as well.
HintedResult<layout::Binding> Cast<layout::Binding>::from_value(Value v) {
  auto a = layout::alignment_of(v);
  if (!a) return error(v);
  if (*a == layout::Alignment::kLeft) return layout::Binding::Left;
  if (*a == layout::Alignment::kRight) return layout::Binding::Right;
  return HintedString("must be `left` or `right`");
}

CastInfo Cast<Parity>::input() {
  return CastInfo::value(Value::str(Str("even")), "Next page will be an even page.") +
         CastInfo::value(Value::str(Str("odd")), "Next page will be an odd page.");
}
bool Cast<Parity>::castable(const Value& v) {
  return v.is(Kind::Str) && (v.as_str().view() == "even" || v.as_str().view() == "odd");
}
HintedResult<Parity> Cast<Parity>::from_value(Value v) {
  // `castable` admits just the two strings, so whatever is not "even" here must be "odd".
  if (castable(v)) return v.as_str().view() == "even" ? Parity::Even : Parity::Odd;
  return error(v);
}

}  // namespace lanyx_library::foundations

namespace lanyx_library::layout {

// ---- The page element.

namespace {

// The default size is a fixed length with a zero em part, so it does not change with the font
// size.
Smart<Length> default_page_width() {
  return Smart<Length>::custom(Length{Paper::kA4.width(), Em::zero()});
}
Smart<Length> default_page_height() {
  return Smart<Length>::custom(Length{Paper::kA4.height(), Em::zero()});
}
NonZero<uint64_t> default_page_columns() { return NonZero<uint64_t>{1}; }
// Centered at the bottom. `Tag::Both` marks that the horizontal and the vertical part are both
// given.
PageNumberAlign default_page_number_align() {
  return PageNumberAlign{Alignment::Tag::Both, HAlignment::Center, OuterVAlignment::Bottom};
}
Rel<Length> default_page_edge_shift() { return Rel<Length>{Ratio::of(0.3), Length::zero()}; }

using PageField = PageElem::Field;

// Reads one named argument into one page field. An empty result means success, which is what
// `LNX_TRY` expects. An absent argument writes no style, so a value set further out keeps its
// effect. For an optional `T` the outer optional says whether the argument was given and the inner
// one whether it is `none`, so `numbering: none` is still written.
template <class T>
std::optional<diag::Diagnostics> set_named(Args& args, Styles& s, std::string_view name,
                                           PageField f) {
  auto r = args.template named<T>(name);
  if (!r) return std::move(r).error();
  if (*r) styles::set(s, PageElem::VTABLE, uint8_t(f), std::move(**r));
  return std::nullopt;
}

// Turns the arguments into page styles and stops at the first bad one. The paper is read first
// because width and height fall back to it. For "a4" with `width: 100mm`, the width is 100mm and
// the height 297mm.
SourceResult<Styles> page_set(Engine&, Args& args) {
  Styles s;
// Leaves `page_set` itself with the diagnostics, so it works only inside a function returning a
// `SourceResult`.
#define LNX_TRY(expr) \
  if (auto err = (expr)) return std::move(*err);
  auto named_paper = args.template named<Paper>("paper");
  if (!named_paper) return std::move(named_paper).error();
  std::optional<Paper> paper = *named_paper;
  // The positional paper is looked for only when no `paper:` was given.
  if (!paper) {
    auto found = args.template find<Paper>();
    if (!found) return std::move(found).error();
    paper = *found;
  }
  // An explicit width or height wins over the paper for its axis only.
  auto width = args.template named<Smart<Length>>("width");
  if (!width) return std::move(width).error();
  // Tests whether the argument is absent, not whether it is `auto`: an explicit `width: auto` is
  // kept even when a paper is named.
  if (!*width && paper) *width = Smart<Length>::custom(Length{paper->width(), Em::zero()});
  if (*width) styles::set(s, PageElem::VTABLE, uint8_t(PageField::width), **width);
  auto height = args.template named<Smart<Length>>("height");
  if (!height) return std::move(height).error();
  if (!*height && paper) *height = Smart<Length>::custom(Length{paper->height(), Em::zero()});
  if (*height) styles::set(s, PageElem::VTABLE, uint8_t(PageField::height), **height);
  LNX_TRY(set_named<bool>(args, s, "flipped", PageField::flipped));
  LNX_TRY(set_named<PageMargin>(args, s, "margin", PageField::margin));
  LNX_TRY(set_named<Bleed>(args, s, "bleed", PageField::bleed));
  LNX_TRY(set_named<Smart<Binding>>(args, s, "binding", PageField::binding));
  LNX_TRY(set_named<NonZero<uint64_t>>(args, s, "columns", PageField::columns));
  // The nested type keeps three cases apart: `auto`, `none` and a paint.
  LNX_TRY(set_named<Smart<std::optional<visualize::Paint>>>(args, s, "fill", PageField::fill));
  LNX_TRY(set_named<std::optional<model::Numbering>>(args, s, "numbering", PageField::numbering));
  LNX_TRY(set_named<Smart<std::optional<Content>>>(args, s, "supplement", PageField::supplement));
  LNX_TRY(set_named<PageNumberAlign>(args, s, "number-align", PageField::number_align));
  LNX_TRY(set_named<Smart<std::optional<Content>>>(args, s, "header", PageField::header));
  LNX_TRY(set_named<Rel<Length>>(args, s, "header-ascent", PageField::header_ascent));
  LNX_TRY(set_named<Smart<std::optional<Content>>>(args, s, "footer", PageField::footer));
  LNX_TRY(set_named<Rel<Length>>(args, s, "footer-descent", PageField::footer_descent));
  LNX_TRY(set_named<std::optional<Content>>(args, s, "background", PageField::background));
  LNX_TRY(set_named<std::optional<Content>>(args, s, "foreground", PageField::foreground));
#undef LNX_TRY
  return s;
}

// A page run: the body between a weak break and the boundary break, styled
// with the page properties; no page element is made.
SourceResult<Content> page_construct(Engine& engine, Args& args) {
  // The page arguments are taken before the body is expected, so a positional paper name is
  // already out of the way by then.
  auto s = page_set(engine, args);
  if (!s) return std::move(s).error();
  auto body = args.template expect<Content>("body");
  if (!body) return std::move(body).error();
  // The flush comes ahead of the body, so that floats still pending are asked to be placed before
  // the run's own content.
  Content run = content::sequence({PagebreakElem::shared_weak(), FlushElem{}.pack(),
                                   std::move(*body), PagebreakElem::shared_boundary()});
  // The call is where the run's page properties are set, as a set rule's.
  styles::set_span(*s, args.span);
  // The styles wrap the whole sequence, so both breaks carry the run's page properties too, not
  // only the body.
  return content::styled_with_map(std::move(run), std::move(*s));
}

}  // namespace

LANYX_ELEMENT_DEFINE(PageElem, LANYX_PAGE_ELEM_FIELDS)
LANYX_ELEMENT_VTABLE(PageElem, .name = "page", .title = "Page",
                     .docs = "Layouts its child onto one or multiple pages.", .file = __FILE__,
                     .type_name = "PageElem", .field_id = &stored_field_id,
                     .construct = &page_construct, .set = &page_set);

Str PageElem::local_name_in(const StyleChain& styles) {
  static constexpr text::lang::LocalName kName{"page"};
  return Str(kName.local_name_in(styles));
}

// ---- Page breaks.

namespace {

// `boundary` is fed by hand after the listed fields. Both shared breaks have `weak` set, so
// without this step they would hash alike. The header must belong to a `PagebreakElem`, as the
// cast is unchecked.
u128 hash_pagebreak(const content_detail::Header* h) {
  const PagebreakElem& e = static_cast<const content_detail::Inner<PagebreakElem>*>(h)->payload;
  lanyx_utils::hash::StableHasher hasher;
  lanyx_utils::hash::DynSinkOf<lanyx_utils::hash::StableHasher> sink(hasher);
  PagebreakElem::hash_fields(e, sink);
  lanyx_utils::hash::feed(sink, e.boundary);
  return hasher.finish128();
}

// Prints `boundary` as well, so the two kinds of weak break can be told apart in debug output.
std::string debug_pagebreak(const Content& c, bool pretty) {
  const PagebreakElem& e = c.payload<PagebreakElem>();
  return elem_impl::debug_struct("PagebreakElem",
                                 {{"weak", debug_text(e.weak)},
                                  {"to", debug_text(e.to)},
                                  {"boundary", debug_text(e.boundary)}},
                                 pretty);
}

// Both shared breaks are weak. `boundary` is set only when asked for, and otherwise left unset
// rather than written as false.
Content shared_break(bool boundary) {
  PagebreakElem e;
  e.weak.set(true);
  if (boundary) e.boundary.set(true);
  return std::move(e).pack();
}

}  // namespace

LANYX_ELEMENT_DEFINE(PagebreakElem, LANYX_PAGEBREAK_ELEM_FIELDS)
LANYX_ELEMENT_VTABLE(PagebreakElem, .name = "pagebreak", .title = "Page Break",
                     .docs = "A manual page break.", .file = __FILE__, .type_name = "PagebreakElem",
                     .hash = &hash_pagebreak, .debug = &debug_pagebreak);

// Built on first use and then reused, so a page run does not make a new break each time.
Content PagebreakElem::shared_weak() {
  static const Content shared = shared_break(false);
  return shared;
}
Content PagebreakElem::shared_boundary() {
  static const Content shared = shared_break(true);
  return shared;
}

}  // namespace lanyx_library::layout
