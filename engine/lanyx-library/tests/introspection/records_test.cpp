// Records, queries and the convergence analysis over hand-built documents.
#include <gtest/gtest.h>

#include "../foundations/support.hpp"
#include "fixture.hpp"
#include "lanyx_library/introspection/measure.hpp"
#include "lanyx_library/introspection/query.hpp"

namespace lanyx_library::introspection {
namespace {

using namespace testing;
using foundations::Context;
using foundations::Selector;
using foundations::TrackedContext;
using foundations::Value;
using lanyx_syntax::Span;

// Has no filters at all, which is not the same as an empty filter set: SelectorDescriptions shows
// the two described differently.
Selector marks() { return Selector::elem(MarkElem::elem()); }

// A document of `n` marks on one page, locations 1..n (offset by `shift`).
PagedIntrospector doc_of(uint64_t n, uint64_t shift = 0) {
  // The number serves as both location and key, so a test can ask for either. doc_of(3, 10) holds
  // locations 11, 12 and 13 under keys 11, 12 and 13; with n = 0 the page is empty.
  PageBuilder p;
  for (uint64_t i = 1; i <= n; ++i) p.add(mark(i + shift), i + shift);
  return PagedIntrospector({p.page()});
}

// One document per number, in attempt order. With the empty introspector in front, {1, 2, 3} is
// seen as 0, 1, 2, 3.
Attempts counts(std::vector<uint64_t> ns) {
  std::vector<PagedIntrospector> docs;
  for (uint64_t n : ns) docs.push_back(doc_of(n));
  // Built directly in the caller's object. `all` points into `docs`, so a copy of an Attempts
  // would still point at the documents of the first one.
  return Attempts(std::move(docs));
}

// Different numbers give different spans, raw 4 for 1 and raw 6 for 2, which lets the tests tell
// records apart by place alone.
Span span_at(uint64_t n) { return Span::from_raw(n * 2 + 2); }

std::vector<std::string> hint_texts(const diag::SourceDiagnostic& d) {
  std::vector<std::string> out;
  for (const auto& h : d.hints) out.push_back(h.v);
  return out;
}

TEST(Query, NeedsAContextAndRecordsWhatItFound) {
  PagedIntrospector doc = doc_of(2);
  Observing o(doc);
  Engine& engine = o.engine;
  Context nowhere;
  // The context is checked before the document is asked, so this failed call leaves no record
  // behind.
  auto bad = query(engine, TrackedContext(nowhere), span_at(1), marks());
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error()[0].message, "can only be used when context is known");
  EXPECT_TRUE(o.sink().introspections().empty());

  Context known(loc(1), nullptr);
  auto found = query(engine, TrackedContext(known), span_at(1), marks());
  ASSERT_TRUE(found);
  EXPECT_EQ(found->size(), 2u);
  // Location 9 is not in the document. An empty answer is a success, and must be recorded because
  // a later attempt could find the element.
  auto none = query(engine, TrackedContext(known), span_at(2), Selector::location(loc(9)));
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
  // Both are recorded, even the one that found nothing.
  ASSERT_EQ(o.sink().introspections().size(), 2u);
  // Both sides are dereferenced to compare the records themselves, their selector and span, as the
  // handles come from separate allocations.
  EXPECT_TRUE(*o.sink().introspections()[1] ==
              *record(QueryIntrospection{{Selector::location(loc(9)), span_at(2)}}));
}

TEST(Query, TheScriptFunctionTakesOneTargetAndAlwaysNeedsAContext) {
  PagedIntrospector doc = doc_of(2);
  Observing o(doc);
  Context nowhere, known(loc(1), nullptr);
  auto call = [&](const Context& ctx, std::vector<Value> args) -> std::string {
    auto r = foundations::call_native(o.engine, kQueryFunc, TrackedContext(ctx),
                                      foundations::testing::make_args(std::move(args)));
    return r ? std::string(r->repr().view()) : r.error()[0].message;
  };
  // Only the start is compared, so the test does not depend on how the accepted types are listed
  // after it.
  EXPECT_EQ(call(known, {foundations::testing::I(1)}).substr(0, 9), "expected ");
  EXPECT_EQ(call(known, {}), "missing argument: target");
  EXPECT_EQ(call(known, {Value::label(Label::intern("x")), foundations::testing::I(1)}), "unexpected argument");
  // Unlike `locate`, even a location needs a known context.
  EXPECT_EQ(call(nowhere, {location_value(loc(1))}), "can only be used when context is known");
  // None of the four failed calls above got as far as the query.
  EXPECT_TRUE(o.sink().introspections().empty());
  auto found = foundations::call_native(o.engine, kQueryFunc, TrackedContext(known),
                                        foundations::testing::make_args({location_value(loc(2))}));
  ASSERT_TRUE(found);
  foundations::Array items = found->as_array();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].as_content().location(), loc(2));
  EXPECT_EQ(o.sink().introspections().size(), 1u);
}

TEST(Query, SelectorDescriptions) {
  Label x = Label::intern("x");
  EXPECT_EQ(format_selector(marks(), "elements"), "mark elements");
  // An empty filter set still counts as a filter, hence the added "matching".
  EXPECT_EQ(format_selector(Selector::elem(MarkElem::elem(), Selector::Filters{}), "elements"),
            "matching mark elements");
  EXPECT_EQ(format_selector(Selector::label(x), "element"), "element labelled `<x>`");
  // A combined selector has no short name, so the description falls back to its repr.
  EXPECT_EQ(format_selector(Selector::or_({marks(), Selector::label(x)}), "elements"),
            "elements matching `" + Selector::or_({marks(), Selector::label(x)}).repr() + "`");
}

TEST(Analyze, ConvergedRecordsGiveNoWarningAtAll) {
  Engine engine;
  // The runs see 0, 1, 2, 3, 3, 3 marks. The last two agree, so the earlier changes give no
  // warning.
  Attempts a = counts({1, 2, 3, 3, 3});
  std::vector<Sink::Record> records{record(QueryIntrospection{{marks(), span_at(1)}})};
  EXPECT_TRUE(analyze(engine.world, a.all, records).empty());
}

TEST(Analyze, OneChangingCountIsNamedWithTheObservedNumbers) {
  Engine engine;
  // The count grows at each step, 0 to 5, so the last two runs still differ.
  Attempts a = counts({1, 2, 3, 4, 5});
  std::vector<Sink::Record> records{
      record(QueryIntrospection{{marks(), span_at(1)}}),
      // The same query at the same place counts once.
      record(QueryIntrospection{{marks(), span_at(1)}})};
  diag::Diagnostics w = analyze(engine.world, a.all, records);
  // One summary and one detail: without the removal of duplicates there would be three warnings,
  // and the hint below would speak of two.
  ASSERT_EQ(w.size(), 2u);
  EXPECT_EQ(w[0].message, "document did not converge within five attempts");
  EXPECT_EQ(w[0].severity, diag::Severity::Warning);
  EXPECT_EQ(hint_texts(w[0]), (std::vector<std::string>{"see 1 additional warning for more details",
                                                         "see https://lanyx.dev/help/convergence for help"}));
  EXPECT_EQ(w[1].message, "number of mark elements did not stabilize");
  EXPECT_EQ(hint_texts(w[1]), (std::vector<std::string>{"the following numbers of elements were observed:\n"
                                                         "- run 1: 0\n- run 2: 1\n- run 3: 2\n- run 4: 3\n"
                                                         "- run 5: 4\n- final: 5"}));
}

TEST(Analyze, SeveralRecordsKeepTheirOrderUnderOneSummary) {
  Engine engine;
  // Five marks in every document, but each attempt's marks are new elements.
  std::vector<PagedIntrospector> docs;
  // Each document holds a single mark, at locations 1, 11, 21, 31 and 41 in turn, so the count
  // stays at 1 from run 2 on while the element keeps changing.
  for (uint64_t shift : {0, 10, 20, 30, 40}) docs.push_back(doc_of(1, shift));
  Attempts a(std::move(docs));
  // All three answers differ between the last two runs: the list changes from mark 31 to mark 41,
  // location 41 goes from no match to one, and the unique mark is another element.
  std::vector<Sink::Record> records{
      record(QueryIntrospection{{marks(), span_at(1)}}),
      record(QueryFirstIntrospection{{Selector::location(loc(41)), span_at(2)}}),
      record(QueryUniqueIntrospection{{marks(), span_at(3)}}),
  };
  diag::Diagnostics w = analyze(engine.world, a.all, records);
  ASSERT_EQ(w.size(), 4u);
  EXPECT_EQ(hint_texts(w[0])[0], "see 3 additional warnings for more details");
  // Same length, other elements: "query for", no list.
  EXPECT_EQ(w[1].message, "query for mark elements did not stabilize");
  EXPECT_TRUE(w[1].hints.empty());
  EXPECT_EQ(w[2].message, "query for the first element matching `" + Selector::location(loc(41)).repr() +
                              "` did not stabilize");
  ASSERT_EQ(w[2].hints.size(), 1u);
  // Here the count itself changes, from 0 to 1, so the observed numbers are listed, unlike for the
  // first record.
  EXPECT_NE(w[2].hints[0].v.find("- run 5: 0\n- final: 1"), std::string::npos);
  EXPECT_EQ(w[3].message, "query for a unique mark element did not stabilize");
}

TEST(Analyze, ALabelThatAppearsOnlyInTheFinalDocumentIsAUniqueQueryWarning) {
  Engine engine;
  Label x = Label::intern("x");
  std::vector<PagedIntrospector> docs;
  // The first four documents hold the same mark without the label, so the label has no match until
  // the fifth.
  for (int i = 0; i < 4; ++i) docs.push_back(doc_of(1));
  PageBuilder last;
  last.add(mark(1, x));
  docs.push_back(PagedIntrospector({last.page()}));
  Attempts a(std::move(docs));
  diag::Diagnostics w = analyze(engine.world, a.all, {record(QueryLabelIntrospection{x, span_at(4)})});
  ASSERT_EQ(w.size(), 2u);
  EXPECT_EQ(w[1].message, "query for a unique element labelled `<x>` did not stabilize");
  // The warning points at the place that asked, taken from the record, not at the element that
  // appeared.
  EXPECT_EQ(w[1].span.span, span_at(4));
  // No match and exactly one match are different answers for a unique lookup, so a single late
  // appearance is enough to warn.
  EXPECT_EQ(hint_texts(w[1]), (std::vector<std::string>{"the following numbers of elements were observed:\n"
                                                         "- run 1: 0\n- run 2: 0\n- run 3: 0\n- run 4: 0\n"
                                                         "- run 5: 0\n- final: 1"}));
}

TEST(Records, SharedHandlesCompareAndHashByTheRecordNotThePointer) {
  // `a` and `same` are separate allocations with equal contents; comparing pointers would keep
  // both and break the removal of duplicates in `analyze`.
  Sink::Record a = record(QueryIntrospection{{marks(), span_at(1)}});
  Sink::Record same = record(QueryIntrospection{{marks(), span_at(1)}});
  Sink::Record elsewhere = record(QueryIntrospection{{marks(), span_at(2)}});
  Sink::Record first = record(QueryFirstIntrospection{{marks(), span_at(1)}});
  auto h = [](const Sink::Record& r) { return lanyx_utils::hash::hash128(r); };
  EXPECT_TRUE(a == same);
  EXPECT_EQ(h(a), h(same));
  // Another span, or another record type over the same fields, differs.
  EXPECT_FALSE(a == elsewhere);
  EXPECT_NE(h(a), h(elsewhere));
  // The fields are equal here, so the record type has to take part in both equality and hash.
  EXPECT_FALSE(a == first);
  EXPECT_NE(h(a), h(first));
}

// Every element that depends on a long answer asks for it, so its hash is
// kept with its storage. It must still be the hash of the items: for the
// answer asked again, for a copy that has since grown, for other lists of
// the same length made after earlier ones were let go, and after an
// eviction.
TEST(Records, LongAnswersHashAsTheirItems) {
  using lanyx_utils::hash::hash128;
  PagedIntrospector doc = doc_of(200);
  ContentList all = doc.query(marks());
  // Hashed straight from the items, this is the reference that each kept hash is checked against.
  u128 items = hash128(all);
  EXPECT_EQ(answer_hash(all), items);
  EXPECT_EQ(answer_hash(doc.query(marks())), items);
  ContentList grown = all;
  // The copy starts from the same items as `all`, so growing it must neither reuse the hash kept
  // for the shorter list nor disturb that of `all`, checked below.
  grown.push_back(mark(500));
  EXPECT_EQ(answer_hash(grown), hash128(grown));
  EXPECT_NE(answer_hash(grown), items);
  EXPECT_EQ(answer_hash(all), items);
  // Each round makes 200 marks at new locations, 1001 to 1200 for k = 1, and frees them at its
  // end. The next list may get the same memory, so a hash found by address and length alone would
  // be stale.
  for (uint64_t k = 1; k <= 20; ++k) {
    ContentList other = doc_of(200, k * 1000).query(marks());
    EXPECT_EQ(answer_hash(other), hash128(other)) << k;
  }
  // Whether the hash is still kept or has to be computed again after the eviction, it must come
  // out the same.
  lanyx_utils::memo::evict(0);
  EXPECT_EQ(answer_hash(all), items);
}

// The sink of an attempt whose records no analysis reads lets them go, but
// a cached call still carries its record, for the attempt that replays it.
TEST(Records, ASinkThatLetsRecordsGoStillHandsThemToTheCalls) {
  Sink attempt;
  attempt.let_introspections_go();
  lanyx_utils::memo::MutableConstraint<Sink::Call> recorded;
  // Calls through this handle reach `attempt` and are also noted in `recorded`, so the two can be
  // compared afterwards.
  TrackedSink tracked(attempt, &recorded);
  sink_introspection(tracked, record(QueryIntrospection{{marks(), span_at(1)}}));
  // The nested sink has not been told to let go, so it holds its record until `sink_extend` passes
  // it on.
  Sink nested;
  nested.introspection(record(QueryIntrospection{{marks(), span_at(2)}}));
  nested.warn(diag::SourceDiagnostic::warning(span_at(3), "w"));
  sink_extend(tracked, nested);
  EXPECT_TRUE(attempt.introspections().empty());
  // Letting go concerns introspections; the warning of the nested sink is still kept.
  EXPECT_EQ(attempt.warnings_list().size(), 1u);

  Sink analysed;
  // Replaying the calls on a fresh sink is what a cache hit does. This sink keeps its records, so
  // they show up here.
  for (const auto& call : recorded.calls()) call.apply(analysed);
  ASSERT_EQ(analysed.introspections().size(), 2u);
  // The direct call was made before the extension, and the replay keeps that order.
  EXPECT_TRUE(analysed.introspections()[0] == record(QueryIntrospection{{marks(), span_at(1)}}));
  EXPECT_TRUE(analysed.introspections()[1] == record(QueryIntrospection{{marks(), span_at(2)}}));
  EXPECT_EQ(analysed.warnings_list().size(), 1u);
}

// Jobs on the pool under a sink that lets records go gather none, but under
// a sink whose calls are recorded their records go on with the call.
TEST(Records, PoolJobsHandTheirRecordsOnWhereACallIsRecorded) {
  PagedIntrospector doc = doc_of(3);
  Observing o(doc);
  auto lay_out = [&](Sink& into, lanyx_utils::memo::MutableConstraint<Sink::Call>* recording) {
    // The engine shares all but the sink with the observing one, so the two runs below differ in
    // the sink and in whether its calls are recorded.
    Engine e(o.engine.world, *o.engine.library, o.engine.introspector(), o.engine.traced,
             TrackedSink(into, recording), o.engine.route);
    // Each job records a query at a span made from its own item, which shows later whose record is
    // whose.
    e.parallelize(std::vector<uint64_t>{1, 2}, [](Engine& job, uint64_t& i) {
      sink_introspection(job.sink, record(QueryIntrospection{{marks(), span_at(i)}}));
      return 0;
    });
  };
  Sink attempt;
  attempt.let_introspections_go();
  lay_out(attempt, nullptr);
  EXPECT_TRUE(attempt.introspections().empty());

  Sink cached;
  // This sink lets go as well, so the recording constraint is the one difference from the first
  // run.
  cached.let_introspections_go();
  lanyx_utils::memo::MutableConstraint<Sink::Call> recorded;
  lay_out(cached, &recorded);
  EXPECT_TRUE(cached.introspections().empty());
  Sink analysed;
  for (const auto& call : recorded.calls()) call.apply(analysed);
  ASSERT_EQ(analysed.introspections().size(), 2u);
  // The second record belongs to item 2: records come back in the order of the items, not in the
  // order in which jobs happen to finish.
  EXPECT_TRUE(analysed.introspections()[1] == record(QueryIntrospection{{marks(), span_at(2)}}));
}

TEST(Measure, MeasuredElementsTakeTheirMatchOrTheAnchor) {
  PagedIntrospector doc = doc_of(3);
  Observing o(doc);
  Engine& engine = o.engine;
  // Location 2 is the anchor: it stands in for measured elements without a counterpart in the real
  // document.
  LocatorLink link = LocatorLink::measuring(loc(2), span_at(7));
  SplitLocator split = Locator(0, &link).split();
  // `doc_of` gave the mark at location 3 the key 3, so this key finds its match; 99 and 98 below
  // belong to no mark and get the anchor.
  EXPECT_EQ(split.next_location(engine, 3, span_at(8)), loc(3));
  EXPECT_EQ(split.next_location(engine, 99, span_at(8)), loc(2));
  EXPECT_EQ(split.next_location(engine, 98, span_at(9)), loc(2));
  // The two fallbacks are recorded along with the match, because a later document could hold those
  // keys.
  EXPECT_EQ(o.sink().introspections().size(), 3u);
  // Outside measuring, nothing is recorded.
  EXPECT_EQ(Locator::root().split().next_location(engine, 3, span_at(8)).hash,
            Locator::root().split().next_inner(3).local());
  EXPECT_EQ(o.sink().introspections().size(), 3u);

  // The two differ in the last span alone and must still be unequal, so each measured place keeps
  // its own record.
  MeasureIntrospection a{3, loc(2), span_at(7), span_at(8)}, b{3, loc(2), span_at(7), span_at(9)};
  EXPECT_FALSE(a == b);
  std::vector<PagedIntrospector> docs;
  // The first four documents have keys 1 to 3 and the last has 11 to 13, so the marks change in
  // the very last step.
  for (uint64_t shift : {0, 0, 0, 0, 10}) docs.push_back(doc_of(3, shift));
  Attempts moving(std::move(docs));
  // Key 13 is the third mark of the last document, 3 + 10, and is in none of the earlier ones, so
  // its match appears too late to settle.
  MeasureIntrospection detached{13, loc(2), span_at(7), Span::detached()};
  diag::Diagnostics w = analyze(
      engine.world, moving.all,
      {record(detached)});
  ASSERT_EQ(w.size(), 2u);
  EXPECT_EQ(w[1].message, "a measured element did not stabilize");
  EXPECT_EQ(hint_texts(w[1]), (std::vector<std::string>{"measurement tries to resolve introspections by finding the "
                                                         "closest matching elements in the real document"}));
}

}  // namespace
}  // namespace lanyx_library::introspection
