// `here`, `locate`, the location methods, positions, metadata and the
// introspection scope.
#include <gtest/gtest.h>

#include "../foundations/support.hpp"
#include "fixture.hpp"
#include "lanyx_library/foundations/scope.hpp"
#include "lanyx_library/introspection/introspection.hpp"
#include "lanyx_library/introspection/locate.hpp"
#include "lanyx_library/introspection/location_type.hpp"

namespace lanyx_library::introspection {
namespace {

using namespace testing;
using foundations::Cast;
using foundations::Context;
using foundations::Scope;
using foundations::TrackedContext;
using foundations::Value;
using foundations::testing::Dct;
using foundations::testing::Em;
using foundations::testing::I;
using foundations::testing::make_args;
using foundations::testing::Pt;
using lanyx_syntax::Span;

// Success and failure become one string, the repr of the value or the message of the first error,
// so a test can compare either with a literal. Later errors of the same result are not looked at.
std::string outcome(const diag::SourceResult<Value>& r) {
  return r ? std::string(r->repr().view()) : r.error()[0].message;
}

// Goes through the native call path with no constraint on the context, so nothing about the
// context is recorded here. UniqueResolutionRecordsItsContextQuery builds its own tracked contexts
// for that.
diag::SourceResult<Value> call(Engine& engine, const foundations::NativeFuncData& f, const Context& ctx,
                               std::vector<Value> args) {
  return foundations::call_native(engine, f, TrackedContext(ctx), make_args(std::move(args)));
}

// Finds a location method through the type's scope, as its function data for `call`. The lookup is
// dereferenced unchecked, so the name must be bound there to a native function.
const foundations::NativeFuncData& method(std::string_view name) {
  return *foundations::types::kLocation.scope().get(name)->read().as_func().native_data();
}

TEST(Locate, HereAndLocateInContext) {
  Label x = Label::intern("x");
  // Mark 1 has no label and mark 2 has `x`, so the label has exactly one match, away from the
  // location that `known` stands at.
  PagedIntrospector doc({PageBuilder().add(mark(1)).add(mark(2, x)).page()});
  Observing o(doc);
  Engine& engine = o.engine;
  Context nowhere, known(loc(1), nullptr);
  EXPECT_TRUE(*call(engine, kHereFunc, known, {}) == location_value(loc(1)));
  EXPECT_EQ(outcome(call(engine, kHereFunc, nowhere, {})), "can only be used when context is known");
  EXPECT_EQ(outcome(call(engine, kHereFunc, known, {I(1)})), "unexpected argument");
  // A location needs no context; a label needs a context and one match.
  EXPECT_TRUE(*call(engine, kLocateFunc, nowhere, {location_value(loc(7))}) == location_value(loc(7)));
  // The context sits at location 1 but the answer is location 2: the context has to be known, yet
  // it does not choose the match.
  EXPECT_TRUE(*call(engine, kLocateFunc, known, {Value::label(x)}) == location_value(loc(2)));
  EXPECT_EQ(outcome(call(engine, kLocateFunc, known, {Value::label(Label::intern("y"))})),
            "label `<y>` does not exist in the document");
  EXPECT_EQ(outcome(call(engine, kLocateFunc, known, {})), "missing argument: selector");
}

// A memoised caller must see that its result depended on the context: the
// context check of a unique resolution is recorded, a location's is not.
TEST(Locate, UniqueResolutionRecordsItsContextQuery) {
  Label x = Label::intern("x");
  // Both marks carry `x`, so the lookup gets past the context check and then fails on the number
  // of matches.
  PagedIntrospector doc({PageBuilder().add(mark(1, x)).add(mark(2, x)).page()});
  Observing o(doc);
  Context known(loc(1), nullptr), nowhere;
  TrackedContext::Constraint seen;
  foundations::LocatableSelector by_label{foundations::Selector::label(x)};
  auto twice = by_label.resolve_unique(o.engine, TrackedContext(known, &seen), Span::detached());
  ASSERT_FALSE(twice);
  EXPECT_EQ(twice.error()[0].message, "label `<x>` occurs multiple times in the document");
  // The check is recorded although the resolution failed, so an error depends on the context just
  // as a value would.
  EXPECT_EQ(seen.size(), 1u);
  // Replayed on a context without a location the recorded answer differs, so a result cached under
  // the known context cannot be reused there.
  EXPECT_FALSE(seen.validate(nowhere));
  TrackedContext::Constraint none;
  // No document element has location 7. A location selector gives its location back without
  // looking for it, and without asking the context, hence the empty constraint below.
  foundations::LocatableSelector at{foundations::Selector::location(loc(7))};
  EXPECT_EQ(*at.resolve_unique(o.engine, TrackedContext(nowhere, &none), Span::detached()), loc(7));
  EXPECT_EQ(none.size(), 0u);
}

TEST(Locate, PageDataOfLocationsAndTheirFallbacks) {
  PageBuilder second;
  // Starting at 20 instead of 0 gives mark 2 a y that differs from the origin, so its real
  // position cannot be mistaken for the fallback.
  second.y = 20;
  second.add(mark(2));
  PagedIntrospector doc({PageBuilder().add(mark(1)).page(), second.page()});
  Observing o(doc);
  Engine& engine = o.engine;
  Context nowhere;
  EXPECT_EQ(outcome(call(engine, method("page"), nowhere, {location_value(loc(2))})), "2");
  EXPECT_EQ(outcome(call(engine, method("position"), nowhere, {location_value(loc(2))})),
            "(page: 2, x: 5pt, y: 20pt)");
  EXPECT_EQ(outcome(call(engine, method("page-numbering"), nowhere, {location_value(loc(2))})), "none");
  // Unknown locations: page 1 at the origin.
  EXPECT_EQ(outcome(call(engine, method("page"), nowhere, {location_value(loc(9))})), "1");
  EXPECT_EQ(outcome(call(engine, method("position"), nowhere, {location_value(loc(9))})),
            "(page: 1, x: 0pt, y: 0pt)");
  // Three calls for location 2 and two for location 9: an answer that fell back is recorded too,
  // since a later attempt may place the element.
  EXPECT_EQ(o.sink().introspections().size(), 5u);
}

TEST(Locate, PositionDictionariesRoundTripAndCheckTheirKeys) {
  PagedPosition p{3, Point{Abs::pt(72), Abs::pt(145)}};
  Value d = Value::dict(position_dict(p));
  EXPECT_EQ(*Cast<PagedPosition>::from_value(d), p);
  auto err = [](Value v) {
    auto r = Cast<PagedPosition>::from_value(std::move(v));
    return r ? std::string("ok") : r.error().message();
  };
  // The unknown key is reported even though the three needed keys are present and valid.
  EXPECT_EQ(err(Dct({{"page", I(1)}, {"x", Pt(1)}, {"y", Pt(2)}, {"z", I(0)}})),
            "unexpected key \"z\", valid keys are \"page\", \"x\", and \"y\"");
  EXPECT_EQ(err(Dct({{"page", I(1)}, {"x", Pt(1)}})), "dictionary does not contain key \"y\"");
  // Pages count from 1, so 0 is refused by the cast of the number itself.
  EXPECT_EQ(err(Dct({{"page", I(0)}, {"x", Pt(1)}, {"y", Pt(2)}})), "number must be positive");
  EXPECT_EQ(err(I(1)), "expected dictionary, found integer");
  // A length of 2pt + 1em is accepted, and its em part is dropped: x comes out as 2pt.
  auto em = Cast<PagedPosition>::from_value(
      Dct({{"page", I(1)}, {"x", Value::length(layout::Length{Abs::pt(2), layout::Em::one()})}, {"y", Pt(0)}}));
  EXPECT_EQ(em->point.x, Abs::pt(2));
}

TEST(Locate, PageWarningNamesTheElementAndItsPages) {
  Engine engine;
  std::vector<PagedIntrospector> docs;
  // Each number is the page count of one attempt, and the mark sits on the last page, so it stays
  // on page 1 four times and moves to page 2 in the fifth document.
  for (int p : {1, 1, 1, 1, 2}) {
    std::vector<PagedPage> pages;
    for (int i = 1; i <= p; ++i) pages.push_back(i == p ? PageBuilder().add(mark(1)).page() : PageBuilder().page());
    docs.emplace_back(pages);
  }
  // The empty introspector goes in front, so run 1 is the page 1 fallback, runs 2 to 5 are the
  // first four documents and the final one is the fifth.
  Attempts attempts(std::move(docs));
  const auto& all = attempts.all;
  diag::Diagnostics w = analyze(engine.world, all, {record(PageIntrospection{{loc(1), Span::detached()}})});
  ASSERT_EQ(w.size(), 2u);
  EXPECT_EQ(w[1].message, "page number of the mark did not stabilize");
  ASSERT_EQ(w[1].hints.size(), 1u);  // the mark has no span to point at
  EXPECT_EQ(w[1].hints[0].v,
            "the following page numbers were observed:\n- run 1: page 1\n- run 2: page 1\n- run 3: page 1\n"
            "- run 4: page 1\n- run 5: page 1\n- final: page 2");
}

TEST(Metadata, HoldsAnyValue) {
  Engine engine;
  // The element is reached as a script would reach it, by casting its function value, so the
  // constructor tested is the one behind that function.
  auto made = foundations::element_from_value(Value::func(foundations::Func::element(&MetadataElem::VTABLE)));
  ASSERT_TRUE(made);
  foundations::Args none = make_args({});
  auto missing = made->vtable().construct(engine, none);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error()[0].message, "missing argument: value");
  // An explicit none counts as a given value. It must be stored, not reported as missing like the
  // empty argument list above.
  foundations::Args with_none = make_args({Value()});
  auto ok = made->vtable().construct(engine, with_none);
  ASSERT_TRUE(ok);
  EXPECT_TRUE(foundations::content::field_access(*ok, "value")->is_none());
  EXPECT_TRUE(foundations::can(made.value(), foundations::caps::Locatable));
}

TEST(IntrospectionScope, BindsItsNamesInOrderAndCategory) {
  Scope global;
  define(global);
  // Defined after `define` has returned, this name must not get the introspection category, which
  // shows that the category does not stay set on the scope.
  global.define("after", I(1));
  std::vector<std::string> names;
  for (const auto& [name, binding] : global) {
    names.emplace_back(name.view());
    bool introspection = binding.category() == foundations::scope::DefinitionCategory::Introspection;
    EXPECT_EQ(introspection, name.view() != "after") << name.view();
  }
  // Iteration follows the order of definition, so reordering the definitions changes this list.
  EXPECT_EQ(names, (std::vector<std::string>{"location", "counter", "state", "metadata", "here", "query", "locate",
                                             "after"}));
}

}  // namespace
}  // namespace lanyx_library::introspection
