// Stack and padding layout, called directly on elements the evaluator made
// (their paged show rules are not in the table yet). Frames print as text,
// positions in points.
#include <gtest/gtest.h>

#include "describe.hpp"
#include "lanyx/compile.hpp"
#include "lanyx_eval/eval.hpp"
#include "lanyx_layout/pad.hpp"
#include "lanyx_layout/repeat.hpp"
#include "lanyx_layout/stack.hpp"
#include "lanyx_library/foundations/sequence.hpp"
#include "lanyx_library/layout/pad.hpp"
#include "lanyx_library/layout/repeat.hpp"
#include "lanyx_library/layout/stack.hpp"
#include "lanyx_testing/test_world.hpp"

namespace lanyx {
namespace {

namespace fnd = lanyx_library::foundations;
namespace lay = lanyx_library::layout;
using lanyx_layout::testing::describe;
using lay::Abs;

// The first element of type E in the evaluated markup.
template <class E>
struct Evaluated {
  lanyx_testing::TestWorld world{lanyx_library::LibraryBuilder(ROUTINES()).build()};
  fnd::Content elem;
  explicit Evaluated(const std::string& markup) {
    world.add_source("/main.lnx", markup);
    Engine engine = world.engine();
    auto source = lanyx_library::world_source(engine.world, world.main());
    auto module = lanyx_eval::eval(engine, *world.library(), *source);
    EXPECT_TRUE(module);
    fnd::Content content = std::move(*module).into_content();
    if (content.is<E>()) {
      elem = content;
    } else if (content.is<fnd::SequenceElem>()) {
      for (const auto& c : content.payload<fnd::SequenceElem>().children) {
        if (c.is<E>()) elem = c;
      }
    }
    EXPECT_TRUE(elem.is<E>()) << markup;
  }
};

lay::Regions region(double w, double h, bool expand_x) {
  return lay::Regions::one(
      lay::Region{lay::Size{Abs::pt(w), Abs::pt(h)}, lay::Axes<bool>{expand_x, false}});
}

std::string frames(const lay::Fragment& f) {
  std::string out;
  for (const auto& frame : f.frames())
    out += "frame " + lanyx_layout::testing::size_text(frame.size()) + "\n" + describe(frame);
  return out;
}

TEST(Stack, ChildrenFollowEachOtherWithTheirSpacing) {
  struct Case {
    const char* markup;
    std::string frames;
  } cases[] = {
      // Three blocks 10 apart: two gaps, not three.
      {"#stack(spacing: 10pt, block(width: 10pt, height: 10pt), block(width: 10pt, height: 10pt), "
       "block(width: 10pt, height: 10pt))",
       "frame 10x50\n  (0,0) group 10x10\n  (0,20) group 10x10\n  (0,40) group 10x10\n"},
      // A fraction between two blocks in a 100 wide row pushes the second
      // to the right edge; the stack takes the full width.
      {"#stack(dir: ltr, block(width: 10pt, height: 5pt), 1fr, block(width: 10pt, height: 5pt))",
       "frame 100x5\n  (0,0) group 10x5\n  (90,0) group 10x5\n"},
      // Bottom to top: the first child ends up at the bottom.
      {"#stack(dir: btt, block(width: 10pt, height: 10pt), block(width: 10pt, height: 20pt))",
       "frame 10x30\n  (0,20) group 10x10\n  (0,0) group 10x20\n"},
  };
  for (const auto& c : cases) {
    Evaluated<lay::StackElem> e(c.markup);
    Engine engine = e.world.engine();
    auto laid = lanyx_layout::stack::layout_stack(
        e.elem, engine, lanyx_library::introspection::Locator::root(),
        fnd::StyleChain(e.world.library()->styles), region(100, 200, false));
    ASSERT_TRUE(laid) << c.markup;
    EXPECT_EQ(frames(*laid), c.frames) << c.markup;
  }
}

TEST(Pad, TheBodyShrinksAndTheFrameGrowsBack) {
  // 10 on each side of a body that fills its 80 wide region.
  Evaluated<lay::PadElem> e("#pad(x: 10pt, block(width: 100%, height: 10pt))");
  Engine engine = e.world.engine();
  auto laid = lanyx_layout::pad::layout_pad(
      e.elem, engine, lanyx_library::introspection::Locator::root(),
      fnd::StyleChain(e.world.library()->styles), region(100, 200, true));
  ASSERT_TRUE(laid);
  EXPECT_EQ(frames(*laid), "frame 100x10\n  (10,0) group 80x10\n");

  // Ratios that take the whole width leave nothing to grow back from.
  Evaluated<lay::PadElem> whole("#pad(left: 60%, right: 40%, block(height: 10pt))");
  auto failed = lanyx_layout::pad::layout_pad(
      whole.elem, engine, lanyx_library::introspection::Locator::root(),
      fnd::StyleChain(whole.world.library()->styles), region(100, 200, true));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error()[0].message, "padding ratios must add up to less than 100% on each axis");
}

TEST(Repeat, CopiesFillTheWidth) {
  // Pieces 10 wide in 35: three copies; justified, the gaps grow to 2.5.
  Evaluated<lay::RepeatElem> e("#repeat(block(width: 10pt, height: 5pt))");
  Engine engine = e.world.engine();
  lanyx_library::introspection::Locator locator = lanyx_library::introspection::Locator::root();
  lay::Region r{lay::Size{Abs::pt(35), Abs::pt(20)}, lay::Axes<bool>{false, false}};
  auto laid = lanyx_layout::repeat::layout_repeat(e.elem, engine, locator,
                                                  fnd::StyleChain(e.world.library()->styles), r);
  ASSERT_TRUE(laid);
  EXPECT_EQ(describe(*laid), "  (0,0) group 10x5\n  (12.5,0) group 10x5\n  (25,0) group 10x5\n");
}

}  // namespace
}  // namespace lanyx
