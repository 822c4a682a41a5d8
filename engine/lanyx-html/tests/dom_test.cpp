// Tag and attribute names, attribute lists, and the CSS encoders.
#include "lanyx_html/dom.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "lanyx_html/css.hpp"
#include "lanyx_library/engine.hpp"
#include "lanyx_library/foundations/value.hpp"
#include "lanyx_library/visualize/color.hpp"
#include "lanyx_testing/test_world.hpp"

namespace lanyx_html {
namespace {

using namespace lanyx_library::foundations;
using dom::HtmlAttr;
using dom::HtmlAttrs;
using dom::HtmlTag;

// Flattens a result into one string so that a table row can expect either a name or an error. The
// "ok " prefix keeps an accepted name from being mistaken for a message.
template <class N>
std::string outcome(const lanyx_library::diag::StrResult<N>& r) {
  return r ? "ok " + r->resolve() : r.error();
}

TEST(HtmlNames, TagsAreValidatedWhenMade) {
  struct Row {
    std::string text;
    std::string expected;
  };
  // A hyphen is what brings in the custom element rules: "DIV" passes, while "my-Elem" is refused
  // for its capital and "1-x" for its first character. Reserved names are matched whole, so
  // "font-face" fails and "font-face-x" passes. The last two rows pin the length limit from both
  // sides, 1025 and 1024.
  const Row rows[] = {
      {"div", "ok div"},
      {"DIV", "ok DIV"},
      {"h1", "ok h1"},
      {"x-", "ok x-"},
      {"font-face-x", "ok font-face-x"},
      {"my-element", "ok my-element"},
      {"", "tag name must not be empty"},
      {"my-Elem", "custom element name must not contain uppercase letters"},
      {"1-x", "custom element name must start with a lowercase letter"},
      {"-", "custom element name must start with a lowercase letter"},
      {"font-face", "name is reserved and not valid for a custom element"},
      {"annotation-xml", "name is reserved and not valid for a custom element"},
      {"caf\xc3\xa9", "the character \"\xc3\xa9\" is not valid in a tag name"},
      {"div onclick=x", "the character \" \" is not valid in a tag name"},
      {"a\"b", "the character \"\\\"\" is not valid in a tag name"},
      {"p>", "the character \">\" is not valid in a tag name"},
      {"</p", "the character \"<\" is not valid in a tag name"},
      {std::string(1025, 'a'), "tag name is too long"},
      {std::string(1024, 'a'), "ok " + std::string(1024, 'a')},
  };
  for (const Row& r : rows) EXPECT_EQ(outcome(HtmlTag::intern(r.text)), r.expected) << r.text;
}

TEST(HtmlNames, AttributesRefuseWhatWouldBreakMarkup) {
  struct Row {
    std::string text;
    std::string expected;
  };
  // Attribute names are looser than tag names: "a<b" and a non-ASCII letter pass here but not in a
  // tag. Characters are judged after UTF-8 decoding, so the two bytes c2 85 are reported as the
  // single character 85, and messages show unprintable ones in escaped form.
  const Row rows[] = {
      {"data-X", "ok data-X"},
      {"caf\xc3\xa9", "ok caf\xc3\xa9"},
      {"a<b", "ok a<b"},
      {"", "attribute name must not be empty"},
      {"a=b", "the character \"=\" is not valid in an attribute name"},
      {"a b", "the character \" \" is not valid in an attribute name"},
      {"a\"", "the character \"\\\"\" is not valid in an attribute name"},
      {"a'", "the character \"'\" is not valid in an attribute name"},
      {"a>", "the character \">\" is not valid in an attribute name"},
      {"a/", "the character \"/\" is not valid in an attribute name"},
      {"a\tb", "the character \"\\t\" is not valid in an attribute name"},
      {"a\xef\xbf\xbe", "the character \"\\u{fffe}\" is not valid in an attribute name"},
      {"a\xc2\x85", "the character \"\\u{85}\" is not valid in an attribute name"},
      {std::string(1025, 'a'), "attribute name is too long"},
  };
  for (const Row& r : rows) EXPECT_EQ(outcome(HtmlAttr::intern(r.text)), r.expected) << r.text;
}

// A name made at compile time has to equal the interned one, or names built into the code would
// not match those that come from a source.
TEST(HtmlNames, ConstantsNeedNoInterner) {
  constexpr HtmlTag div = HtmlTag::constant("div");
  EXPECT_EQ(div, *HtmlTag::intern("div"));
  EXPECT_EQ(dom::debug_text(div), "<div>");
  EXPECT_EQ(HtmlAttr::constant("aria-describedby"), *HtmlAttr::intern("aria-describedby"));
}

// Inserts in the order given, which the expected attribute order in the cast test relies on.
Dict dict(std::initializer_list<std::pair<const char*, Value>> entries) {
  Dict d;
  for (const auto& [k, v] : entries) d.insert(Str(k), v);
  return d;
}

TEST(HtmlAttrsCast, AcceptsADictionaryOfStrings) {
  auto ok = Cast<HtmlAttrs>::from_value(Value::dict(dict({{"id", Value::str("a")}, {"class", Value::str("b")}})));
  ASSERT_TRUE(ok);
  EXPECT_EQ(dom::debug_text(*ok), "HtmlAttrs([(id, \"a\"), (class, \"b\")])");
  // Values are not converted: an integer is refused, not turned into text.
  auto not_str = Cast<HtmlAttrs>::from_value(Value::dict(dict({{"id", Value::integer(1)}})));
  ASSERT_FALSE(not_str);
  EXPECT_EQ(not_str.error().message(), "expected string, found integer");
  // Keys pass through the same check as HtmlAttr::intern, so the message is the one in the
  // attribute table above.
  auto bad_key = Cast<HtmlAttrs>::from_value(Value::dict(dict({{"a=b", Value::str("x")}})));
  ASSERT_FALSE(bad_key);
  EXPECT_EQ(bad_key.error().message(), "the character \"=\" is not valid in an attribute name");
  auto array = Cast<HtmlAttrs>::from_value(Value::array(Array()));
  ASSERT_FALSE(array);
  EXPECT_EQ(array.error().message(), "expected dictionary, found array");
}

TEST(HtmlAttrsFold, InnerFirstThenOuterAttributesNotYetPresent) {
  HtmlAttrs inner, outer;
  inner.push(*HtmlAttr::intern("id"), "a");
  outer.push(*HtmlAttr::intern("id"), "b");
  outer.push(*HtmlAttr::intern("class"), "c");
  // The inner id "a" hides the outer "b", and class, which inner lacks, is added behind it.
  EXPECT_EQ(dom::debug_text(fold(inner, outer)), "HtmlAttrs([(id, \"a\"), (class, \"c\")])");
  // With nothing inside, the outer list comes through unchanged.
  EXPECT_EQ(dom::debug_text(fold(HtmlAttrs(), outer)), dom::debug_text(outer));
}

TEST(HtmlAttrsValue, ARepeatedAttributeKeepsItsFirstPlaceAndLastValue) {
  HtmlAttrs a;
  a.push(*HtmlAttr::intern("id"), "1");
  a.push(*HtmlAttr::intern("class"), "c");
  a.push(*HtmlAttr::intern("id"), "2");
  Value v = dom::into_value(a);
  const Dict& d = v.as_dict();
  // Three pushes give two entries: the second id replaces the value "1" with "2" but stays ahead
  // of class.
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(d.entry(0).key.view(), "id");
  EXPECT_EQ(d.entry(0).value.as_str().view(), "2");
  EXPECT_EQ(d.entry(1).key.view(), "class");
}

// ---- CSS.

using css::Abs;
using css::Em;
using css::Length;
using css::Ratio;
using css::Rel;
using lanyx_library::visualize::Color;
using lanyx_library::visualize::ProcessColor;

// Takes em before pt, the reverse of the order in which Length is filled.
Length len(double em, double pt) { return Length{Abs::pt(pt), Em::of(em)}; }

TEST(Css, LengthsAndRelativeLengths) {
  struct Row {
    Rel value;
    const char* css;
  };
  // Parts that are zero are left out, and calc() appears only when two remain. A negative second
  // part becomes a subtraction, "1em - 3pt", while a negative first part keeps its sign. Numbers
  // round to four decimals: 0.00001pt is not zero, so it keeps its unit and prints "0pt". A ratio
  // is rounded before it becomes a percentage, so 0.33333 gives 33.33%.
  const Row rows[] = {
      {{Ratio::zero(), len(0, 0)}, "0"},
      {{Ratio::zero(), len(0, 12)}, "12pt"},
      {{Ratio::zero(), len(1.5, 0)}, "1.5em"},
      {{Ratio::zero(), len(2, 10)}, "calc(2em + 10pt)"},
      {{Ratio::zero(), len(1, -3)}, "calc(1em - 3pt)"},
      {{Ratio::zero(), len(0, -5)}, "-5pt"},
      {{Ratio::zero(), len(-1, 5)}, "calc(-1em + 5pt)"},
      {{Ratio::zero(), len(0, 0.00001)}, "0pt"},
      {{Ratio::zero(), len(0, 1.23456)}, "1.2346pt"},
      {{Ratio::one(), len(0, 0)}, "100%"},
      {{Ratio::of(0.5), len(0, 0)}, "50%"},
      {{Ratio::of(0.33333), len(0, 0)}, "33.33%"},
      {{Ratio::one(), len(0, -2)}, "calc(100% - 2pt)"},
  };
  for (const Row& r : rows) EXPECT_EQ(css::to_css(r.value), r.css) << r.css;
}

TEST(Css, ColoursInEverySpace) {
  struct Row {
    Color color;
    const char* css;
  };
  // The hex form needs each channel to be a whole number of 255ths: 128/255 gives 80, but 0.1 is
  // 25.5/255 and falls back to percentages. An alpha of 0.5 does the same to an otherwise whole
  // colour. Hues above 180 degrees wrap to negative ones, 200 - 360 = -160, while 180 itself
  // stays.
  const Row rows[] = {
      {ProcessColor::rgb(1.f, 128.f / 255.f, 0.f), "#ff8000"},
      {ProcessColor::rgb(1.f, 128.f / 255.f, 0.f, 128.f / 255.f), "#ff800080"},
      {ProcessColor::rgb(1.f, 128.f / 255.f, 0.f, 0.5f), "rgb(100% 50.2% 0% / 50%)"},
      {ProcessColor::rgb(0.1f, 0.f, 0.f), "rgb(10% 0% 0%)"},
      {ProcessColor::luma(0.f), "#000000"},
      {ProcessColor::oklab(0.5f, 0.1f, -0.2f), "oklab(50% 0.1 -0.2)"},
      {ProcessColor::oklch(0.5f, 0.1f, 200.f), "oklch(50% 0.1 -160deg)"},
      {ProcessColor::oklch(0.5f, 0.1f, 180.f, 0.5f), "oklch(50% 0.1 180deg / 50%)"},
      {ProcessColor::linear_rgb(1.f, 0.5f, 0.f), "color(srgb-linear 100% 50% 0%)"},
      {ProcessColor::hsl(270.f, 0.5f, 0.25f), "hsl(-90deg 50% 25%)"},
  };
  for (const Row& r : rows) EXPECT_EQ(css::to_css(r.color), r.css) << r.css;
}

// The second width replaces the first in place of adding an entry, and height sorts ahead of it
// although it was pushed later.
TEST(Css, PropertiesStaySortedWithOneEntryPerName) {
  css::Properties p;
  p.push("width", "1pt");
  p.push("height", "2pt");
  p.push("width", "3pt");
  EXPECT_EQ(css::debug_text(p), "Properties([(\"height\", \"2pt\"), (\"width\", \"3pt\")])");
}

// Keeps the message of each warning and drops its hints, so the encoder can be tested without an
// engine.
struct Collect final : lanyx_library::diag::WarningSink {
  std::vector<std::string> got;
  void emit(lanyx_library::diag::HintedString w) override { got.push_back(w.message()); }
};

TEST(Css, ValuesThatAreNotFiniteFailWithAWarning) {
  // Puts the infinity in each part in turn: points, em and ratio. Each value gets its own sink, so
  // exactly one warning is expected per value.
  for (Rel v : {Rel{Ratio::zero(), len(0, INFINITY)}, Rel{Ratio::zero(), len(-INFINITY, 1)},
                Rel{Ratio::of(INFINITY), len(0, 0)}}) {
    std::string out;
    Collect sink;
    css::Writer w{out, sink};
    css::emit(w, v);
    // Failure is reported through this flag, not through a return value, so a caller has to look
    // at it before using out.
    EXPECT_TRUE(w.failed);
    EXPECT_EQ(sink.got, std::vector<std::string>{"CSS value must be finite"});
  }
}

TEST(Css, TheBuilderLeavesOutWhatItCannotEncode) {
  lanyx_testing::TestWorld world;
  lanyx_library::Engine engine = world.engine();
  css::PropertiesBuilder b(engine, Span::detached());
  // The infinite width is dropped with a warning on the engine, and the builder goes on to accept
  // the height after it.
  b.push("width", Rel{Ratio::zero(), len(0, INFINITY)});
  b.push("height", Rel{Ratio::one(), len(0, 0)});
  css::Properties p = std::move(b).finish();
  EXPECT_EQ(css::debug_text(p), "Properties([(\"height\", \"100%\")])");
  ASSERT_EQ(engine.warnings().size(), 1u);
  EXPECT_EQ(engine.warnings().front().message, "CSS value must be finite");
}

}  // namespace
}  // namespace lanyx_html
