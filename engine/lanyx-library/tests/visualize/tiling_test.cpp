// Tilings: the constructor's checks and messages, the body laid out once
// through the frame-layout routine, the offset resolution, the source text,
// equality and the placement.
#include "lanyx_library/visualize/tiling.hpp"

#include <gtest/gtest.h>

#include "../foundations/support.hpp"
#include "lanyx_library/foundations/ops.hpp"
#include "lanyx_library/foundations/style_chain.hpp"
#include "lanyx_library/library.hpp"
#include "lanyx_library/text/elem.hpp"
#include "lanyx_library/visualize/paint.hpp"
#include "lanyx_testing/test_world.hpp"

namespace lanyx_library::visualize {
namespace {

using foundations::Str;
using foundations::Value;
using namespace foundations::testing;

// A stand-in for flow layout: the empty body has no extent, any other body
// is 12pt by 8pt; the styles it sees are counted by their text size.
int layouts = 0;
// Holds the text size from the most recent layout only; a later call overwrites it, so read it
// before anything else is laid out.
layout::Abs seen_size;
diag::SourceResult<layout::Frame> fake_layout(Engine&, const foundations::Content& body,
                                              introspection::Locator&,
                                              const foundations::StyleChain& styles,
                                              const layout::Region&) {
  ++layouts;
  seen_size = text::TextElem::size_in(styles).v.abs;
  // The test is identity with the shared empty content, not a look at what the body would show.
  // This is what gives a tiling a zero automatic size.
  if (ptr_eq(body, foundations::Content::empty())) return layout::Frame::soft({});
  return layout::Frame::soft(layout::Size{{Abs::pt(12), Abs::pt(8)}});
}

const Routines& routines() {
  // Built once on the first call and kept until exit, so every fixture can be handed the same
  // table by reference.
  static const Routines r = [] {
    Routines out = lanyx_testing::empty_routines();
    out.layout_frame = &fake_layout;
    return out;
  }();
  return r;
}

// Runs the tiling constructor natively, without parsing source. Each call takes a new engine from
// the one world, while the layout counters are globals that outlive the fixture.
struct Fixture {
  lanyx_testing::TestWorld world{LibraryBuilder(routines()).build()};
  // Folds both outcomes into one string, source text on success and messages on failure, so a
  // single table can hold either. The helper is fully qualified because text also names a
  // namespace here.
  std::string call(std::vector<Value> pos, std::vector<std::pair<Str, Value>> named = {}) {
    auto r = made(std::move(pos), std::move(named));
    return r ? r->repr().to_string()
             : foundations::testing::text(
                   diag::SourceResult<Value>(diag::fail(std::move(r).error())));
  }
  diag::SourceResult<Value> made(std::vector<Value> pos,
                                 std::vector<std::pair<Str, Value>> named = {}) {
    Engine engine = world.engine();
    return call_native(engine, *tiling_constructor(), make_args(std::move(pos), std::move(named)));
  }
};

Value body() { return S("x"); }
Value pair(Value a, Value b) { return Arr({std::move(a), std::move(b)}); }

TEST(Tiling, ChecksAndMessages) {
  Fixture f;
  Value inf = Value::length(layout::Length::pt(INFINITY));
  struct Case {
    std::vector<std::pair<Str, Value>> named;
    const char* out;
  };
  // Relative offsets resolve against size plus spacing. In the third case x is 50% of 20pt + 10pt
  // = 15pt and y is 50% of 20pt + 0pt = 10pt; using the size alone would give 10pt for x. Cases
  // without a size take 12pt by 8pt from the fake layout, and a spacing with one non-zero axis
  // prints both.
  const std::vector<Case> cases = {
      {{}, "tiling((12pt, 8pt), ..)"},
      {{{Str("size"), pair(Pt(20), Pt(20))}, {Str("spacing"), pair(Pt(5), Pt(5))}},
       "tiling((20pt, 20pt), spacing: (5pt, 5pt), ..)"},
      {{{Str("size"), pair(Pt(20), Pt(20))},
        {Str("spacing"), pair(Pt(10), Pt(0))},
        {Str("offset"), pair(Pct(50), Pct(50))}},
       "tiling((20pt, 20pt), spacing: (10pt, 0pt), offset: (15pt, 10pt), ..)"},
      {{{Str("spacing"), pair(Pt(0), Pt(5))}}, "tiling((12pt, 8pt), spacing: (0pt, 5pt), ..)"},
      {{{Str("size"), pair(Em(2), Pt(10))}}, "tile size must be absolute"},
      {{{Str("size"), pair(Pt(10), Pt(0))}}, "tile size must be non-zero and non-infinite"},
      {{{Str("size"), pair(Pt(10), inf)}}, "tile size must be non-zero and non-infinite"},
      {{{Str("spacing"), pair(Em(1), Pt(0))}}, "tile spacing must be absolute"},
      {{{Str("spacing"), pair(inf, Pt(0))}}, "tile spacing must be finite"},
      {{{Str("offset"), pair(Em(1), Pt(0))}}, "tile offset must not be font-relative"},
      {{{Str("offset"), pair(inf, Pt(0))}}, "tile offset must be finite"},
      {{{Str("size"), S("big")}}, "expected array or auto, found string"},
      {{{Str("relative"), S("page")}}, "expected \"self\", \"parent\", or auto"},
  };
  for (const auto& c : cases) EXPECT_EQ(f.call({body()}, c.named), c.out) << c.out;
  EXPECT_EQ(f.call({}), "missing argument: body");
  EXPECT_EQ(f.call({body(), I(1)}), "unexpected argument");
  // A none value becomes the empty body, whose frame is 0 by 0, so the automatic size fails. The
  // part after the bar is the hint, absent when the size was given explicitly.
  EXPECT_EQ(f.call({Value()}), "tile size must be non-zero | try setting the size manually");
}

TEST(Tiling, BodyIsLaidOutOnceUnderTheDefaultStyles) {
  Fixture f;
  // Reset because tests in the same process share the counter, and the message cases above also
  // lay bodies out.
  layouts = 0;
  auto made = f.made({body()}, {{Str("size"), pair(Pt(30), Pt(40))}});
  ASSERT_TRUE(made);
  EXPECT_EQ(layouts, 1);
  // 11pt is the default text size, which shows that the body got the library's default styles.
  EXPECT_EQ(seen_size, Abs::pt(11));
  const TilingFields& fields = fields_of(made->as_tiling());
  // A given size wins over the body's own.
  EXPECT_EQ(fields.size.x, Abs::pt(30));
  // The fake frame is 8pt high, so 40pt shows that the frame itself was resized to the tile.
  EXPECT_EQ(fields.frame.size().y, Abs::pt(40));
  Value again = *f.made({body()}, {{Str("size"), pair(Pt(30), Pt(40))}});
  // The second construction runs layout again, so the equality below compares two separately built
  // records by content, not one shared record.
  EXPECT_EQ(layouts, 2);
  EXPECT_TRUE(foundations::ops::equal(*made, again));
  EXPECT_EQ(made->as_tiling().data->digest(), again.as_tiling().data->digest());
}

TEST(Tiling, PlacementMakesANewRecord) {
  Fixture f;
  Value plain = *f.made({body()});
  foundations::Tiling parent = with_relative(plain.as_tiling(), RelativeTo::Parent);
  // The placement takes part in equality: these two differ in nothing else.
  EXPECT_FALSE(foundations::ops::equal(plain, Value::tiling(parent)));
  // Changing the placement must leave the source tiling as it was, since other values may share
  // its record.
  EXPECT_TRUE(fields_of(plain.as_tiling()).relative.is_auto());
  EXPECT_EQ(fields_of(parent).relative.custom_value(), RelativeTo::Parent);
  Paint paint{plain.as_tiling()};
  Paint relative = paint.parent_relative();
  // std::get throws if the paint no longer holds a tiling, so this line also checks the kind.
  const auto& moved = std::get<foundations::Tiling>(relative.paint);
  EXPECT_EQ(fields_of(moved).relative.custom_value(), RelativeTo::Parent);
  EXPECT_NE(Value::tiling(parent).debug().find("relative: Custom(Parent)"), std::string::npos);
}

}  // namespace
}  // namespace lanyx_library::visualize
