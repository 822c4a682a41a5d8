// The methods of lengths, directions and alignments, called as scripts call
// them, and geometric arguments read from argument lists.
#include <gtest/gtest.h>

#include "../foundations/support.hpp"
#include "lanyx_library/foundations/ops.hpp"
#include "lanyx_library/foundations/style_chain.hpp"
#include "lanyx_library/layout/resolve.hpp"
#include "lanyx_library/layout/values.hpp"
#include "lanyx_library/text/elem.hpp"
#include "lanyx_library/text/lang.hpp"

namespace lanyx_library::layout {
namespace {

using foundations::NativeTypeRecord;
using foundations::Value;
namespace ft = foundations::testing;
namespace types = foundations::types;

// Finds the method in the type's own scope and runs it with a bare engine. Success and failure
// both come back as text, hints joined by " | ", so a table can list values and errors side by
// side. An unknown name gives its own text instead of a crash.
std::string call(const NativeTypeRecord& type, std::string_view name, std::vector<Value> args,
                 std::vector<std::pair<lanyx_utils::Str, Value>> named = {}) {
  const auto* binding = type.scope().get(name);
  if (!binding) return "no such method";
  Engine engine;
  return ft::text(ft::call_native(engine, *binding->read().as_func().native_data(),
                                  ft::make_args(std::move(args), std::move(named))));
}

// Both parts are always given, so a zero em makes a purely absolute length.
Value len(double pt, double em) { return Value::length({Abs::pt(pt), Em::of(em)}); }
Value align_value(Alignment a) { return into_value(a); }
Value D(Dir d) { return into_value(d); }

TEST(LengthMethods, ConvertTheAbsolutePart) {
  struct Case {
    const char* method;
    // Passed as the first positional argument, which lets a case hand a method a self of the wrong
    // type.
    Value self;
    const char* out;
  };
  // One inch is 72pt, 25.4mm or 2.54cm. A non-zero em part is refused, even beside an absolute
  // one, and the message names the method that was called.
  const Case cases[] = {
      {"pt", Value::length({Abs::inches(1), Em::zero()}), "72.0"},
      {"mm", Value::length({Abs::inches(1), Em::zero()}), "25.4"},
      {"cm", Value::length({Abs::inches(1), Em::zero()}), "2.54"},
      {"inches", len(72, 0), "1.0"},
      {"pt", len(5, 0), "5.0"},
      {"pt", len(0, 10),
       "cannot convert a length with non-zero em units (`10em`) to pt | use `length.to-absolute()` to resolve its em "
       "component (requires context) | or use `length.abs.pt()` instead to ignore its em component"},
      {"inches", len(2, 5),
       "cannot convert a length with non-zero em units (`2pt + 5em`) to inches | use `length.to-absolute()` to "
       "resolve its em component (requires context) | or use `length.abs.inches()` instead to ignore its em "
       "component"},
      {"mm", ft::I(3), "expected length, found integer | a length needs a unit - did you mean 3pt?"},
  };
  for (const auto& c : cases) EXPECT_EQ(call(types::kLength, c.method, {c.self}), c.out) << c.method;
}

TEST(LengthMethods, ToAbsoluteResolvesEmAgainstTheContextSize) {
  using text::TextElem;
  using text::TextSize;
  // Later entries are inner: 2em of an outer 10pt is 20pt.
  foundations::Styles twelve, nested;
  // One list with a single size, and one whose second size is relative to its first.
  TextElem::set_property(twelve, TextElem::Field::size, TextSize{Length::pt(12)});
  TextElem::set_property(nested, TextElem::Field::size, TextSize{Length::pt(10)});
  TextElem::set_property(nested, TextElem::Field::size, TextSize{Length::ems(2)});
  // Unlike `call`, this passes a context. A null pointer means a context without styles, and the
  // location is left out each time, so the method has to manage without one.
  auto to_absolute = [](const foundations::StyleChain* styles, Value self) {
    const auto* method = types::kLength.scope().get("to-absolute");
    Engine engine;
    foundations::Context context(std::nullopt, styles);
    return ft::text(foundations::call_native(engine, *method->read().as_func().native_data(),
                                             foundations::TrackedContext(context),
                                             ft::make_args({self})));
  };
  foundations::StyleChain a(twelve), b(nested);
  // 6pt plus 10 times 12pt gives 126pt.
  EXPECT_EQ(to_absolute(&a, len(6, 10)), "126pt");
  // The nested size folds to 20pt, so 1pt plus half of that gives 11pt.
  EXPECT_EQ(to_absolute(&b, len(1, 0.5)), "11pt");
  EXPECT_EQ(to_absolute(&b, len(6, 0)), "6pt");
  // Fails although the length has no em part: the styles are asked for before the method looks at
  // whether it needs them.
  EXPECT_EQ(to_absolute(nullptr, len(6, 0)),
            "can only be used when context is known | try wrapping this in a `context` expression "
            "| the `context` "
            "expression should wrap everything that depends on this function");
  // A self of the wrong type is reported by the cast, with the same hint as for the other methods.
  EXPECT_EQ(to_absolute(&a, ft::I(3)),
            "expected length, found integer | a length needs a unit - did you mean 3pt?");
}

TEST(Resolution, StartAndEndFollowTheTextDirection) {
  using text::TextElem;
  foundations::Styles arabic, forced;
  TextElem::set_property(arabic, TextElem::Field::lang, *text::lang::parse_lang("ar"));
  TextElem::set_property(forced, TextElem::Field::lang, *text::lang::parse_lang("ar"));
  // Same language as the other list, but with an explicit direction, which has to win over the one
  // the language implies.
  TextElem::set_property(forced, TextElem::Field::dir, text::TextDir{Dir::LTR});
  foundations::StyleChain plain, rtl(arabic), ltr(forced);
  // An empty chain falls back to the defaults, which read left to right.
  EXPECT_EQ(text_dir(plain), Dir::LTR);
  EXPECT_EQ(text_dir(rtl), Dir::RTL);
  EXPECT_EQ(text_dir(ltr), Dir::LTR);
  // Fixed alignments count from the left, so the start of right-to-left text is the fixed End.
  EXPECT_EQ(resolve(HAlignment::Start, rtl), FixedAlignment::End);
  EXPECT_EQ(resolve(OuterHAlignment::End, rtl), FixedAlignment::Start);
  // Left is physical and ignores the direction, unlike Start above.
  EXPECT_EQ(resolve(HAlignment::Left, rtl), FixedAlignment::Start);
  EXPECT_EQ(resolve(HAlignment::Start, ltr), FixedAlignment::Start);
  // Horizon only names the vertical axis. The horizontal one falls back to start, which is the
  // fixed End in right-to-left text.
  auto horizon = resolve(Alignment::kHorizon, rtl);
  EXPECT_EQ(horizon.x, FixedAlignment::End);
  EXPECT_EQ(horizon.y, FixedAlignment::Center);
  // Em parts resolve at the folded size; a zero em part needs no size.
  foundations::Styles big;
  TextElem::set_property(big, TextElem::Field::size, text::TextSize{Length::pt(20)});
  foundations::StyleChain large(big);
  // 1pt plus half of 20pt gives 11pt.
  EXPECT_EQ(resolve(Length{Abs::pt(1), Em::of(0.5)}, large), Abs::pt(11));
  // With no size set, 1em is the default 11pt. The ratio is not resolved here, so only the
  // absolute part is compared.
  EXPECT_EQ(resolve(Rel<Length>{Ratio::of(0.5), Length::ems(1)}, plain).abs, Abs::pt(11));
}

TEST(DirectionMethods, TableOfResults) {
  struct Case {
    const char* method;
    std::vector<Value> args;
    const char* out;
  };
  // `from` names the side a direction starts at and `to` the side it ends at, so the same side
  // gives opposite results. Center, start and two-axis alignments name no single physical side and
  // are refused.
  const std::vector<Case> cases = {
      {"from", {align_value(Alignment::kLeft)}, "ltr"},
      {"to", {align_value(Alignment::kLeft)}, "rtl"},
      {"from", {align_value(Alignment::kBottom)}, "btt"},
      {"to", {align_value(Alignment::kBottom)}, "ttb"},
      {"sign", {D(Dir::RTL)}, "-1"},
      {"sign", {D(Dir::TTB)}, "1"},
      {"start", {D(Dir::BTT)}, "bottom"},
      {"end", {D(Dir::RTL)}, "left"},
      {"inv", {D(Dir::TTB)}, "btt"},
      {"axis", {D(Dir::LTR)}, "\"horizontal\""},
      {"axis", {D(Dir::BTT)}, "\"vertical\""},
      {"from", {align_value(Alignment::kCenter)}, "cannot convert this alignment to a side"},
      {"from", {align_value(Alignment::kStart)}, "cannot convert this alignment to a side"},
      {"from",
       {align_value(Alignment::both(HAlignment::Left, VAlignment::Top))},
       "cannot convert this alignment to a side"},
      {"from", {ft::Pt(1)}, "expected alignment, found length"},
      {"from", {}, "missing argument: side"},
      {"axis", {D(Dir::LTR), ft::I(1)}, "unexpected argument"},
  };
  for (const auto& c : cases) EXPECT_EQ(call(types::kDirection, c.method, c.args), c.out) << c.method;
  // The directions themselves are plain values in the type's scope, so this one is read rather
  // than called.
  EXPECT_TRUE(foundations::ops::equal(types::kDirection.scope().get("rtl")->read(), D(Dir::RTL)));
}

TEST(AlignmentMethods, AxisAndInverse) {
  EXPECT_EQ(call(types::kAlignment, "axis", {align_value(Alignment::kLeft)}), "\"horizontal\"");
  EXPECT_EQ(call(types::kAlignment, "axis", {align_value(Alignment::kBottom)}), "\"vertical\"");
  // An alignment that covers both axes has no single one to report, hence none.
  EXPECT_EQ(call(types::kAlignment, "axis", {align_value(Alignment::both(HAlignment::Center, VAlignment::Horizon))}),
            "none");
  // Each axis is flipped on its own.
  EXPECT_EQ(call(types::kAlignment, "inv", {align_value(Alignment::both(HAlignment::Left, VAlignment::Bottom))}),
            "right + top");
  // With no arguments at all, the missing one is reported as self.
  EXPECT_EQ(call(types::kAlignment, "inv", {}), "missing argument: self");
  EXPECT_TRUE(
      foundations::ops::equal(types::kAlignment.scope().get("horizon")->read(), align_value(Alignment::kHorizon)));
}

TEST(GeometryArguments, NamedAndPositionalReaders) {
  using Radius = Corners<std::optional<Rel<Length>>>;
  // Two radius arguments: both are cast and the last one wins.
  auto both = ft::make_args({}, {{lanyx_utils::Str("radius"), ft::Pt(1)}, {lanyx_utils::Str("radius"), ft::Pt(2)}});
  // Reading takes every argument of that name out of the list, not just the one whose value is
  // used.
  auto r = both.named<Radius>("radius");
  ASSERT_TRUE(r);
  // The first star opens the result, the second the optional inside it. A single length fills all
  // four corners, with a zero ratio.
  EXPECT_EQ(**r, Radius::splat(Rel<Length>{Ratio::zero(), Length::pt(2)}));
  EXPECT_TRUE(both.items.empty());
  // A first one that fails ends the read, whatever follows.
  auto bad = ft::make_args({}, {{lanyx_utils::Str("radius"), Value()}, {lanyx_utils::Str("radius"), ft::Pt(2)}});
  auto e = bad.named<Radius>("radius");
  ASSERT_FALSE(e);
  EXPECT_EQ(e.error().front().message, "expected relative length or dictionary, found none");
  // A positional angle is found behind a length, which stays for the leftover check.
  auto rotate = ft::make_args({ft::Pt(1), ft::Deg(90)});
  auto angle = rotate.find<Angle>();
  // Two checks in one: the read did not fail, and an angle was found.
  ASSERT_TRUE(angle && *angle);
  EXPECT_EQ(**angle, Angle::deg(90));
  // Only the angle was taken out; the length is still in the list.
  EXPECT_EQ(rotate.items.size(), 1u);
  auto start = ft::make_args({}, {{lanyx_utils::Str("start"), ft::Arr({ft::Pt(1), ft::Pt(2), ft::Pt(3)})}});
  // An array given for a pair of axes needs one item for each, so three are refused instead of the
  // last being dropped.
  auto s = start.named<Axes<foundations::Rel>>("start");
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().front().message, "array must contain exactly two items");
}

}  // namespace
}  // namespace lanyx_library::layout
