// Selectors: matching, repr, equality and hashing; the native rule map;
// contexts and their tracked queries.
#include <gtest/gtest.h>

#include "lanyx_library/foundations/context.hpp"
#include "lanyx_library/foundations/context_elem.hpp"
#include "lanyx_library/foundations/leaf_elems.hpp"
#include "lanyx_library/foundations/recipe.hpp"
#include "lanyx_library/foundations/sequence.hpp"
#include "lanyx_library/foundations/style_chain.hpp"
#include "lanyx_utils/panic.hpp"
#include "probe_elem.hpp"
#include "support.hpp"

namespace lanyx_library::foundations {
namespace {

using namespace testing;

const Element kProbe = ProbeElem::VTABLE;
constexpr uint8_t kLevel = uint8_t(ProbeElem::Field::level);

// With no level given the field stays unset instead of holding its default, so the tests can tell
// an element's own value from one that the chain supplies.
Content probe_with(std::optional<int64_t> level) {
  ProbeElem e;
  e.body = leaf::text(Str("b"));
  if (level) e.level.set(*level);
  return std::move(e).pack();
}
u128 h(const Selector& s) { return lanyx_utils::hash::hash128(s); }
// Passes a filter list even when `f` is empty, which makes a different selector from a bare
// `Selector::elem(kProbe)`.
Selector where(std::vector<Selector::Filter> f) { return Selector::elem(kProbe, std::move(f)); }

TEST(SelectorMatch, ElementsAndFieldFilters) {
  Content set = probe_with(3);
  Content unset = probe_with(std::nullopt);
  EXPECT_TRUE(Selector::elem(kProbe).matches(unset, nullptr));
  EXPECT_FALSE(Selector::elem(TextElem::VTABLE).matches(unset, nullptr));
  // An empty filter list has nothing to fail, so the element type alone decides.
  EXPECT_TRUE(where({}).matches(unset, nullptr));

  Selector level3 = where({{kLevel, I(3)}});
  EXPECT_TRUE(level3.matches(set, nullptr));
  // Unset: fails without a chain; with one, the chain's value or the default.
  EXPECT_FALSE(level3.matches(unset, nullptr));
  Styles s;
  styles::set(s, kProbe, kLevel, int64_t(3));
  StyleChain chain(s);
  EXPECT_TRUE(level3.matches(unset, &chain));
  // A chain with no entries is not the same as a null chain: with it, the unset level is read as
  // the field's default, 1, and the filter holds.
  StyleChain none;
  EXPECT_TRUE(where({{kLevel, I(1)}}).matches(unset, &none));

  // The label pseudo-field, and ids past the table.
  Selector labelled = where({{255, Value::label(Label::intern("x"))}});
  // Id 255 stands for the label. `set` has none, so the filter fails here; below, a labelled copy
  // passes.
  EXPECT_FALSE(labelled.matches(set, nullptr));
  Content with_label = set;
  with_label.set_label(Label::intern("x"));
  EXPECT_TRUE(labelled.matches(with_label, nullptr));
  // Id 40 is no field of the probe. The filter just fails, even though a chain is given from which
  // unset fields could be read.
  EXPECT_FALSE(where({{40, I(1)}}).matches(set, &chain));
}

TEST(SelectorMatch, OtherVariants) {
  Content c = probe_with(1);
  c.set_label(Label::intern("l"));
  c.set_location(Location{7});
  EXPECT_TRUE(Selector::label(Label::intern("l")).matches(c, nullptr));
  EXPECT_FALSE(Selector::label(Label::intern("m")).matches(c, nullptr));
  EXPECT_TRUE(Selector::location(Location{7}).matches(c, nullptr));
  EXPECT_FALSE(Selector::location(Location{8}).matches(c, nullptr));
  EXPECT_TRUE(Selector::can(caps::PlainText).matches(leaf::text(Str("t")), nullptr));
  EXPECT_FALSE(Selector::can(caps::PlainText).matches(c, nullptr));
  // With no alternatives nothing can hold, so an empty `or_` is false; with no conditions nothing
  // can fail, so an empty `and_` is true.
  EXPECT_FALSE(Selector::or_({}).matches(c, nullptr));
  EXPECT_TRUE(Selector::and_({}).matches(c, nullptr));
  EXPECT_TRUE(Selector::or_({Selector::elem(TextElem::VTABLE), Selector::elem(kProbe)}).matches(c, nullptr));
  EXPECT_FALSE(Selector::and_({Selector::elem(TextElem::VTABLE), Selector::elem(kProbe)}).matches(c, nullptr));
  Selector e = Selector::elem(kProbe);
  // These three relate an element to others around it. A lone piece of content can't show that, so
  // they are false although both operands match `c`.
  for (const Selector& s : {Selector::before(e, e, true), Selector::after(e, e, true), Selector::within(e, e)}) {
    EXPECT_FALSE(s.matches(c, nullptr)) << s.repr();
  }
  // The query looks inside elements in order: the first text is the "b" in the probe's body, ahead
  // of the "t" that follows the probe in the sequence.
  EXPECT_EQ(content::query_first_naive(content::add(c, leaf::text(Str("t"))), Selector::elem(TextElem::VTABLE))->repr(),
            c.payload<ProbeElem>().body.repr());
}

TEST(SelectorForms, ReprEqualityAndHash) {
  Selector bare = Selector::elem(kProbe);
  Selector empty_where = where({});
  EXPECT_EQ(bare.repr(), "probe");
  EXPECT_EQ(empty_where.repr(), "probe.where(:)");
  // Both match the same elements, yet having a filter list is part of a selector's identity, so
  // equality and hash must tell them apart.
  EXPECT_FALSE(bare == empty_where);
  EXPECT_NE(h(bare), h(empty_where));
  // Filters print in the order given, and id 255 prints as `label`.
  EXPECT_EQ(where({{kLevel, I(2)}, {255, Value::label(Label::intern("a"))}}).repr(),
            "probe.where(level: 2, label: <a>)");
  EXPECT_TRUE(where({{kLevel, I(2)}}) == where({{kLevel, I(2)}}));
  EXPECT_EQ(h(where({{kLevel, I(2)}})), h(where({{kLevel, I(2)}})));
  EXPECT_FALSE(where({{kLevel, I(2)}}) == where({{kLevel, I(3)}}));

  EXPECT_EQ(Selector::location(Location{1}).repr(), "location(..)");
  EXPECT_EQ(Selector::can(caps::Locatable).repr(), "selector(..)");
  EXPECT_EQ(Selector::or_({bare, Selector::label(Label::intern("x"))}).repr(), "selector.or(probe, <x>)");
  // Only the unusual case is spelled out: `inclusive` is left off when true and printed when
  // false.
  EXPECT_EQ(Selector::before(bare, bare, true).repr(), "probe.before(probe)");
  EXPECT_EQ(Selector::after(bare, bare, false).repr(), "probe.after(probe, inclusive: false)");
  EXPECT_EQ(Selector::within(bare, Selector::label(Label::intern("x"))).repr(), "probe.within(<x>)");
  EXPECT_FALSE(Selector::before(bare, bare, true) == Selector::before(bare, bare, false));
  EXPECT_FALSE(Selector::or_({bare}) == Selector::and_({bare}));
  // In the debug form, `None` after the element is the absent filter list.
  EXPECT_EQ(Selector::before(bare, bare, false).debug(),
            "Before { selector: Elem(Element(probe), None), end: Elem(Element(probe), None), inclusive: false }");

  // As a script value.
  Value v = where({{kLevel, I(2)}}).into_value();
  EXPECT_EQ(v.repr().view(), "probe.where(level: 2)");
  EXPECT_EQ(v.ty().name(), "selector");
  ASSERT_NE(Selector::of_value(v), nullptr);
  EXPECT_TRUE(v == where({{kLevel, I(2)}}).into_value());
  // A value of another type gives a null pointer, not an error.
  EXPECT_EQ(Selector::of_value(I(1)), nullptr);
}

TEST(RecipeForms, TransformationsFromValues) {
  EXPECT_EQ(Transformation::from_value(Value())->kind(), Transformation::Kind::Content);
  EXPECT_EQ(Transformation::from_value(S("x"))->the_content().repr().view(), "[x]");
  // A type counts as a function here: the integer type is accepted, while the integer 1 below is
  // refused.
  EXPECT_EQ(Transformation::from_value(Value::type(Type(&types::kInt)))->kind(), Transformation::Kind::Func);
  EXPECT_EQ(Transformation::from_value(I(1)).error().message(), "expected content or function, found integer");
  EXPECT_EQ(Transformation::from_value(Value::styles(Styles())).error().message(),
            "expected content or function, found styles");
}

TEST(Contexts, QueriesFailWithHintsWithoutKnowledge) {
  // Joins the message and its hints with " | ", so that one string comparison checks the wording,
  // the number and the order of the hints.
  auto text = [](const auto& r) {
    if (r) return std::string("ok");
    std::string out = r.error().message();
    for (const auto& hint : r.error().hints()) out += " | " + hint;
    return out;
  };
  const std::string unknown =
      "can only be used when context is known | try wrapping this in a `context` expression | the `context` "
      "expression should wrap everything that depends on this function";
  Context none;
  EXPECT_EQ(text(none.location()), unknown);
  EXPECT_EQ(text(none.styles()), unknown);
  EXPECT_EQ(text(none.introspect()), unknown);
  StyleChain chain;
  // Styles without a location: `introspect` needs just one of the two, while `location` and
  // `styles` each need their own part.
  Context styled(std::nullopt, &chain);
  EXPECT_EQ(text(styled.location()), unknown);
  EXPECT_EQ(text(styled.styles()), "ok");
  EXPECT_EQ(text(styled.introspect()), "ok");
  Context located(Location{5}, nullptr);
  EXPECT_EQ(text(located.location()), "ok");
  EXPECT_EQ(text(located.styles()), unknown);
  EXPECT_EQ(text(located.introspect()), "ok");
}

TEST(Contexts, RecordedQueriesReplayOnEqualContexts) {
  Styles s;
  styles::set(s, kProbe, kLevel, int64_t(1));
  StyleChain chain(s);
  // `b` is a separate object with the same contents as `a`; `c` differs in its location alone, so
  // only the recorded location query can tell it apart.
  Context a(Location{5}, &chain), b(Location{5}, &chain), c(Location{6}, &chain);
  TrackedContext::Constraint recorded;
  // Queries made through `tracked` leave their results in `recorded`. Their return values are
  // dropped because `validate` asks the same questions of another context and compares the
  // answers.
  TrackedContext tracked(a, &recorded);
  (void)context_location(tracked);
  (void)context_styles(tracked);
  EXPECT_TRUE(recorded.validate(b));
  EXPECT_FALSE(recorded.validate(c));
}

}  // namespace
}  // namespace lanyx_library::foundations
