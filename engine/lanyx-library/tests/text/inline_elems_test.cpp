// What the decoration, script and small-capitals elements resolve to under a
// style chain: the records their paged rules put into the text style.
#include <gtest/gtest.h>

#include "lanyx_library/foundations/style_chain.hpp"
#include "lanyx_library/text/elem.hpp"

namespace lanyx_library::text {
namespace {

using foundations::Smart;
using layout::Length;
using visualize::Stroke;

// The smallest body the elements here can wrap. It is also passed bare where a test needs content
// that is not a decoration.
Content body() { return TextElem::packed(std::string_view("a")); }

// A style set holding just a text size, the base that em lengths resolve against: with
// `sized(10)`, 0.2em becomes 2pt.
Styles sized(double pt) {
  Styles s;
  TextElem::set_property(s, TextElem::Field::size, TextSize{Length::pt(pt)});
  return s;
}

const visualize::Paint red{visualize::Color(visualize::ProcessColor::rgb(1.f, 0.f, 0.f))};

// Stores a set rule's value under the element's vtable and the field's number. `T` is deduced from
// the argument, so nothing here converts to the field's type: callers build that type themselves,
// as with `AutoStroke::custom(colour)`.
template <class E, class T>
void set_field(Styles& s, typename E::Field f, T v) {
  foundations::styles::set(s, E::VTABLE, uint8_t(f), std::move(v));
}

TEST(Decoration, UnderlineWithNothingSetLeavesEverythingToTheFont) {
  UnderlineElem e;
  e.body = body();
  auto d = decoration_of(std::move(e).pack(), StyleChain());
  ASSERT_TRUE(d);
  const auto& u = std::get<DecoUnderline>(d->line.v);
  EXPECT_EQ(u.stroke, Stroke<Abs>{});
  EXPECT_TRUE(u.offset.is_auto());
  EXPECT_TRUE(u.evade);
  EXPECT_FALSE(u.background);
  EXPECT_EQ(d->extent, Abs::zero());
  // Content that is no decoration element gives an empty result, so callers must check before
  // dereferencing.
  EXPECT_FALSE(decoration_of(body(), StyleChain()));
}

// The rule supplies just a paint and the first element just a thickness. The resolved stroke has
// both, with 0.2em at 10pt giving 2pt.
TEST(Decoration, StrokesFoldPartByPartUnlessTheElementSaysAuto) {
  Styles rule = sized(10);
  Stroke<Length> colour;
  colour.paint = Smart<visualize::Paint>::custom(red);
  set_field<UnderlineElem>(rule, UnderlineElem::Field::stroke, AutoStroke::custom(colour));
  StyleChain chain(rule);

  UnderlineElem thick;
  thick.body = body();
  Stroke<Length> width;
  width.thickness = Smart<Length>::custom(Length::ems(0.2));
  thick.stroke.set(AutoStroke::custom(width));
  auto d = decoration_of(std::move(thick).pack(), chain);
  const auto& s = std::get<DecoUnderline>(d->line.v).stroke;
  EXPECT_EQ(s.paint, Smart<visualize::Paint>::custom(red));
  EXPECT_EQ(s.thickness, Smart<Abs>::custom(Abs::pt(2)));

  UnderlineElem plain;
  plain.body = body();
  // An explicit auto is a value of its own: it discards the rule's red instead of folding with it.
  plain.stroke.set(AutoStroke());
  auto p = decoration_of(std::move(plain).pack(), chain);
  EXPECT_EQ(std::get<DecoUnderline>(p->line.v).stroke, Stroke<Abs>{});
}

// Both lengths use the 10pt size from the chain: the offset is 0.1 * 10 = 1pt, and the extent is
// 1pt - 0.2 * 10 = -1pt. A negative extent is kept, not clamped to zero.
TEST(Decoration, OffsetAndExtentResolveAtTheElementsTextSize) {
  StrikeElem e;
  e.body = body();
  e.offset.set(Smart<Length>::custom(Length::ems(0.1)));
  e.extent.set(Length{Abs::pt(1), layout::Em::of(-0.2)});
  Styles ten = sized(10);
  StyleChain chain(ten);
  auto d = decoration_of(std::move(e).pack(), chain);
  const auto& s = std::get<DecoStrikethrough>(d->line.v);
  EXPECT_EQ(s.offset, Smart<Abs>::custom(Abs::pt(1)));
  EXPECT_EQ(d->extent, Abs::pt(-1));
}

TEST(Decoration, ListsFoldOutermostFirst) {
  // Dereferences the result unchecked, so it takes decoration elements only.
  auto deco = [](Content elem) { return Decorations(*decoration_of(elem, StyleChain())); };
  StrikeElem strike;
  strike.body = body();
  UnderlineElem under;
  under.body = body();
  Styles outer, inner;
  TextElem::set_decorations(outer, deco(std::move(strike).pack()));
  TextElem::set_decorations(inner, deco(std::move(under).pack()));
  StyleChain o(outer);
  // `inner` is chained onto `outer`, so the strikethrough is the outer entry and must come first
  // in the folded list.
  StyleChain both = o.chain(inner);
  Decorations list = TextElem::decorations_in(both);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<DecoStrikethrough>(list[0].line.v));
  EXPECT_TRUE(std::holds_alternative<DecoUnderline>(list[1].line.v));
  EXPECT_EQ(TextElem::decorations_in(StyleChain()).size(), 0u);
  // Searching backwards from position 0 can match only at the start, so this tests a prefix and
  // leaves the rest of the text open.
  EXPECT_EQ(debug_text(list).rfind("[Decoration { line: Strikethrough {", 0), 0u);
}

TEST(Decoration, HashesTellTheSettingsApart) {
  // Builds the element afresh on each call, so equal hashes show that the digest follows the
  // settings and not the identity of one object.
  auto hash = [](bool evade) {
    UnderlineElem e;
    e.body = body();
    e.evade.set(evade);
    Decorations d(*decoration_of(std::move(e).pack(), StyleChain()));
    lanyx_utils::hash::StableHasher h;
    lanyx_utils::hash::feed(h, d);
    return h.finish128();
  };
  EXPECT_EQ(hash(true), hash(true));
  EXPECT_NE(hash(true), hash(false));
}

TEST(Highlight, DefaultsPaintTheBandBetweenAscenderAndDescender) {
  HighlightElem e;
  e.body = body();
  auto d = decoration_of(std::move(e).pack(), StyleChain());
  const auto& h = std::get<DecoHighlight>(d->line.v);
  ASSERT_TRUE(h.fill);
  EXPECT_EQ(*h.fill, default_highlight_fill());
  EXPECT_EQ(h.stroke, (layout::Sides<std::optional<visualize::FixedStroke>>{}));
  EXPECT_EQ(h.top_edge, TopEdge{TopEdgeMetric::Ascender});
  EXPECT_EQ(h.bottom_edge, BottomEdge{BottomEdgeMetric::Descender});
  EXPECT_EQ(h.radius, layout::Corners<layout::Rel<Abs>>{});
}

TEST(Highlight, SideStrokesFoldAndFillFromTheDefaultStroke) {
  // A set rule gives the top side red; the element gives every side 2pt and
  // removes the left one.
  Styles rule;
  Stroke<Length> colour;
  colour.paint = Smart<visualize::Paint>::custom(red);
  visualize::StrokeSides top;
  top.top = visualize::SideStroke(std::optional<Stroke<Length>>(colour));
  // Only the top side is set here; the other three sides of the rule stay at their defaults.
  set_field<HighlightElem>(rule, HighlightElem::Field::stroke, top);
  HighlightElem e;
  e.body = body();
  Stroke<Length> width;
  width.thickness = Smart<Length>::custom(Length::pt(2));
  visualize::StrokeSides all =
      visualize::StrokeSides::splat(visualize::SideStroke(std::optional<Stroke<Length>>(width)));
  // A side given an empty optional states that it has no stroke, unlike a side left unset.
  all.left = visualize::SideStroke(std::optional<Stroke<Length>>());
  e.stroke.set(all);
  // Likewise an explicit empty fill turns the fill off, where an unset one takes the default
  // highlight colour.
  e.fill.set(std::nullopt);
  auto d = decoration_of(std::move(e).pack(), StyleChain(rule));
  const auto& h = std::get<DecoHighlight>(d->line.v);
  EXPECT_FALSE(h.fill);
  EXPECT_FALSE(h.stroke.left);
  ASSERT_TRUE(h.stroke.top && h.stroke.right);
  EXPECT_EQ(h.stroke.top->paint, red);
  EXPECT_EQ(h.stroke.top->thickness, Abs::pt(2));
  // Neither the rule nor the element gives the right side a paint, so it comes from the default
  // `FixedStroke`, while the 2pt is the element's.
  EXPECT_EQ(h.stroke.right->paint, visualize::FixedStroke{}.paint);
  EXPECT_EQ(h.stroke.right->thickness, Abs::pt(2));
}

// The baseline changes sign on its way to a shift and the size does not. At 10pt, a baseline of
// 2pt becomes -2/10 = -0.2em and a size of 5pt becomes 5/10 = 0.5em. Auto stays auto.
TEST(Scripts, ShowScriptTurnsLengthsIntoEm) {
  Styles ten = sized(10);
  StyleChain at10(ten);
  struct Row {
    Smart<Length> baseline, size;
    Smart<layout::Em> shift, scale;
  };
  auto em = [](double v) { return Smart<layout::Em>::custom(layout::Em::of(v)); };
  auto len = [](Length l) { return Smart<Length>::custom(l); };
  const Row rows[] = {
      {{}, {}, {}, {}},
      {len(Length::ems(-0.4)), len(Length::ems(0.6)), em(0.4), em(0.6)},
      {len(Length::pt(2)), len(Length::pt(5)), em(-0.2), em(0.5)},
  };
  for (const Row& r : rows) {
    ShiftSettings s = show_script(at10, true, r.baseline, r.size, ScriptKind::Super);
    EXPECT_EQ(s.shift, r.shift);
    EXPECT_EQ(s.size, r.scale);
    EXPECT_EQ(s.kind, ScriptKind::Super);
  }
  // At a text size of zero only the em part remains.
  Styles none = sized(0);
  // Points cannot be divided by a zero text size, so they count as nothing: 3pt + 0.25em leaves a
  // shift of -0.25em, and a size of 4pt becomes 0em.
  ShiftSettings zero =
      show_script(StyleChain(none), false, len(Length{Abs::pt(3), layout::Em::of(0.25)}),
                  len(Length::pt(4)), ScriptKind::Sub);
  EXPECT_EQ(zero.shift, em(-0.25));
  EXPECT_EQ(zero.size, em(0));
  EXPECT_FALSE(zero.typographic);
}

// Both elements have a `typographic` setting, but the rule is stored under the superscript's
// vtable, so the subscript keeps its default of true.
TEST(Scripts, SetRulesOfSubAndSuperStayApart) {
  Styles rule;
  set_field<SuperElem>(rule, SuperElem::Field::typographic, false);
  StyleChain chain(rule);
  SuperElem sup;
  sup.body = body();
  SubElem sub;
  sub.body = body();
  EXPECT_FALSE(shift_settings_of(std::move(sup).pack(), chain)->typographic);
  auto s = shift_settings_of(std::move(sub).pack(), chain);
  EXPECT_TRUE(s->typographic);
  EXPECT_EQ(s->kind, ScriptKind::Sub);
  EXPECT_TRUE(s->shift.is_auto());
}

TEST(Smallcaps, AllComesFromTheElementElseTheSetRule) {
  Styles rule;
  set_field<SmallcapsElem>(rule, SmallcapsElem::Field::all, true);
  SmallcapsElem e;
  e.body = body();
  EXPECT_EQ(e.setting(StyleChain()), Smallcaps::Minuscules);
  EXPECT_EQ(e.setting(StyleChain(rule)), Smallcaps::All);
  // An explicit false on the element beats the rule's true; it is not read as unset.
  e.all.set(false);
  EXPECT_EQ(e.setting(StyleChain(rule)), Smallcaps::Minuscules);
}

// Conversion works on whole strings, not letter by letter: "ß" grows to "SS", and a sigma ending a
// word becomes "ς".
TEST(Case, StringsConvertAtOnceAndContentCarriesTheSetting) {
  EXPECT_EQ(convert_case("straße", Case::Upper), "STRASSE");
  EXPECT_EQ(convert_case("ΑΣ", Case::Lower), "ας");
  Caseable c = change_case(Caseable{body()}, Case::Upper);
  const auto& content = std::get<Content>(c.v);
  // Content stays content, but the result is no longer the bare text element that went in.
  EXPECT_FALSE(content.is<TextElem>());
}

}  // namespace
}  // namespace lanyx_library::text
