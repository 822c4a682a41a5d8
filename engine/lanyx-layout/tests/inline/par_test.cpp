// The memoised layout of a paragraph element, and links in paragraphs.
#include "lanyx_library/model/par.hpp"

#include <gtest/gtest.h>

#include "lanyx_library/foundations/element.hpp"
#include "lanyx_library/introspection/locator.hpp"
#include "lanyx_library/layout/values.hpp"
#include "lanyx_library/text/item.hpp"
#include "lanyx_library/text/smartquote.hpp"
#include "lanyx_utils/memo.hpp"
#include "par_fixture.hpp"

namespace lanyx_layout::inline_ {
namespace {

namespace fd = lanyx_library::foundations;
using Strings = std::vector<std::string>;

Content paragraph(std::vector<Content> children) {
  lanyx_library::model::ParElem par;
  par.body = fd::content::sequence(std::move(children));
  return std::move(par).pack();
}

TEST(LayoutPar, RealizesTheBodyAndReusesTheLayoutOfAnUnchangedParagraph) {
  fd::Styles styles;
  lanyx_library::text::TextElem::set_property(
      styles, lanyx_library::text::TextElem::Field::font,
      lanyx_library::text::FontList{
          {lanyx_library::text::FontFamily::with_coverage("DejaVu Sans", std::nullopt)}});
  StyleChain chain(styles);
  Content par =
      paragraph({lanyx_library::text::TextElem::packed(std::string_view("aaa bb cc ddddd"))});
  auto run = [&] {
    Engine engine = testing::engine();
    lanyx_library::introspection::Locator locator;
    auto laid = layout_par_impl(par, engine, locator, chain, Size(Abs::pt(40), Abs::inf()), false,
                                ParPosition::AtStart);
    EXPECT_TRUE(laid.ok());
    std::vector<Abs> widths;
    for (const Frame& f : laid->frames()) widths.push_back(f.width());
    return widths;
  };
  std::vector<Abs> first = run();
  EXPECT_EQ(first.size(), 3u);  // "aaa bb", "cc", "ddddd" at 11pt
  EXPECT_EQ(run(), first);
  lanyx_utils::memo::set_enabled(false);
  EXPECT_EQ(run(), first);
  lanyx_utils::memo::set_enabled(true);
}

// Realization gives every paragraph a location of its own; two paragraphs
// that differ only there are laid out once, and the second gets the same
// lines. A different text is laid out anew.
TEST(LayoutPar, ParagraphsDifferingOnlyInTheirLocationShareOneLayout) {
  fd::Styles styles;
  lanyx_library::text::TextElem::set_property(
      styles, lanyx_library::text::TextElem::Field::font,
      lanyx_library::text::FontList{
          {lanyx_library::text::FontFamily::with_coverage("DejaVu Sans", std::nullopt)}});
  StyleChain chain(styles);
  auto located = [](std::string_view text, uint64_t where) {
    Content par = paragraph({lanyx_library::text::TextElem::packed(text)});
    par.set_location(lanyx_library::introspection::Location{where});
    return par;
  };
  auto run = [&](const Content& par) {
    Engine engine = testing::engine();
    lanyx_library::introspection::Locator locator;
    auto laid = layout_par_impl(par, engine, locator, chain, Size(Abs::pt(40), Abs::inf()), false,
                                ParPosition::AtStart);
    EXPECT_TRUE(laid.ok());
    std::vector<Abs> widths;
    for (const Frame& f : laid->frames()) widths.push_back(f.width());
    return widths;
  };
  std::vector<Abs> first = run(located("aaa bb cc eeeee", 1));
  EXPECT_EQ(first.size(), 3u);
  size_t before = lanyx_utils::memo::misses_on_this_thread();
  EXPECT_EQ(run(located("aaa bb cc eeeee", 2)), first);
  EXPECT_EQ(lanyx_utils::memo::misses_on_this_thread(), before);
  EXPECT_EQ(run(located("aaa bb cc", 2)).size(), 2u);
  EXPECT_GT(lanyx_utils::memo::misses_on_this_thread(), before);
}

// The x of a line's first text run.
double first_x(const Frame& line) {
  for (const auto& [pos, item] : line.items())
    if (std::holds_alternative<lanyx_library::text::TextItem>(item.v)) return pos.x.to_pt();
  return -1;
}

TEST(LayoutPar, TheElementsOwnSettingsOverrideTheStylesPartByPart) {
  namespace model = lanyx_library::model;
  fd::Styles styles;
  lanyx_library::text::TextElem::set_property(
      styles, lanyx_library::text::TextElem::Field::font,
      lanyx_library::text::FontList{
          {lanyx_library::text::FontFamily::with_coverage("DejaVu Sans", std::nullopt)}});
  // A set rule asks for indents everywhere, of 1em, and a hanging indent.
  fd::styles::set(styles, model::ParElem::elem(), uint8_t(model::ParElem::Field::first_line_indent),
                  model::FirstLineIndent{Length::ems(1), true});
  fd::styles::set(styles, model::ParElem::elem(), uint8_t(model::ParElem::Field::hanging_indent),
                  Length::pt(2));
  StyleChain chain(styles);
  model::ParElem par;
  par.body = lanyx_library::text::TextElem::packed(std::string_view("aaa bb cc ddddd"));
  // The paragraph's own amount replaces the rule's and keeps its `all`; its
  // own hanging indent replaces the rule's.
  par.first_line_indent.set(model::FirstLineIndent{Length::pt(3), std::nullopt});
  par.hanging_indent.set(Length::pt(5));
  Content packed = std::move(par).pack();
  Engine engine = testing::engine();
  lanyx_library::introspection::Locator locator;
  auto laid = layout_par_impl(packed, engine, locator, chain, Size(Abs::pt(60), Abs::inf()), false,
                              ParPosition::AtStart);
  ASSERT_TRUE(laid.ok());
  ASSERT_GE(laid->frames().size(), 2u);
  EXPECT_NEAR(first_x(laid->frames()[0]), 3, 1e-6);
  EXPECT_NEAR(first_x(laid->frames()[1]), 5, 1e-6);
}

TEST(Links, BreakOnlyWhereTheirCharactersChangeClass) {
  // The segmenter breaks after "://"; inside the link the breaks fall where
  // letters and other characters meet ("example." | "com/" | "(a)"), and
  // "com/(a)" fits on one line.
  EXPECT_EQ(testing::lines("see #\"https://example.com\"", 90),
            (Strings{"see https:// @ 56.54", "example.com @ 67.58"}));
  EXPECT_EQ(testing::lines("#\"https://example.com/(a)\"", 60),
            (Strings{"https:// @ 35.84", "example. @ 46.22", "com/(a) @ 38.66"}));
}

}  // namespace
}  // namespace lanyx_layout::inline_
