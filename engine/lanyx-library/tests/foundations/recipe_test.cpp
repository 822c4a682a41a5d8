// Show-rule recipes, the native rule map, the context element's rule, the
// `target` function and the content and selector script methods.
#include <gtest/gtest.h>

#include "lanyx_library/foundations/context_elem.hpp"
#include "lanyx_library/foundations/leaf_elems.hpp"
#include "lanyx_library/model/document.hpp"
#include "lanyx_library/model/link.hpp"
#include "lanyx_library/model/outline.hpp"
#include "lanyx_library/foundations/native.hpp"
#include "lanyx_library/foundations/recipe.hpp"
#include "lanyx_library/foundations/selector.hpp"
#include "lanyx_library/foundations/sequence.hpp"
#include "lanyx_library/foundations/style_chain.hpp"
#include "lanyx_library/foundations/target.hpp"
#include "lanyx_library/introspection/counter.hpp"
#include "lanyx_library/introspection/location.hpp"
#include "lanyx_syntax/linked.hpp"
#include "lanyx_testing/test_world.hpp"
#include "lanyx_utils/panic.hpp"
#include "probe_elem.hpp"
#include "support.hpp"

namespace lanyx_library::foundations {
namespace {

using namespace testing;

Content txt(std::string_view s) { return leaf::text(Str(s)); }
// Different n give different raw spans, so a test can tell by plain equality which span ended up
// on a content or an error.
Span at(uint64_t n) { return Span::from_raw(0x0001'0000'0000'0000 + n); }

Value show_none(Content) { return Value(); }
Value show_str(Content) { return S("shown"); }
// Two errors instead of one, so that a caller can check that neither the count nor the order
// changes on the way out.
SourceResult<Value> show_fails(Content) {
  return diag::Diagnostics{diag::SourceDiagnostic::error(at(7), "first"), diag::SourceDiagnostic::error(at(8), "second")};
}
constexpr NativeParam kIt[] = {native::required("it", "")};
LANYX_NATIVE(kShowNone, show_none, kIt, .name = "show-none");
LANYX_NATIVE(kShowStr, show_str, kIt, .name = "show-str");
LANYX_NATIVE(kShowFails, show_fails, kIt, .name = "show-fails");

// Applies a recipe with a default engine and a default context. That is enough for transformations
// that need neither a world nor a known location; tests that look into source spans build their
// engine from a TestWorld instead.
SourceResult<Content> apply(const Recipe& r, Content c) {
  Engine engine;
  static const Context nowhere;
  return r.apply(engine, TrackedContext(nowhere), std::move(c));
}

// Goes through the kinds of transformation in turn: a function's result or a given content takes
// the place of the input, while styles keep the input and wrap it. The input `a` is detached, so a
// span on the output comes from the replacement or from the rule.
TEST(Recipes, ApplyReplacesCallsOrStyles) {
  Recipe none(std::nullopt, Transformation::func(Func::native(&kShowNone)), at(1));
  auto r = apply(none, txt("a"));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->repr().view(), "[]");
  EXPECT_EQ(r->span(), at(1)) << "detached output takes the rule's span";

  // The function returns a plain string value, which has to be turned into a text element before
  // it can stand as content.
  Recipe str(std::nullopt, Transformation::func(Func::native(&kShowStr)), at(1));
  r = apply(str, txt("a"));
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->is<TextElem>());
  EXPECT_EQ(r->repr(), txt("shown").repr());

  // The rule's span is a fallback only: content that already sits at span 5 keeps it, and detached
  // content gets the rule's span 1.
  Content own = txt("own").spanned(at(5));
  Recipe replace(std::nullopt, Transformation::content(own), at(1));
  EXPECT_EQ(apply(replace, txt("a"))->span(), at(5)) << "content keeps its own span";
  Recipe replace_detached(std::nullopt, Transformation::content(txt("d")), at(1));
  EXPECT_EQ(apply(replace_detached, txt("a"))->span(), at(1));

  // One property is set, so the wrapper holds exactly one style entry, and the child is still the
  // untouched input.
  Styles s;
  styles::set(s, ProbeElem::VTABLE, uint8_t(ProbeElem::Field::level), int64_t(3));
  Recipe style(std::nullopt, Transformation::style(s), at(1));
  r = apply(style, txt("a"));
  ASSERT_TRUE(r);
  ASSERT_TRUE(r->is<StyledElem>());
  EXPECT_EQ(r->payload<StyledElem>().child.repr(), txt("a").repr());
  EXPECT_EQ(styles::entries(r->payload<StyledElem>().styles).size(), 1u);
}

// Both errors must come out complete and in order. The messages are compared one by one, since a
// result that kept just the first error would still count as failed.
TEST(Recipes, FailingShowFunctionsPassTheirErrorsThrough) {
  Recipe fails(Selector::elem(TextElem::VTABLE), Transformation::func(Func::native(&kShowFails)), at(1));
  auto r = apply(fails, txt("a"));
  ASSERT_FALSE(r);
  ASSERT_EQ(r.error().size(), 2u);
  EXPECT_EQ(r.error()[0].message, "first");
  EXPECT_EQ(r.error()[1].message, "second");
}

// The spans the failing show function below reports at.
Span g_inside, g_elsewhere;
// A native show function is a plain function without captures, so the spans reach it through the
// two globals. They must be assigned before the recipe is applied.
SourceResult<Value> show_fails_at(Content) {
  return diag::Diagnostics{diag::SourceDiagnostic::error(g_inside, "inside"),
                           diag::SourceDiagnostic::error(g_elsewhere, "elsewhere")};
}
LANYX_NATIVE(kShowFailsAt, show_fails_at, kIt, .name = "show-fails-at");

// Takes the first occurrence of the text. The text must be in the source and its byte range must
// belong to a syntax node, because the lookup is unwrapped with `value()`.
Span span_of(const lanyx_testing::TestWorld& world, lanyx_syntax::FileId id, std::string_view text) {
  auto source = world.source(id).value();
  size_t at = source.text().find(text);
  return lanyx_syntax::LinkedNode(source.root()).find_range(at, at + text.size()).value().get().span();
}

// A trace point tells the user which shown element led to an error. It is left out when the error
// already points into that element, and when the rule has no selector.
TEST(Recipes, ErrorsFromTheRuleItselfNameTheShownElement) {
  lanyx_testing::TestWorld world;
  auto main = world.add_source("/main.lnx", "#panic() #[shown *text*]");
  // In bytes, the shown block is 10..24 and `*text*` is 17..23, which lies inside it; `panic()` is
  // 1..8 and lies outside. That containment is what separates the two errors below.
  Span shown = span_of(world, main, "[shown *text*]");
  g_inside = span_of(world, main, "*text*");
  g_elsewhere = span_of(world, main, "panic()");
  Engine engine = world.engine();
  static const Context nowhere;
  auto func = Transformation::func(Func::native(&kShowFailsAt));

  // The shown text carries the span of the whole block, so containment is judged against 10..24
  // and not against the rule's own span.
  Recipe selected(Selector::elem(TextElem::VTABLE), func, at(1));
  auto r = selected.apply(engine, TrackedContext(nowhere), txt("a").spanned(shown));
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error()[0].trace.empty()) << "raised inside the shown content";
  ASSERT_EQ(r.error()[1].trace.size(), 1u);
  // The trace point carries the element's name and the span of the shown content, not the span
  // where the error was raised.
  EXPECT_EQ(r.error()[1].trace[0].v, diag::Tracepoint::show("text"));
  EXPECT_EQ(r.error()[1].trace[0].span, shown);

  // Same function, same spans, but no selector: even the error from outside the block stays
  // without a trace.
  Recipe unselected(std::nullopt, func, at(1));
  r = unselected.apply(engine, TrackedContext(nowhere), txt("a").spanned(shown));
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error()[1].trace.empty()) << "a rule without selector adds no trace point";
}

// The selector decides when a recipe runs. Without one it is applied to the content right here;
// with one it is stored as a style around the content, to be matched later.
TEST(Recipes, StyledWithRecipeAppliesOrAttaches) {
  Engine engine;
  static const Context nowhere;
  auto now = content::styled_with_recipe(
      txt("a"), engine, TrackedContext(nowhere),
      Recipe(std::nullopt, Transformation::content(txt("b")), at(1)));
  ASSERT_TRUE(now);
  EXPECT_EQ(now->repr(), txt("b").repr()) << "a recipe without selector applies at once";

  auto later = content::styled_with_recipe(
      txt("a"), engine, TrackedContext(nowhere),
      Recipe(Selector::elem(TextElem::VTABLE), Transformation::content(txt("b")), at(1)));
  ASSERT_TRUE(later);
  ASSERT_TRUE(later->is<StyledElem>());
  const auto& entries = styles::entries(later->payload<StyledElem>().styles);
  ASSERT_EQ(entries.size(), 1u);
  // A style entry can also be a property; a non-null recipe pointer shows that the rule itself was
  // stored and not its result.
  EXPECT_NE(entries[0]->recipe(), nullptr);
}

// None and strings are accepted as content, and a type counts as a function since it can be
// called. An integer fits neither group and is refused with a cast error.
TEST(Recipes, TransformationsFromValues) {
  EXPECT_EQ(Transformation::from_value(Value())->kind(), Transformation::Kind::Content);
  EXPECT_EQ(Transformation::from_value(S("x"))->kind(), Transformation::Kind::Content);
  EXPECT_EQ(Transformation::from_value(Value::type(Type(&types::kStr)))->kind(), Transformation::Kind::Func);
  auto bad = Transformation::from_value(I(1));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message(), "expected content or function, found integer");
}

// Rules are looked up by target and element. The loop checks the same context rule for each
// target, and the later lookups show that an element can be given as a content or as its vtable.
TEST(NativeRules, TheMapHoldsTheContextRuleOnEveryTarget) {
  NativeRuleMap map = NativeRuleMap::make();
  Content ctx = Content::make(ContextElem{Func::native(target_function())});
  for (Target t : {Target::Paged, Target::Html, Target::Bundle}) {
    auto rule = map.get(t, ctx);
    ASSERT_TRUE(rule);
    EXPECT_EQ(rule->fn, &context_rule);
    EXPECT_EQ(rule->elem, Element(ContextElem::VTABLE));
  }
  EXPECT_FALSE(map.get(Target::Paged, txt("a"))) << "an element without a rule";
  auto update = map.get(Target::Bundle, introspection::CounterUpdateElem::VTABLE);
  ASSERT_TRUE(update);
  EXPECT_EQ(update->fn, &empty_rule) << "a counter update shows as nothing";
  // Registering a second rule for the same target and element is a programming error and throws,
  // so an existing rule can't be replaced silently. The message names both halves of the key.
  try {
    map.add(Target::Html, ContextElem::VTABLE, &empty_rule);
    FAIL() << "a second rule was accepted";
  } catch (const lanyx_utils::InternalError& e) {
    EXPECT_STREQ(e.what(), "duplicate native show rule for `context` on Html target");
  }
  // Dereferencing the temporary pointer gives an lvalue engine that lives until the end of this
  // statement. Pointer identity is checked next, which is stricter than equal content: the rule
  // hands out the shared empty content.
  auto empty = empty_rule(txt("a"), *std::make_unique<Engine>(), StyleChain());
  EXPECT_TRUE(ptr_eq(*empty, Content::empty()));
}

// For assets and documents the lookup must come back empty on the bundle target and succeed on the
// other two. PrefixInfo is the contrast: it resolves on all three targets, to the rule that shows
// nothing.
TEST(NativeRules, DocumentsAndAssetsHaveRulesOnlyOutsideTheBundle) {
  NativeRuleMap map = NativeRuleMap::make();
  for (Target t : {Target::Paged, Target::Html, Target::Bundle}) {
    auto prefix = map.get(t, model::PrefixInfo::VTABLE);
    ASSERT_TRUE(prefix);
    EXPECT_EQ(prefix->fn, &empty_rule);
    bool bundle = t == Target::Bundle;
    EXPECT_EQ(bool(map.get(t, model::AssetElem::VTABLE)), !bundle);
    EXPECT_EQ(bool(map.get(t, model::DocumentElem::VTABLE)), !bundle);
  }
}

// The context rule needs two inputs: the location stored on the element and the style chain passed
// in. It builds a context from them and calls the element's function with it.
TEST(NativeRules, TheContextRuleCallsWithLocationAndStyles) {
  Engine engine;
  Styles s;
  styles::set(s, TargetElem::VTABLE, uint8_t(TargetElem::Field::target), Target::Html);
  StyleChain chain(s);
  Content ctx = Content::make(ContextElem{Func::native(target_function())});
  // Showing a context element before it has a location breaks a precondition, so it throws an
  // internal error and does not return a diagnostic.
  try {
    (void)context_rule(ctx, engine, chain);
    FAIL() << "an unlocated context element was shown";
  } catch (const lanyx_utils::InternalError&) {
  }
  // With the location set, the same element gives different results for different chains: `html`
  // from the chain that sets the target, and `paged` from an empty chain, where the default
  // applies.
  ctx.set_location(introspection::Location{42});
  auto shown = context_rule(ctx, engine, chain);
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->repr(), txt("html").repr());
  EXPECT_EQ(context_rule(ctx, engine, StyleChain())->repr(), txt("paged").repr());

  // The function declares a required parameter, so the call fails while its arguments are read and
  // the body never runs. Otherwise the first message would be `first`.
  Content failing = Content::make(ContextElem{Func::native(&kShowFails)});
  failing.set_location(introspection::Location{43});
  auto r = context_rule(failing, engine, chain);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error()[0].message, "missing argument: it") << "the function gets an empty argument list";
}

// The function reads the target from the context's styles. A default context has none, so the call
// fails with hints on how to get one.
TEST(TargetFunction, NeedsStylesAndNoArguments) {
  Engine engine;
  static const Context nowhere;
  EXPECT_EQ(text(foundations::call_native(engine, *target_function(), TrackedContext(nowhere), Args(at(1)))),
            "can only be used when context is known | try wrapping this in a `context` expression | the "
            "`context` expression should wrap everything that depends on this function");
  // An empty chain is enough: what counts is that styles are known, not that the target is set in
  // them. The result is printed as a repr, hence the quotes.
  StyleChain none;
  Context styled(std::nullopt, &none);
  EXPECT_EQ(text(foundations::call_native(engine, *target_function(), TrackedContext(styled), Args(at(1)))),
            "\"paged\"");
  EXPECT_EQ(text(foundations::call_native(engine, *target_function(), TrackedContext(styled), make_args({I(1)}))),
            "unexpected argument");
}

// Covers the script methods of content. The receiver is passed as the first positional argument,
// so calling a method with no arguments reports `self` as missing, and one argument too many is
// refused.
TEST(ContentMethods, FieldsLabelsFunctionsAndLocations) {
  Value a = Value::content(txt("a"));
  EXPECT_EQ(call(types::kContent, "func", {a}), "text");
  EXPECT_EQ(call(types::kContent, "has", {a, S("text")}), "true");
  EXPECT_EQ(call(types::kContent, "has", {a, S("label")}), "false");
  EXPECT_EQ(call(types::kContent, "at", {a, S("text")}), "\"a\"");
  // The text has no label, so the default 5 is returned; the next call gives no default and gets
  // an error that names the element and the field.
  EXPECT_EQ(call(types::kContent, "at", {a, S("label")}, {{Str("default"), I(5)}}), "5");
  EXPECT_EQ(call(types::kContent, "at", {a, S("label")}),
            "text does not have field \"label\" and no default was specified");
  EXPECT_EQ(call(types::kContent, "at", {a, I(1)}), "expected string, found integer");
  EXPECT_EQ(call(types::kContent, "fields", {a}), "(text: \"a\")");
  // An element without a location yields none and not an error; once one is set, the method
  // returns it as an opaque value.
  EXPECT_EQ(call(types::kContent, "location", {a}), "none");
  Content located = txt("b");
  located.set_location(introspection::Location{9});
  EXPECT_EQ(call(types::kContent, "location", {Value::content(located)}), "location(..)");
  EXPECT_EQ(call(types::kContent, "fields", {}), "missing argument: self");
  EXPECT_EQ(call(types::kContent, "fields", {a, I(1)}), "unexpected argument");
}

// Builds selectors from script values and compares their printed form, which shows how the
// operands were converted and nested.
TEST(SelectorFunctions, ConstructAndCombine) {
  Value heading = Value::func(Func::element(&ProbeElem::VTABLE));
  Value mark = Value::func(Func::element(&MarkElem::VTABLE));
  EXPECT_EQ(call(types::kSelector, "", {heading}), "probe");
  Value sel = Selector::elem(ProbeElem::VTABLE).into_value();
  EXPECT_EQ(call(types::kSelector, "", {sel}), "probe") << "a selector stays itself";
  EXPECT_EQ(call(types::kSelector, "", {I(1)}),
            "expected string, function, label, regex, location, or selector, found integer");
  // Operands may be of mixed kinds: element functions become element selectors, and the string
  // becomes a regex selector.
  EXPECT_EQ(call(types::kSelector, "or", {heading, mark, S("x")}), "selector.or(probe, mark, regex(\"x\"))");
  EXPECT_EQ(call(types::kSelector, "and", {heading}), "selector.and(probe)");
  // The receiver `probe` has no capabilities and is still accepted; the locatable check falls on
  // the argument. That is why `mark` passes here and the string `x` fails below.
  EXPECT_EQ(call(types::kSelector, "before", {heading, mark}), "probe.before(mark)");
  // Inclusive is the default and isn't printed, so the flag shows up in the repr only when it is
  // turned off.
  EXPECT_EQ(call(types::kSelector, "after", {heading, mark}, {{Str("inclusive"), B(false)}}),
            "probe.after(mark, inclusive: false)");
  EXPECT_EQ(call(types::kSelector, "within", {heading, mark}), "probe.within(mark)");
  EXPECT_EQ(call(types::kSelector, "before", {heading, S("x")}), "text is not locatable");
  EXPECT_EQ(call(types::kSelector, "within", {heading, I(1)}),
            "expected label, function, location, or selector, found integer");
}

}  // namespace
}  // namespace lanyx_library::foundations

namespace lanyx_library::foundations {
namespace {

// A link is made of two parts: a marker element that holds the body and the alt text, and a style
// around it that holds the destination. Content nested in the link can thus find the destination
// through its style chain.
TEST(LinkedContent, WrapsAMarkerStyledWithTheDestination) {
  Content body = leaf::text(Str("site")).spanned(Span::from_raw(0x0001'0000'0000'0009));
  Content c = content::linked(body, model::Destination{Str("https://example.org")}, Str("alt"));
  ASSERT_TRUE(c.is<StyledElem>());
  // The styled wrapper stays detached; the span of the body moves to the marker instead.
  EXPECT_TRUE(c.span().is_detached());
  const auto& styled = c.payload<StyledElem>();
  ASSERT_TRUE(styled.child.is<model::LinkMarker>());
  EXPECT_EQ(styled.child.span(), body.span()) << "the marker keeps the content's span";
  EXPECT_EQ(*styled.child.payload<model::LinkMarker>().alt, Str("alt"));
  EXPECT_EQ(styled.child.payload<model::LinkMarker>().body.repr(), body.repr());
  StyleChain chain(styled.styles);
  // Two layers again: a null pointer means that no style was found, while an empty optional would
  // be a style that says there is no destination.
  const auto* dest = chain.find_as<std::optional<model::Destination>>(model::LinkElem::VTABLE, model::LinkElem::kCurrent);
  ASSERT_NE(dest, nullptr);
  ASSERT_TRUE(dest->has_value());
  EXPECT_EQ(debug_text(**dest), "Url(\"https://example.org\")");
}

}  // namespace
}  // namespace lanyx_library::foundations
