// The math elements' own operations: the equation's styles and outline
// entry, the size rules, the accent and bracket function tables.
#include "lanyx_library/math/math.hpp"

#include <gtest/gtest.h>

#include "lanyx_library/foundations/func.hpp"
#include "lanyx_library/foundations/style_chain.hpp"
#include "lanyx_library/introspection/counter.hpp"
#include "lanyx_library/layout/align_elem.hpp"
#include "lanyx_library/layout/container.hpp"
#include "lanyx_library/math/accent.hpp"
#include "lanyx_library/math/equation.hpp"
#include "lanyx_library/math/lr.hpp"
#include "lanyx_library/math/matrix.hpp"
#include "lanyx_library/math/style.hpp"
#include "lanyx_library/model/par.hpp"
#include "lanyx_library/text/elem.hpp"

namespace lanyx_library::math {
namespace {

using foundations::StyleChain;
using foundations::Styles;

Styles show_set_of(const Content& eq, const StyleChain& outer) {
  const auto* ops =
      static_cast<const foundations::ShowSetOps*>(foundations::capability(eq.elem(), foundations::caps::ShowSet));
  EXPECT_NE(ops, nullptr);
  return ops->show_set(eq, outer);
}

TEST(Equation, ShowSetStylesInlineAndBlock) {
  for (bool block : {false, true}) {
    EquationElem e;
    e.body = Content::empty();
    if (block) e.block.set(true);
    Content eq = std::move(e).pack();
    Styles s = show_set_of(eq, StyleChain());
    StyleChain chain(s);
    EXPECT_EQ(EquationElem::size_in(chain), block ? MathSize::Display : MathSize::Text);
    EXPECT_EQ(text::TextElem::weight_in(chain).value, 450);
    ASSERT_EQ(text::TextElem::font_in(chain).families.size(), 1u);
    EXPECT_EQ(text::TextElem::font_in(chain).families[0].name.view(), "new computer modern math");
    EXPECT_EQ(layout::BlockElem::breakable_in(chain), !block);
    if (block) {
      EXPECT_EQ(layout::AlignElem::alignment_in(chain).x(), layout::HAlignment::Center);
      EXPECT_FALSE(model::ParLine::numbering_in(chain).has_value());
    }
  }
  // An unset `block` follows the innermost set rule.
  Styles set_block;
  foundations::styles::set(set_block, EquationElem::VTABLE, uint8_t(EquationElem::Field::block), true);
  EquationElem e;
  e.body = Content::empty();
  Styles s = show_set_of(std::move(e).pack(), StyleChain(set_block));
  EXPECT_EQ(EquationElem::size_in(StyleChain(s)), MathSize::Display);
}

TEST(Equation, OutlinePrefixCountAndOutlined) {
  const auto* ops = static_cast<const foundations::OutlinableOps*>(
      foundations::capability(EquationElem::elem(), foundations::caps::Outlinable));
  const auto* count = static_cast<const foundations::CountOps*>(
      foundations::capability(EquationElem::elem(), foundations::caps::Count));
  ASSERT_NE(ops, nullptr);
  ASSERT_NE(count, nullptr);
  EXPECT_FALSE(can(EquationElem::elem(), MathMarker));
  auto make = [](bool block, bool numbered, std::optional<Content> supplement) {
    EquationElem e;
    e.body = Content::empty();
    e.block.set(block);
    if (numbered) e.numbering.set(std::optional(model::Numbering(*model::NumberingPattern::from_str("(1)"))));
    if (supplement) {
      e.supplement.set(model::SupplementField::custom(model::Supplement{*supplement}));
    } else {
      e.supplement.set(model::SupplementField::custom(std::nullopt));
    }
    return std::move(e).pack();
  };
  Content numbers = text::TextElem::packed(foundations::Str("1"));
  // Supplement none: the numbers alone.
  Content bare = make(true, true, std::nullopt);
  EXPECT_EQ(ops->prefix(bare, numbers), numbers);
  // With a supplement: it, a no-break space, the numbers.
  Content named = make(true, true, text::TextElem::packed(foundations::Str("Equation")));
  EXPECT_EQ(foundations::content::plain_text(ops->prefix(named, numbers)), "Equation\u00A01");
  EXPECT_TRUE(ops->outlined(named));
  EXPECT_EQ(ops->level(named), 1u);
  EXPECT_TRUE(count->update(named).has_value());
  // Unnumbered or inline: neither outlined nor counted.
  for (Content c : {make(true, false, std::nullopt), make(false, true, std::nullopt)}) {
    EXPECT_FALSE(ops->outlined(c));
    EXPECT_FALSE(count->update(c).has_value());
  }
}

TEST(MathStyle, NumeratorAndSuperscriptSizes) {
  struct Case {
    std::optional<MathSize> current;
    MathSize numerator;
    MathSize superscript;
  };
  const Case cases[] = {
      {MathSize::Display, MathSize::Text, MathSize::Script},
      {MathSize::Text, MathSize::Script, MathSize::Script},
      {MathSize::Script, MathSize::ScriptScript, MathSize::ScriptScript},
      {MathSize::ScriptScript, MathSize::ScriptScript, MathSize::ScriptScript},
      {std::nullopt, MathSize::Script, MathSize::Script},
  };
  for (const Case& c : cases) {
    Styles s;
    if (c.current) EquationElem::set_size(s, *c.current);
    StyleChain chain(s);
    EXPECT_EQ(EquationElem::size_in(StyleChain(style_for_numerator(chain))), c.numerator);
    EXPECT_EQ(EquationElem::size_in(StyleChain(style_for_superscript(chain))), c.superscript);
  }
}

TEST(MathStyle, ScriptScaleFromTheFont) {
  struct Case {
    int64_t script, script_script;
    uint16_t a, b;
  };
  const Case cases[] = {{60, 40, 60, 40}, {0, 0, 70, 50}, {101, 100, 70, 100}, {-5, 1, 70, 1}};
  for (const Case& c : cases) {
    EXPECT_EQ(ScriptScale::from_font(c.script, c.script_script), (ScriptScale{c.a, c.b})) << c.script;
  }
  EXPECT_EQ(EquationElem::script_scale_in(StyleChain()), (ScriptScale{70, 50}));
}

TEST(Accent, CombiningAndFunctionTable) {
  struct Case {
    std::string_view text;
    std::optional<char32_t> mark;
  };
  const Case cases[] = {
      {"^", U'\u0302'},      {"\u02C6", U'\u0302'},       {"\u0302", U'\u0302'}, {"-", U'\u0305'},
      {"\u2212", U'\u0305'}, {"\u2194\uFE0E", U'\u20E1'}, {"\u2192", U'\u20D7'}, {"x", std::nullopt},
      {"(", std::nullopt},   {"", std::nullopt},          {"ab", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Accent::combining(c.text), c.mark) << c.text;
    auto f = get_accent_func(c.text);
    EXPECT_EQ(f.has_value(), c.mark.has_value()) << c.text;
  }
  auto arrow = get_accent_func("\u2192");
  ASSERT_TRUE(arrow);
  EXPECT_EQ(arrow->native_data()->title, "Accent (\u20D7)");
  EXPECT_EQ(arrow->native_data()->name, "(..) => ..");
}

TEST(Lr, WrapperFunctionTable) {
  struct Case {
    std::string_view text;
    std::optional<std::string_view> title;
  };
  const Case cases[] = {
      {"\u230A", "Floor"},
      {"\u2308", "Ceil"},
      {"(", "() Left/Right"},
      {"\u27E8", "\u27E8\u27E9 Left/Right"},
      {"\u23B1", "\u23B1\u23B0 Left/Right"},
      {"|", "|| Left/Right"},
      {")", std::nullopt},
      {"()", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    auto f = get_lr_wrapper_func(c.text);
    ASSERT_EQ(f.has_value(), c.title.has_value()) << c.text;
    if (f) {
      EXPECT_EQ(f->native_data()->title, *c.title) << c.text;
    }
  }
}

TEST(MathFonts, FontListThenDefaultsUnlessFallbackIsOff) {
  Styles one;
  text::TextElem::set_property(one, text::TextElem::Field::font,
                               text::FontList{{text::FontFamily::with_coverage("Fira Math", std::nullopt)}});
  std::vector<text::FontFamily> with = families(StyleChain(one));
  ASSERT_EQ(with.size(), 7u);
  EXPECT_EQ(with[0].name.view(), "fira math");
  EXPECT_EQ(with[1].name.view(), "new computer modern math");
  EXPECT_EQ(with[6].name.view(), "segoe ui emoji");
  text::TextElem::set_property(one, text::TextElem::Field::fallback, false);
  EXPECT_EQ(families(StyleChain(one)).size(), 1u);
  // Without a font setting the text element's default list comes first.
  std::vector<text::FontFamily> plain = families(StyleChain());
  EXPECT_EQ(plain.size(), text::TextElem::font_in(StyleChain()).families.size() + 6);
}

// The augmentation folds outward from the innermost set rule: a none between
// two rules does not cut the chain, an innermost none hides it, and the
// element's own value folds with what the rules give.
TEST(MathMatrix, AugmentFoldsAlongTheStyles) {
  using Stroke = visualize::Stroke<layout::Length>;
  auto thick = [](double pt) {
    Stroke s;
    s.thickness = foundations::Smart<layout::Length>::custom(layout::Length::pt(pt));
    return s;
  };
  auto aug = [](std::optional<int64_t> vline, std::optional<Stroke> stroke) {
    Augment<layout::Length> a;
    if (vline) a.vline = AugmentOffsets(*vline);
    if (stroke) a.stroke = foundations::Smart<Stroke>::custom(*stroke);
    return OptionalAugment{a};
  };
  const uint8_t id = uint8_t(MatElem::Field::augment);
  Styles s;
  foundations::styles::set(s, MatElem::VTABLE, id, aug(std::nullopt, thick(2)));
  foundations::styles::set(s, MatElem::VTABLE, id, OptionalAugment{});
  foundations::styles::set(s, MatElem::VTABLE, id, aug(1, std::nullopt));
  EXPECT_EQ(MatElem::augment_in(StyleChain(s)), aug(1, thick(2)));

  MatElem own;
  Stroke dashed;
  dashed.cap = foundations::Smart<visualize::LineCap>::custom(visualize::LineCap::Round);
  own.augment.set(aug(3, dashed));
  Stroke both = dashed;
  both.thickness = thick(2).thickness;
  EXPECT_EQ(own.get_augment(StyleChain(s)), aug(3, both));

  foundations::styles::set(s, MatElem::VTABLE, id, OptionalAugment{});
  EXPECT_EQ(MatElem::augment_in(StyleChain(s)), OptionalAugment{});
  EXPECT_EQ(MatElem::augment_in(StyleChain()), OptionalAugment{});
}

}  // namespace
}  // namespace lanyx_library::math
