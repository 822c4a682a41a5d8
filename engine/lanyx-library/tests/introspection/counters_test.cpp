// Counters and states over hand-built pages: keys, casts, stepping, updates,
// values along the document, display and their convergence warnings.
#include <gtest/gtest.h>

#include "../foundations/support.hpp"
#include "fixture.hpp"
#include "lanyx_library/foundations/calc.hpp"
#include "lanyx_library/foundations/module.hpp"
#include "lanyx_library/foundations/recipe.hpp"
#include "lanyx_library/foundations/style_chain.hpp"
#include "lanyx_library/introspection/counter_display.hpp"
#include "lanyx_library/introspection/state.hpp"
#include "lanyx_library/layout/page.hpp"
#include "lanyx_library/math/equation.hpp"
#include "lanyx_library/model/footnote.hpp"
#include "lanyx_library/model/heading.hpp"

namespace lanyx_library::introspection {
namespace {

using namespace testing;
using foundations::Cast;
using foundations::Context;
using foundations::Func;
using foundations::Selector;
using foundations::TrackedContext;
using foundations::Value;
using foundations::testing::Arr;
using foundations::testing::I;
using foundations::testing::S;
using lanyx_syntax::Span;

// Reads counters and states over small hand-built paged documents and checks the values, their
// display and the warnings for values that do not settle. A reading needs a Context whose location
// says where in the document the value is asked for; the updates up to that place decide the
// result, while the final variants take the whole document into account. A mark's number is also
// its location, so reading at 4 means reading at mark 4. The convergence tests instead pass a
// series of differing documents to analyze, as if each came from one run.
Func calc(std::string_view name) { return foundations::calc::module().scope().get(name)->read().as_func(); }

// Packs an update and gives it its location by hand, as no layout does so here. The number must
// not be used by another element of the same document, because the index skips a second start tag
// for a location it has already seen.
Content counter_update(CounterKey key, CounterUpdate u, uint64_t n) {
  CounterUpdateElem e;
  e.key = std::move(key);
  e.update = std::move(u);
  Content c = std::move(e).pack();
  c.set_location(loc(n));
  return c;
}

// Five pages: marks 1, 2 on pages 1, 2; a page counter update to 1 (location
// 100) and mark 3 on page 3; marks 4, 5 on pages 4, 5.
struct FivePages {
  PagedIntrospector doc;
  // Static, because the constructor's initialiser list calls it to build doc, before there is a
  // finished object to work on.
  static PagedIntrospector make(CounterUpdate page_update) {
    std::vector<PagedPage> pages;
    for (uint64_t p = 1; p <= 5; ++p) {
      PageBuilder b;
      // The update goes in ahead of mark 3, so a reading at mark 3 already includes it. Placed
      // after the mark, that reading would still be the plain page number, 3.
      if (p == 3) b.add(counter_update(CounterKey::page(), page_update, 100));
      b.add(mark(p));
      pages.push_back(b.page());
    }
    return PagedIntrospector(pages);
  }
  explicit FivePages(CounterUpdate u = CounterUpdate::set({1})) : doc(make(std::move(u))) {}
};

// Reads the counter at location n, with no styles. Success and failure both come back as text,
// either the joined numbers or the first error's message, so a test can compare each outcome with
// one string.
std::string read_at(const Counter& c, Engine& engine, uint64_t n) {
  Context here(loc(n), nullptr);
  auto r = counter_get(c, engine, TrackedContext(here), Span::detached());
  return r ? r->join() : r.error()[0].message;
}
// Location 1 only makes the context known. The value is the one at the end of the document, which
// is why the five pages give 3 although the context sits on page 1.
std::string read_final(const Counter& c, Engine& engine) {
  Context here(loc(1), nullptr);
  auto r = counter_final(c, engine, TrackedContext(here), Span::detached());
  return r ? r->join() : r.error()[0].message;
}
// One reading over a document of its own.
std::string read_at(const Counter& c, const Introspector& doc, uint64_t n) {
  // A new engine and sink for each call keep this reading out of the records that another
  // Observing collects.
  Observing o(doc);
  return read_at(c, o.engine, n);
}

TEST(CounterSequence, PageCounterFollowsPagesAndUpdates) {
  FivePages five;
  Observing o(five.doc);
  Engine& engine = o.engine;
  Counter page = Counter::page();
  // Page 2 lies before the update and still shows its physical number.
  EXPECT_EQ(read_at(page, engine, 2), "2");
  EXPECT_EQ(read_at(page, engine, 3), "1");
  // The update makes page 3 read 1, and the count goes on from there: page 4 is 2 and page 5 is 3.
  EXPECT_EQ(read_at(page, engine, 5), "3");
  EXPECT_EQ(read_final(page, engine), "3");
  // Every reading is recorded.
  EXPECT_EQ(o.sink().introspections().size(), 4u);

  PagedIntrospector plain({PageBuilder().add(mark(1)).page(), PageBuilder().add(mark(2)).page()});
  Observing p(plain);
  EXPECT_EQ(read_at(page, p.engine, 2), "2");
  // With no update the final value is simply the number of pages.
  EXPECT_EQ(read_final(page, p.engine), "2");
  // A two-number update still leaves one number; an empty one reads 0.
  EXPECT_EQ(read_at(page, FivePages(CounterUpdate::set({1, 2})).doc, 3), "1");
  EXPECT_EQ(read_at(page, FivePages(CounterUpdate::set({})).doc, 3), "0");
}

TEST(CounterSequence, ElementAndStringCounters) {
  FivePages five;
  Observing o(five.doc);
  Engine& engine = o.engine;
  Counter marks = Counter::of(MarkElem::elem());
  // A reading at an element includes that element's own step, so the first mark reads 1 and not 0.
  EXPECT_EQ(read_at(marks, engine, 1), "1");
  EXPECT_EQ(read_at(marks, engine, 4), "4");
  EXPECT_EQ(read_final(marks, engine), "5");
  Counter named(CounterKey::str(foundations::Str("n")));
  // Marks do not step a counter with a string key, and no update names this one, so it stays at
  // its starting 0.
  EXPECT_EQ(read_at(named, engine, 4), "0");
  EXPECT_EQ(read_final(named, engine), "0");

  // An explicit update of the mark counter before mark 3 counts too.
  PagedIntrospector updated({PageBuilder()
                                 .add(mark(1))
                                 .add(counter_update(marks.key(), CounterUpdate::set({10}), 50))
                                 .add(mark(3))
                                 .page()});
  // Mark 1 steps to 1, the update replaces that with 10, and mark 3's own step makes 11.
  EXPECT_EQ(read_at(marks, updated, 3), "11");
  // A failing update function fails every reading, before it too.
  PagedIntrospector failing({PageBuilder()
                                 .add(mark(1))
                                 .add(counter_update(marks.key(),
                                                     CounterUpdate::func(Func::native(foundations::repr_function())), 50))
                                 .page()});
  EXPECT_EQ(read_at(marks, failing, 1), "expected integer or array, found string");
}

TEST(CounterSequence, MemoisedSequencesFollowTheDocumentTheyAreAskedOn) {
  // The same readings alternate between documents where the marks move; a
  // cached sequence must be reused only where its recorded calls still hold.
  FivePages five;
  // Marks 1 and 4 swap order and change pages, and marks 2 and 3 are gone, so both the mark counts
  // and the page numbers differ from those of the five pages.
  PagedIntrospector fewer({PageBuilder().add(mark(4)).page(), PageBuilder().add(mark(1)).add(mark(5)).page()});
  auto readings = [&] {
    std::vector<std::string> out;
    // The second round repeats the questions of the first after the other document has been read
    // in between, so a sequence cached for one document could wrongly answer for the other.
    for (int round = 0; round < 2; ++round) {
      for (const Introspector* doc : {static_cast<const Introspector*>(&five.doc), static_cast<const Introspector*>(&fewer)}) {
        for (uint64_t n : {1, 4, 5}) {
          out.push_back(read_at(Counter::of(MarkElem::elem()), *doc, n));
          out.push_back(read_at(Counter::page(), *doc, n));
        }
      }
    }
    return out;
  };
  std::vector<std::string> on = readings();
  lanyx_utils::memo::set_enabled(false);
  std::vector<std::string> off = readings();
  // The switch is not tied to this test, so it has to be turned on again, or later tests in the
  // same process would run without memoisation.
  lanyx_utils::memo::set_enabled(true);
  EXPECT_EQ(on, off);
  // Equal lists could still both be wrong, so one stretch is checked by value. Each document adds
  // six strings a round, so entries 6 to 11 are the first round on the smaller document, as mark
  // count then page for locations 1, 4 and 5. Mark 1, for example, is the second mark and is on
  // page 2, hence "2", "2".
  EXPECT_EQ(std::vector<std::string>(on.begin() + 6, on.begin() + 12),
            (std::vector<std::string>{"2", "2", "1", "1", "3", "2"}));
}

TEST(CounterDisplay, NumberingsAndBoth) {
  FivePages five;
  Observing o(five.doc);
  Engine& engine = o.engine;
  // Without a pattern n keeps its default, which leaves the choice of numbering to the display.
  // The result is the repr of the shown content, so the wanted strings carry their own quotes.
  auto show = [&](const Counter& c, uint64_t at, std::optional<std::string> pattern, bool both) {
    Context here(loc(at), nullptr);
    foundations::Smart<model::Numbering> n;
    if (pattern) n = foundations::Smart<model::Numbering>::custom(model::Numbering(*model::NumberingPattern::from_str(*pattern)));
    auto r = counter_display(c, engine, TrackedContext(here), Span::detached(), n, std::nullopt, both);
    return r ? std::string(r->repr().view()) : r.error()[0].message;
  };
  EXPECT_EQ(show(Counter::of(MarkElem::elem()), 4, std::nullopt, false), "\"4\"");
  EXPECT_EQ(show(Counter::of(MarkElem::elem()), 4, "(i)", false), "\"(iv)\"");
  // With both set, the pattern receives the current and the final number. Page 5 is the last page,
  // so the two are equal.
  EXPECT_EQ(show(Counter::page(), 5, "1 / 1", true), "\"3 / 3\"");
  // The page counter holds a single number, so only the first part of the pattern is used: 2
  // becomes "b" and ".1" is left out.
  EXPECT_EQ(show(Counter::page(), 2, "a.1", false), "\"b\"");
  // A default context has no location, so there is no place to read the counter at and the display
  // has to fail.
  Context nowhere;
  auto r = counter_display(Counter::page(), engine, TrackedContext(nowhere), Span::detached(), {}, std::nullopt, false);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error()[0].message, "can only be used when context is known");
}

// The pattern must be valid, since the parse result is dereferenced without a check.
model::Numbering numbering(std::string_view pattern) {
  return model::Numbering(*model::NumberingPattern::from_str(pattern));
}

TEST(CounterDisplay, AutoNumberingOfNumberedKinds) {
  // A heading numbered "I" (1), a mark (2), a heading without a numbering of
  // its own (3), a footnote numbered "a" (4), a numbered block equation (5)
  // and a numbered inline one (6), which does not count.
  model::HeadingElem numbered;
  numbered.body = Content::empty();
  numbered.numbering.set(std::optional(numbering("I")));
  model::HeadingElem plain;
  // Its numbering stays unset, which leaves the choice to the styles in force where the counter is
  // shown.
  plain.body = Content::empty();
  model::FootnoteElem note;
  note.body = model::FootnoteBody{Content::empty()};
  // The footnote field takes a numbering directly, whereas the heading and equation fields wrap
  // theirs in an optional.
  note.numbering.set(numbering("a"));
  // Both equations get the same numbering, so only the block flag decides whether one counts.
  auto equation = [](bool block) {
    math::EquationElem e;
    e.body = Content::empty();
    e.block.set(block);
    e.numbering.set(std::optional(numbering("(1)")));
    return std::move(e).pack();
  };
  auto located = [](Content c, uint64_t n) {
    c.set_location(loc(n));
    return c;
  };
  PagedIntrospector doc({PageBuilder()
                             .add(located(std::move(numbered).pack(), 1))
                             .add(mark(2))
                             .add(located(std::move(plain).pack(), 3))
                             .add(located(std::move(note).pack(), 4))
                             .add(located(equation(true), 5))
                             .add(located(equation(false), 6))
                             .page()});
  Observing o(doc);
  foundations::Styles lettered;
  foundations::styles::set(lettered, model::HeadingElem::VTABLE, uint8_t(model::HeadingElem::Field::numbering),
                           std::optional(numbering("(a)")));
  foundations::StyleChain with_letters(lettered);
  foundations::StyleChain no_numbering;
  struct Case {
    Counter counter;
    uint64_t at;
    const foundations::StyleChain* styles;
    const char* want;
  };
  Counter headings = Counter::of(model::HeadingElem::elem());
  // The wanted strings test the count as well as the pattern. The heading at 3 has no numbering of
  // its own and does not step, so the count there is still 1 and shows as "(a)". The inline
  // equation at 6 likewise shows the 1 left by the block equation at 5. With null styles even
  // location 1 shows "1", although the heading there is numbered "I".
  for (const Case& c : std::vector<Case>{
           // The element at the location numbers with its own numbering.
           {headings, 1, &with_letters, "\"I\""},
           // Elsewhere the styles' numbering of the kind.
           {headings, 2, &with_letters, "\"(a)\""},
           {headings, 3, &with_letters, "\"(a)\""},
           // Styles without a heading numbering, or no styles: "1.1".
           {headings, 2, &no_numbering, "\"1\""},
           {headings, 1, nullptr, "\"1\""},
           {Counter::of(model::FootnoteElem::elem()), 4, &with_letters, "\"a\""},
           {Counter::of(math::EquationElem::elem()), 6, &with_letters, "\"(1)\""},
           // Kinds that do not number themselves and named counters: "1.1".
           {Counter::of(MarkElem::elem()), 2, &with_letters, "\"1\""},
           {Counter(CounterKey::str(foundations::Str("n"))), 1, &with_letters, "\"0\""},
       }) {
    Context here(loc(c.at), c.styles);
    auto r = counter_display(c.counter, o.engine, TrackedContext(here), Span::detached(), {}, std::nullopt, false);
    ASSERT_TRUE(r) << c.counter.repr() << " at " << c.at;
    EXPECT_EQ(r->repr().view(), c.want) << c.counter.repr() << " at " << c.at;
  }
}

TEST(CounterDisplay, TheDisplayElementShowsPageNumbersThroughItsRule) {
  FivePages five;
  Observing o(five.doc);
  foundations::NativeRuleMap rules = foundations::NativeRuleMap::make();
  // The key is left at its default, which the result shows to be the page counter.
  CounterDisplayElem e;
  e.numbering = foundations::Smart<model::Numbering>::custom(model::Numbering(*model::NumberingPattern::from_str("1 / 1")));
  e.both = true;
  Content c = std::move(e).pack();
  // The rule reads the counter at the element's own location. The element is not part of the
  // document, so it borrows the location of mark 3, where the page counter reads 1 and the final
  // value is 3.
  c.set_location(loc(3));
  auto rule = rules.get(foundations::Target::Paged, c);
  ASSERT_TRUE(rule);
  auto shown = rule->fn(c, o.engine, foundations::StyleChain());
  ASSERT_TRUE(shown);
  EXPECT_EQ(foundations::content::plain_text(*shown), "1 / 3");
  // Updates and metadata show as nothing.
  for (const Content& invisible : {counter_update(CounterKey::page(), CounterUpdate::step(1), 9),
                                   state_update(State(foundations::Str("k"), Value()), Span::detached(), {Value()})}) {
    // These rules are looked up for the Html target, while the display element above used Paged.
    auto r = rules.get(foundations::Target::Html, invisible);
    ASSERT_TRUE(r);
    EXPECT_TRUE(foundations::content::plain_text(*r->fn(invisible, o.engine, foundations::StyleChain())).empty());
  }
}

TEST(CounterConvergence, WarningListsTheValuesOfEachRun) {
  Engine engine;
  Counter marks = Counter::of(MarkElem::elem());
  // Mark 3 is preceded by 0, 1, 1, 1, 1 and finally 2 other marks.
  std::vector<PagedIntrospector> docs;
  for (int before : {1, 1, 1, 1, 2}) {
    PageBuilder b;
    // Numbering the extra marks from 10 keeps them clear of location 3, which belongs to the mark
    // being read.
    for (int i = 0; i < before; ++i) b.add(mark(10 + i));
    b.add(mark(3));
    docs.emplace_back(std::vector<PagedPage>{b.page()});
  }
  Attempts attempts(std::move(docs));
  // This refers into attempts, which must therefore stay alive until analyze has returned.
  const auto& all = attempts.all;
  diag::Diagnostics w =
      analyze(engine.world, all, {record(CounterAtIntrospection{{marks.key(), loc(3), Span::detached()}})});
  ASSERT_EQ(w.size(), 2u);
  EXPECT_EQ(w[1].message, "value of `counter(mark)` did not converge");
  ASSERT_EQ(w[1].hints.size(), 1u);
  // Mark 3 counts itself, so one mark ahead of it reads 2 and two read 3. The 0 of run 1 comes
  // from none of the five documents, whose lowest reading is 2. Equal values in successive runs
  // are listed one by one, not merged.
  EXPECT_EQ(w[1].hints[0].v,
            "the following values were observed:\n- run 1: 0\n- run 2: 2\n- run 3: 2\n- run 4: 2\n- run 5: 2\n"
            "- final: 3");
}

TEST(ManualPageCounter, UpdatesInNestedGroupsSetTheNextPages) {
  Engine engine;
  ManualPageCounter pages;
  Frame inner = Frame::hard({Abs::pt(10), Abs::pt(10)});
  // The tag sits in a frame inside the page frame, so visit has to descend into groups to find it.
  inner.push(Point{}, Tag::start(counter_update(CounterKey::page(), CounterUpdate::set({10}), 1), kIndexed));
  Frame page = Frame::hard({Abs::pt(100), Abs::pt(100)});
  page.push_frame(Point{}, inner);
  // Visiting comes before stepping: the update sets this page's logical number to 10, and the step
  // then moves on to 11 for the next page. The physical number ignores the update and is 2 after
  // that one step.
  ASSERT_TRUE(pages.visit(engine, page));
  EXPECT_EQ(pages.logical(), 10u);
  pages.step();
  EXPECT_EQ(pages.logical(), 11u);
  EXPECT_EQ(pages.physical(), 2u);
}

// ---- States.

Content state_update_at(const State& s, StateUpdate u, uint64_t n) {
  // The location is set by hand here too, and must be one that no other element of the document
  // uses.
  Content c = state_update(s, Span::detached(), std::move(u));
  c.set_location(loc(n));
  return c;
}

TEST(States, ValuesAlongTheDocument) {
  // Both states have the key "k" and differ only in their initial value, so updates placed through
  // a also apply to b, which starts from its own 2.
  State a(foundations::Str("k"), I(1)), b(foundations::Str("k"), I(2));
  EXPECT_EQ(a.repr(), "state(\"k\", 1)");
  // One update multiplying by ten (max of the value and ten times... here:
  // a function of the previous value), placed twice.
  PagedIntrospector doc({PageBuilder()
                             .add(mark(1))
                             .add(state_update_at(a, StateUpdate{Value::func(calc("abs")).as_func()}, 50))
                             .add(state_update_at(a, StateUpdate{I(-7)}, 51))
                             .add(mark(2))
                             .add(state_update_at(a, StateUpdate{Value::func(calc("abs")).as_func()}, 52))
                             .add(mark(3))
                             .page()});
  Observing o(doc);
  Engine& engine = o.engine;
  auto get = [&](const State& s, uint64_t n) {
    Context here(loc(n), nullptr);
    auto r = state_get(s, engine, TrackedContext(here), Span::detached());
    return r ? std::string(r->repr().view()) : r.error()[0].message;
  };
  EXPECT_EQ(get(a, 1), "1");
  EXPECT_EQ(get(b, 1), "2");
  // The first abs leaves 1 as it is, and the next update replaces it with -7 before mark 2 is
  // reached.
  EXPECT_EQ(get(a, 2), "-7");
  // The last update is a function of the value so far, so abs turns -7 into 7.
  EXPECT_EQ(get(a, 3), "7");
  Context known(loc(1), nullptr);
  // Once the update to -7 has run, the initial value no longer matters, so b ends at the same 7 as
  // a.
  EXPECT_EQ(state_final(b, engine, TrackedContext(known), Span::detached())->repr().view(), "7");
  State other(foundations::Str("other"), Value());
  // No update uses this key, so the final value is the initial none.
  EXPECT_TRUE(state_final(other, engine, TrackedContext(known), Span::detached())->is_none());
  Context nowhere;
  auto bad = state_get(a, engine, TrackedContext(nowhere), Span::detached());
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error()[0].message, "can only be used when context is known");

  Content u = state_update(a, Span::detached(), StateUpdate{I(1)});
  EXPECT_EQ(u.elem().name(), "state-update");
  EXPECT_EQ(foundations::content::field_access(u, "key")->repr().view(), "\"k\"");
  // The key can be read as a field, but the update stays hidden, as with the counter update
  // element.
  EXPECT_FALSE(foundations::content::has(u, "update"));
}

TEST(States, WarningShowsTheValuesAndTheHelpPage) {
  State s(foundations::Str("x"), I(0));
  std::vector<PagedIntrospector> docs;
  // Each document holds one update at the same location that sets the state to v, so the final
  // value of each is v itself.
  for (int64_t v : {1, 2, 2, 2, 3}) {
    docs.emplace_back(std::vector<PagedPage>{PageBuilder().add(state_update_at(s, StateUpdate{I(v)}, 60)).page()});
  }
  Attempts attempts(std::move(docs));
  const auto& all = attempts.all;
  Engine engine;
  diag::Diagnostics w = analyze(engine.world, all,
                                {record(StateFinalIntrospection{s, Span::detached()})});
  ASSERT_EQ(w.size(), 2u);
  EXPECT_EQ(w[1].message, "value of `state(\"x\")` did not converge");
  ASSERT_EQ(w[1].hints.size(), 2u);
  // Run 1 shows the state's initial 0, a value that none of the documents sets; the other lines
  // follow the documents in order. States show their values in backticks, unlike the plain numbers
  // of a counter.
  EXPECT_EQ(w[1].hints[0].v,
            "the following values were observed:\n- run 1: `0`\n- run 2: `1`\n- run 3: `2`\n- run 4: `2`\n"
            "- run 5: `2`\n- final: `3`");
  // This second hint belongs to the state warning; the counter warning above has only the list of
  // values.
  EXPECT_EQ(w[1].hints[1].v, "see https://lanyx.dev/help/state-convergence for help");
}

}  // namespace
}  // namespace lanyx_library::introspection
