/*
 * Resolves spans to byte ranges, adds trace points to errors and replays recorded calls, with a
 * TestWorld giving the answers. Expected ranges are read off short sources, and span_of finds the
 * node span for a piece of text. The tracking tests wrap the world in TrackedWorld, first with a
 * constraint that logs the answers, then inside a memo cache that uses them to choose between
 * reuse and a new run.
 */
#include <gtest/gtest.h>

#include "lanyx_library/library.hpp"
#include "lanyx_library/world.hpp"
#include "lanyx_syntax/linked.hpp"
#include "lanyx_testing/test_world.hpp"
#include "lanyx_utils/memo.hpp"

namespace lanyx_library {
namespace {

using diag::SourceDiagnostic;
using diag::Tracepoint;
using lanyx_syntax::DiagSpan;
using lanyx_syntax::FileId;
using lanyx_syntax::Range;
using lanyx_syntax::Span;
using lanyx_syntax::SubRange;
using lanyx_testing::TestWorld;
using lanyx_utils::memo::ImmutableConstraint;

// The span of the first node covering `text` in the file's source.
Span span_of(const TestWorld& world, FileId id, std::string_view text) {
  // The file must be registered and the text must occur in it, since neither lookup is checked
  // before use. The first occurrence counts: "1 + 2" in "#let x = 1 + 2" gives the half-open range
  // 9 to 14.
  auto source = world.source(id).value();
  size_t at = source.text().find(text);
  auto node = lanyx_syntax::LinkedNode(source.root()).find_range(at, at + text.size());
  return node->get().span();
}

TEST(WorldRange, SpansResolveByTheirForm) {
  TestWorld world;
  FileId main = world.add_source("/main.lnx", "#let x = 1 + 2");
  world.add_error(TestWorld::id("/locked.lnx"), diag::FileError::access_denied());

  // Detached: none, without asking the world.
  EXPECT_FALSE(range(world, DiagSpan(Span::detached())));
  // This count has to be read before span_of runs, because that helper fetches the source itself.
  EXPECT_EQ(world.source_requests(), 0u);
  // A carried byte range with a sub-range: shifted by the carried start.
  DiagSpan carried(Span::from_range(main, 10, 20), SubRange::make(2, 5));
  EXPECT_EQ(range(world, carried), (Range{12, 15}));
  EXPECT_EQ(world.source_requests(), 0u);
  // A file-offset span: from its offset to the end it carries.
  EXPECT_EQ(range(world, DiagSpan::position(main, 4, 9)), (Range{4, 9}));
  // A node span asks the source; one whose file cannot be read has none.
  Span node = span_of(world, main, "1 + 2");
  EXPECT_EQ(range(world, DiagSpan(node)), (Range{9, 14}));
  EXPECT_FALSE(range(world, DiagSpan(Span::from_number(TestWorld::id("/locked.lnx"), 5))));
}

TEST(WorldTrace, ErrorsOutsideTheCallGainTheCallsTracePoint) {
  TestWorld world;
  FileId main = world.add_source("/main.lnx", "#let f(x) = x.foo\n#f(1)");
  FileId other = world.add_source("/other.lnx", "#panic()");
  Span call = span_of(world, main, "f(1)");
  // This covers bytes 20 to 23 and the call 19 to 23, so the error lies within the call. The body,
  // at 12 to 17, lies before it.
  Span inside = span_of(world, main, "(1)");
  Span body = span_of(world, main, "x.foo");
  diag::Diagnostics errors{SourceDiagnostic::error(inside, "at the call"), SourceDiagnostic::error(body, "in body"),
                           SourceDiagnostic::error(span_of(world, other, "panic()"), "elsewhere"),
                           SourceDiagnostic::error(Span::detached(), "nowhere")};
  trace(world, errors, [] { return Tracepoint::call("f"); }, call);
  EXPECT_TRUE(errors[0].trace.empty());
  for (size_t i : {1, 2, 3}) {
    ASSERT_EQ(errors[i].trace.size(), 1u) << i;
    EXPECT_EQ(errors[i].trace[0].v, Tracepoint::call("f"));
    EXPECT_EQ(errors[i].trace[0].span, call);
  }
  // A call site without a range changes nothing.
  trace(world, errors, [] { return Tracepoint::call(std::nullopt); }, Span::detached());
  EXPECT_EQ(errors[1].trace.size(), 1u);
}

TEST(TrackedWorld, RecordedCallsReplayOnAnotherWorld) {
  TestWorld first, second, changed;
  for (TestWorld* w : {&first, &second, &changed}) {
    w->add_source("/main.lnx", "= Title");
    // Both contents are three bytes long, so the failed validation below rests on the bytes and
    // not on the size.
    w->add_file("/data.txt", w == &changed ? "new" : "old");
  }
  ImmutableConstraint<World::Call> calls;
  TrackedWorld tracked(first, &calls);
  EXPECT_EQ(world_main(tracked), TestWorld::id("/main.lnx"));
  EXPECT_TRUE(world_source(tracked, TestWorld::id("/main.lnx")));
  EXPECT_TRUE(world_file(tracked, TestWorld::id("/data.txt")));
  EXPECT_FALSE(world_file(tracked, TestWorld::id("/missing.txt")));
  EXPECT_FALSE(world_font(tracked, 0));
  EXPECT_FALSE(world_today(tracked, std::nullopt));
  (void)world_library(tracked);
  // Empty answers are recorded too: the missing file, the font and the date make three, next to
  // four calls that return something.
  EXPECT_EQ(calls.size(), 7u);
  EXPECT_TRUE(calls.validate(second));
  EXPECT_FALSE(calls.validate(changed));
}

// A memoised reader over the tracked world: reused exactly while the file
// it read answers alike.
size_t runs = 0;
// The cache is a function-local static, so its entries outlast a single call. The counter moves
// when the body runs and stays put on a hit.
size_t file_size(TrackedWorld w, FileId id) {
  static lanyx_utils::memo::Cache<size_t, TrackedWorld, FileId> cache("test file size");
  return cache.call(
      [](TrackedWorld w, FileId id) {
        ++runs;
        auto f = world_file(w, id);
        return f ? f->size() : size_t(0);
      },
      w, id);
}

TEST(TrackedWorld, MemoisedCallsAreReusedWhileTheWorldAnswersAlike) {
  TestWorld a, b;
  a.add_file("/f.txt", "abc");
  b.add_file("/f.txt", "abcd");
  FileId f = TestWorld::id("/f.txt");
  runs = 0;
  EXPECT_EQ(file_size(a, f), 3u);
  EXPECT_EQ(file_size(a, f), 3u);
  EXPECT_EQ(runs, 1u);
  // World b answers with 4 bytes instead of 3, so the entry made with a cannot serve and the body
  // runs again.
  EXPECT_EQ(file_size(b, f), 4u);
  EXPECT_EQ(runs, 2u);
  lanyx_utils::memo::evict(0);
}

}  // namespace
}  // namespace lanyx_library
