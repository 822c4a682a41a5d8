// The space and line-break elements: their shared instances, plain text and
// repr, and how a line break's `justify` resolves against set rules.
#include <gtest/gtest.h>

#include "../foundations/support.hpp"
#include "lanyx_library/foundations/style.hpp"
#include "lanyx_library/foundations/style_chain.hpp"
#include "lanyx_library/text/linebreak.hpp"
#include "lanyx_library/text/space.hpp"

namespace lanyx_library::text {
namespace {

using namespace foundations;
using foundations::testing::B;
using foundations::testing::I;
using foundations::testing::make_args;
using linebreak::LinebreakElem;
using space::SpaceElem;

TEST(Space, SharedSpacesAreClonedAndSpannedApart) {
  const Content& shared = SpaceElem::shared();
  EXPECT_EQ(content::plain_text(shared), " ");
  EXPECT_EQ(shared.repr().to_string(), "[ ]");
  EXPECT_TRUE(can(shared.elem(), caps::LabelSkipped)) << "a label after a space belongs to the element before";
  // The shared content is copied before it gets a span. If a span were written through to the
  // shared instance, the detached check below would fail.
  Content one = Content(shared).spanned(lanyx_syntax::Span::from_raw(1 << 16));
  Content two = Content(shared).spanned(lanyx_syntax::Span::from_raw(2 << 16));
  EXPECT_NE(one.span(), two.span());
  EXPECT_TRUE(SpaceElem::shared().span().is_detached());
  // A freshly packed space must hash like the shared one, so equality by hash does not depend on
  // which instance a caller holds.
  EXPECT_EQ(lanyx_utils::hash::hash128(SpaceElem{}.pack()), lanyx_utils::hash::hash128(shared));
  EXPECT_EQ(field_id(SpaceElem::VTABLE, "justify"), std::nullopt);
  EXPECT_EQ(field_id(LinebreakElem::VTABLE, "justify"), 0);
}

TEST(Linebreak, JustifyResolvesThroughSetRules) {
  Engine engine;
  // Goes through the real set rule instead of building styles by hand, so argument parsing is
  // covered as well.
  auto set = [&](bool justify) {
    Args args = make_args({}, {{Str("justify"), B(justify)}});
    return *LinebreakElem::VTABLE.set(engine, args);
  };
  Styles on = set(true), off = set(false);
  ASSERT_EQ(styles::entries(on).size(), 1u);
  // Without a `justify` argument the rule records nothing, not even the default, so an outer
  // rule's value would still show through.
  Args none = make_args({});
  EXPECT_TRUE(LinebreakElem::VTABLE.set(engine, none)->empty());

  const auto& markup = LinebreakElem::shared().payload<LinebreakElem>();
  // With no styles the value falls back to false; a set rule turns it on for an element that has
  // no value of its own.
  EXPECT_FALSE(markup.get_justify(StyleChain()));
  EXPECT_TRUE(markup.get_justify(StyleChain(on)));
  LinebreakElem given;
  given.justify.set(true);
  EXPECT_TRUE(given.get_justify(StyleChain(off))) << "the element's own value wins";

  // Materializing writes the resolved value into an element that has none.
  Content c = LinebreakElem::shared();
  // Not all fields need a materialize hook, hence the null check. The write goes to the copy `c`,
  // which must part from the shared instance first; the last repr check proves it.
  for (const FieldVtable& f : c.elem().vtable().fields) {
    if (f.materialize) f.materialize(c, StyleChain(on));
  }
  EXPECT_EQ(c.repr().to_string(), "linebreak(justify: true)");
  EXPECT_EQ(LinebreakElem::shared().repr().to_string(), "linebreak()") << "the shared instance is unchanged";

  // The integer 1 is not taken as true: the cast accepts booleans and reports the type it found.
  Args wrong = make_args({}, {{Str("justify"), I(1)}});
  auto refused = LinebreakElem::VTABLE.construct(engine, wrong);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error()[0].message, "expected boolean, found integer");
}

}  // namespace
}  // namespace lanyx_library::text
