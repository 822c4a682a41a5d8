// The pipeline over stages of the tests' own: an evaluation that only warns,
// and a document layout whose page count changes for a set number of
// attempts.
#include "lanyx/compile.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>

#include "documents.hpp"
#include "lanyx_eval/eval.hpp"
#include "lanyx_layout/introspect.hpp"
#include "lanyx_library/foundations/content.hpp"
#include "lanyx_library/foundations/leaf_elems.hpp"
#include "lanyx_library/foundations/recipe.hpp"
#include "lanyx_library/foundations/scope.hpp"
#include "lanyx_library/foundations/sequence.hpp"
#include "lanyx_library/introspection/convergence.hpp"
#include "lanyx_library/introspection/introspector.hpp"
#include "lanyx_library/introspection/locate.hpp"
#include "lanyx_library/introspection/locator.hpp"
#include "lanyx_library/introspection/tag.hpp"
#include "lanyx_library/layout/frame.hpp"
#include "lanyx_library/text/item.hpp"
#include "lanyx_library/text/smartquote.hpp"
#include "lanyx_library/text/space.hpp"
#include "lanyx_realize/realize.hpp"
#include "lanyx_testing/test_world.hpp"
#include "lanyx_utils/stack.hpp"

namespace lanyx {
namespace {

using diag::Diagnostics;
using diag::SourceDiagnostic;
using lanyx_library::introspection::Content;
using lanyx_library::introspection::ContentList;
using lanyx_library::introspection::ContentOrError;
using lanyx_library::introspection::DocumentPosition;
using lanyx_library::introspection::Introspector;
using lanyx_library::introspection::Label;
using lanyx_library::introspection::Location;
using lanyx_library::introspection::Selector;
using lanyx_library::introspection::u128;
using lanyx_syntax::Span;
using lanyx_testing::TestWorld;

// A start tag of an indexed element at location 7.
lanyx_library::introspection::Tag marked() {
  // The element is an empty sequence, so it adds no content of its own. Location 7 must match the
  // one fake_layout asks about when `record` is set; otherwise the question would be about an
  // element no page holds.
  auto elem = lanyx_library::foundations::Content::make(lanyx_library::foundations::SequenceElem{{}});
  elem.set_location(Location{u128(7)});
  return lanyx_library::introspection::Tag::start(elem, {true, false});
}

// What the stand-in layout does; reset by each test.
struct Script {
  bool query = true;      // asks the introspector for the page count
  bool record = false;    // records a link-anchor question for the analysis
  // Zero means a steady single page. With 4, attempts 1 to 5 give 1, 2, 3, 4 and 4 pages.
  uint64_t unstable = 0;  // attempt k produces the answer min(k, unstable)
  bool delay_error = false;
  bool fail_on = false;  // attempt 2 fails
  bool throw_fault = false;
  // Also numbers the attempts, so a test that compiles twice has to set it back to 0 in between.
  // Being atomic, it can be counted on whatever thread a stage runs on.
  std::atomic<int> layouts{0};
  std::atomic<int> analyses{0};
  // Written only when fake_analyze runs, so it means something only once `analyses` has gone up.
  size_t analyzed_introspectors = 0;
  std::optional<size_t> stack_left;
} script;

// Ignores the source and succeeds with an empty module. Its one warning lets the tests see that
// evaluation's warnings come first and appear once, however many layouts follow.
diag::SourceResult<lanyx_library::foundations::Module> fake_eval(Engine& engine, const lanyx_library::Library&,
                                                                 const lanyx_syntax::Source&) {
  engine.warn(SourceDiagnostic::warning(Span::from_raw(2), "from evaluation"));
  return lanyx_library::foundations::Module(lanyx_utils::Str("main"), lanyx_library::foundations::Scope());
}

// The order of the steps matters to the tests: the fault comes before the layout warning, the
// planned failure after it, and the delayed error does not stop the document from being returned.
diag::SourceResult<PagedDocument> fake_layout(Engine& engine, const Content&,
                                              const lanyx_library::foundations::StyleChain&) {
  // Incremented before use, so attempts count from 1 and the page count computed below is at least
  // 1.
  int attempt = ++script.layouts;
  script.stack_left = lanyx_utils::stack::remaining();
  // Leaves as an exception rather than as an error result, which is the case that compile has to
  // turn into a diagnostic.
  if (script.throw_fault) throw std::logic_error("a frame size is not finite");
  // The attempt number in the message shows which layout's warnings reached the result.
  engine.warn(SourceDiagnostic::warning(Span::from_raw(3), "from layout " + std::to_string(attempt)));
  if (script.fail_on && attempt == 2) {
    return diag::fail(Diagnostics{SourceDiagnostic::error(Span::from_raw(4), "layout failed")});
  }
  // The answer is thrown away; asking is the point. Having asked, the attempt depends on the
  // introspector it was given, and it holds only if the new document answers the same. Without
  // this question one layout is enough.
  if (script.query) (void)lanyx_library::introspection::tracked::pages(engine.introspector(), Location{});
  // Asks for the page of the marked element. Span 9 belongs to the question and comes back as the
  // span of the real analysis's warning.
  if (script.record) {
    (void)lanyx_library::introspection::introspect(
        engine, lanyx_library::introspection::PageIntrospection{{Location{u128(7)}, Span::from_raw(9)}});
  }
  if (script.delay_error) {
    engine.delay(diag::fail(Diagnostics{SourceDiagnostic::error(Span::from_raw(5), "show rule failed")}));
  }
  // Both branches yield a value of at least 1, so dereferencing the optional and taking the last
  // page below are valid.
  std::optional<uint64_t> answer = script.unstable == 0 ? 1 : std::min<uint64_t>(uint64_t(attempt), script.unstable);
  // The answer is the page count; the marked element sits on the last page.
  std::vector<lanyx_layout::document::Page> pages(*answer);
  // On the last page, the element's page number equals the page count, so both questions change
  // and settle together.
  pages.back().frame.push(lanyx_library::layout::Point{}, marked());
  return PagedDocument(std::move(pages));
}

// Looks only at how many introspectors it is handed and returns a fixed pair of warnings, so a
// test can tell that the analysis ran without depending on its findings.
Diagnostics fake_analyze(lanyx_library::TrackedWorld, std::span<const Introspector* const> introspectors,
                         const std::vector<Sink::Record>&) {
  ++script.analyses;
  script.analyzed_introspectors = introspectors.size();
  auto lead = SourceDiagnostic::warning(Span::detached(), "document did not converge within five attempts");
  lead.hint("see 1 additional warning for more details");
  return {lead, SourceDiagnostic::warning(Span::from_raw(6), "the page count did not stabilize")};
}

// Evaluation, layout and analysis, in that order. Tests that need a real stage build their own
// Stages and swap in just that one.
const Stages kStages{fake_eval, fake_layout, fake_analyze};

using test_support::messages;

class Compile : public ::testing::Test {
 protected:
  // The script is a global shared by all tests, so switches and counters left by the previous test
  // have to be cleared here.
  void SetUp() override {
    script.query = true;
    script.record = false;
    script.unstable = 0;
    script.delay_error = script.fail_on = script.throw_fault = false;
    script.layouts = script.analyses = 0;
    // The fake evaluation does not read this text, but compile still has to load a main file
    // before it reaches the stages.
    world.add_source("/main.lnx", "= Hello");
  }
  TestWorld world;
};

TEST_F(Compile, ADocumentWithoutQueriesConvergesAfterOneLayout) {
  script.query = false;
  auto r = compile(world, kStages);
  ASSERT_TRUE(r.output);
  EXPECT_EQ(script.layouts, 1);
  EXPECT_EQ(messages(r.warnings), (std::vector<std::string>{"from evaluation", "from layout 1"}));
  // The compile ran on its own large stack.
  ASSERT_TRUE(script.stack_left);
  // The bound is 64 MiB (64 << 20 bytes), measured from inside the layout stage.
  EXPECT_GT(*script.stack_left, size_t(64) << 20);
}

TEST_F(Compile, StableAnswersConvergeOnTheAttemptThatSeesThem) {
  // The first attempt asks the empty introspector, the second sees answers
  // that hold.
  auto r = compile(world, kStages);
  ASSERT_TRUE(r.output);
  EXPECT_EQ(script.layouts, 2);
  // The first layout's warning is gone: only the attempt that ends the loop contributes its
  // warnings.
  EXPECT_EQ(messages(r.warnings), (std::vector<std::string>{"from evaluation", "from layout 2"}));

  // Answers that change four times settle on the fifth layout, unanalysed.
  script.layouts = 0;
  // The page counts are 1, 2, 3, 4, 4. The fifth attempt is given the fourth document's answer, 4,
  // and produces 4 itself, so it converges on the last attempt allowed.
  script.unstable = 4;
  auto five = compile(world, kStages);
  ASSERT_TRUE(five.output);
  EXPECT_EQ(script.layouts, 5);
  EXPECT_EQ(script.analyses, 0);
  EXPECT_EQ(messages(five.warnings), (std::vector<std::string>{"from evaluation", "from layout 5"}));
}

TEST_F(Compile, ADocumentThatNeverSettlesIsLaidOutFiveTimesAndAnalysed) {
  // Above the number of attempts, so the counts run 1, 2, 3, 4, 5 and no two in a row agree.
  script.unstable = 100;
  auto r = compile(world, kStages);
  ASSERT_TRUE(r.output);
  EXPECT_EQ(script.layouts, 5);
  EXPECT_EQ(script.analyses, 1);
  // Six for five layouts: the empty introspector the first attempt starts from, and one for each
  // document laid out.
  EXPECT_EQ(script.analyzed_introspectors, 6u);
  EXPECT_EQ(r.output->introspector().pages(Location{}), 5u);  // the fifth document
  EXPECT_EQ(messages(r.warnings), (std::vector<std::string>{"from evaluation", "from layout 5",
                                                            "document did not converge within five attempts",
                                                            "the page count did not stabilize"}));
  EXPECT_EQ(r.warnings[2].hint_texts(), std::vector<std::string>{"see 1 additional warning for more details"});
}

TEST_F(Compile, TheRealAnalysisNamesWhatDidNotSettle) {
  script.unstable = 100;
  // The real analysis reports on recorded questions, so this run has to record one.
  script.record = true;
  // Only the analysis is real; evaluation and layout stay scripted, so the page counts are still
  // known.
  auto r = compile(world, Stages{fake_eval, fake_layout, default_stages().analyze});
  ASSERT_TRUE(r.output);
  EXPECT_EQ(script.layouts, 5);
  // The message says "sequence" because that is the kind of element marked() places.
  EXPECT_EQ(messages(r.warnings), (std::vector<std::string>{"from evaluation", "from layout 5",
                                                            "document did not converge within five attempts",
                                                            "page number of the sequence did not stabilize"}));
  EXPECT_EQ(r.warnings[3].span.span, Span::from_raw(9));

  // Answers that settled leave the analysis nothing to say.
  script.unstable = 0;
  // Without this the second compile would number its attempts from 6, and both the count and the
  // warning text below would differ.
  script.layouts = 0;
  auto settled = compile(world, Stages{fake_eval, fake_layout, default_stages().analyze});
  EXPECT_EQ(script.layouts, 2);
  EXPECT_EQ(messages(settled.warnings), (std::vector<std::string>{"from evaluation", "from layout 2"}));
}

TEST_F(Compile, DelayedErrorsFailTheCompileButKeepTheWarnings) {
  // Both attempts delay the same error, yet it is reported once. The warning from layout 2 shows
  // that the error did not cut the loop short.
  script.delay_error = true;
  auto r = compile(world, kStages);
  ASSERT_FALSE(r.output);
  EXPECT_EQ(messages(r.output.error()), std::vector<std::string>{"show rule failed"});
  EXPECT_EQ(messages(r.warnings), (std::vector<std::string>{"from evaluation", "from layout 2"}));
}

TEST_F(Compile, ALayoutErrorEndsTheCompileAndDropsThatAttemptsWarnings) {
  script.unstable = 100;
  // Attempt 1 does not converge, so attempt 2 runs, warns and then fails. Neither layout's warning
  // is kept; the one from evaluation is, since it was issued before the loop.
  script.fail_on = true;
  auto r = compile(world, kStages);
  ASSERT_FALSE(r.output);
  EXPECT_EQ(messages(r.output.error()), std::vector<std::string>{"layout failed"});
  EXPECT_EQ(messages(r.warnings), std::vector<std::string>{"from evaluation"});
}

TEST_F(Compile, AFaultInsideTheEngineBecomesAnInternalError) {
  script.throw_fault = true;
  auto r = compile(world, kStages);
  ASSERT_FALSE(r.output);
  ASSERT_EQ(r.output.error().size(), 1u);
  EXPECT_EQ(r.output.error()[0].message, "internal error: a frame size is not finite");
  EXPECT_EQ(r.output.error()[0].hint_texts(), std::vector<std::string>{"please report this as a bug"});
  // The fault is thrown before fake_layout warns, and what evaluation had already reported
  // survives it.
  EXPECT_EQ(messages(r.warnings), std::vector<std::string>{"from evaluation"});
}

TEST_F(Compile, EvaluationErrorsOfTheRealEvaluatorEndTheCompileBeforeLayout) {
  // Two unknown names, so that reporting only one error shows that evaluation stopped at the
  // first.
  world.add_source("/main.lnx", "#nope #nope");
  auto r = compile(world, Stages{&lanyx_eval::eval, fake_layout, fake_analyze});
  ASSERT_FALSE(r.output);
  EXPECT_EQ(script.layouts, 0);
  ASSERT_EQ(r.output.error().size(), 1u);  // the first error stops evaluation
  EXPECT_NE(r.output.error()[0].message.find("nope"), std::string::npos) << r.output.error()[0].message;
}

TEST(CompileMainFile, UnreadableMainFilesGetHintsWhereTheyHelp) {
  struct Case {
    std::string main;
    std::string bytes;
    bool sibling;
    std::string message;
    std::vector<std::string> hints;
  } cases[] = {
      {"/notes.pdf",
       "%PDF\xff",
       true,
       "file is not valid UTF-8",
       {"a file with the `.pdf` extension is not usually a Lanyx file",
        "check if you meant to use the `.lnx` extension instead"}},
      {"/report.docx",
       "\xff",
       false,
       "file is not valid UTF-8",
       {"a file with the `.docx` extension is not usually a Lanyx file"}},
      {"/README",
       "\xff",
       false,
       "file is not valid UTF-8",
       {"a file without an extension is not usually a Lanyx file"}},
      {"/main.lnx", "\xff", false, "file is not valid UTF-8", {}},
  };
  for (const auto& c : cases) {
    TestWorld world;
    // The bytes go in as they are. 0xff cannot occur in UTF-8, so each case fails while the main
    // file is decoded and no stage is reached.
    world.add_source(c.main, c.bytes);
    // "/notes.pdf" is cut at its last dot to give "/notes.lnx". The existence of this neighbour is
    // what earns the second hint; the `.docx` case has none and gets one hint.
    if (c.sibling) world.add_source(c.main.substr(0, c.main.rfind('.')) + ".lnx", "= Notes");
    auto r = compile(world, kStages);
    ASSERT_FALSE(r.output) << c.main;
    ASSERT_EQ(r.output.error().size(), 1u);
    EXPECT_EQ(r.output.error()[0].message, c.message);
    // Text that could not be decoded has no position to point to.
    EXPECT_TRUE(r.output.error()[0].span.span.is_detached());
    EXPECT_EQ(r.output.error()[0].hint_texts(), c.hints) << c.main;
  }
  // A main file that does not exist: its not-found message, no hints.
  TestWorld missing;
  missing.set_main(TestWorld::id("/absent.lnx"));
  auto r = compile(missing, kStages);
  ASSERT_FALSE(r.output);
  EXPECT_EQ(r.output.error()[0].message, "file not found (searched at /absent.lnx)");
  EXPECT_TRUE(r.output.error()[0].hints.empty());
}

TEST(CompileDeduplicate, SameSpanAndMessageOnceDifferentSpansBoth) {
  // The key is span and message together; hints do not count. The second entry repeats the first
  // and is dropped, while the other two differ in span or in message.
  Diagnostics d{SourceDiagnostic::error(Span::from_raw(7), "boom").with_hint("a"),
                SourceDiagnostic::error(Span::from_raw(7), "boom").with_hint("b"),
                SourceDiagnostic::error(Span::from_raw(8), "boom"), SourceDiagnostic::error(Span::from_raw(7), "bang")};
  auto out = deduplicate(d);
  ASSERT_EQ(out.size(), 3u);
  // The first of the duplicates is kept, with its own hints, and the order of the rest is
  // unchanged.
  EXPECT_EQ(out[0].hint_texts(), std::vector<std::string>{"a"});
  EXPECT_EQ(out[1].span, diag::DiagSpan(Span::from_raw(8)));
  EXPECT_EQ(out[2].message, "bang");
}

TEST(CompileRoutines, TheTableBuildsTheNativeRuleMapAndBacksALibrary) {
  const auto& routines = ROUTINES();
  // Repeated calls must give the same object, because a library keeps a pointer to the table, as
  // checked below.
  EXPECT_EQ(&routines, &ROUTINES());
  ASSERT_NE(routines.native_rules, nullptr);
  EXPECT_EQ(routines.eval_string, lanyx_eval::routines().eval_string);
  EXPECT_EQ(routines.eval_closure, lanyx_eval::routines().eval_closure);
  auto lib = lanyx_library::LibraryBuilder(routines).build();
  EXPECT_EQ(lib.routines, &routines);
  EXPECT_EQ(lib.rules->size(), routines.native_rules().size());
  EXPECT_GT(lib.rules->size(), 0u);

  // Realization is reached through its slot: a paragraph's spaces collapse.
  ASSERT_NE(routines.realize, nullptr);
  namespace fnd = lanyx_library::foundations;
  Engine engine;
  lanyx_library::introspection::SplitLocator locator{0, nullptr};
  // Declared before the pairs, which reach their content through pointers, so the arenas outlive
  // them.
  lanyx_library::realize::Arenas arenas;
  fnd::Content line = fnd::Content::make(
      fnd::SequenceElem{{lanyx_library::text::space::SpaceElem::shared(), fnd::leaf::text(lanyx_utils::Str("a")),
                         lanyx_library::text::space::SpaceElem::shared()}});
  auto pairs = routines.realize(lanyx_library::realize::RealizeKind::paragraph(), engine, locator, arenas, line,
                                fnd::StyleChain());
  ASSERT_TRUE(pairs);
  // The spaces stand at the two edges of the paragraph and collapse to nothing, leaving the text
  // alone.
  ASSERT_EQ(pairs->size(), 1u);
  EXPECT_TRUE(pairs->front().content->is<fnd::TextElem>());
}

// A text show rule over thousands of matches in one paragraph: every word
// is replaced, in one pass over the paragraph's text.
TEST(CompileTextShowRule, ThousandsOfMatchesInOneParagraph) {
  std::string words;
  // The first word has no space before it, so the paragraph starts and ends with a match.
  for (int i = 0; i < 5000; ++i) words += i ? " a" : "a";
  auto r = test_support::compile_body("width: 300pt, height: auto", "#show \"a\": [b]\n" + words + "\n");
  ASSERT_TRUE(r.output) << test_support::messages(r.output.error()).front();
  std::string text;
  // A lambda cannot name itself, so it takes itself as a parameter to descend into nested groups.
  auto collect = [&](const auto& self, const lanyx_library::layout::Frame& frame) -> void {
    for (const auto& [pos, item] : frame.items()) {
      if (const auto* g = std::get_if<lanyx_library::layout::GroupItem>(&item.v)) self(self, g->frame);
      if (const auto* t = std::get_if<lanyx_library::text::TextItem>(&item.v)) text += t->text.view();
    }
  };
  for (const auto& page : r.output->pages()) collect(collect, page.frame);
  // Counting both letters catches a missed match as well as a lost or doubled replacement.
  EXPECT_EQ(std::count(text.begin(), text.end(), 'b'), 5000);
  EXPECT_EQ(std::count(text.begin(), text.end(), 'a'), 0);
}

}  // namespace
}  // namespace lanyx
