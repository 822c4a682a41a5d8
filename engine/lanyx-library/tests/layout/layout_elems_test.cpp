// What scripts cannot reach of the layout elements: the paper table and its
// accepted-input description, the shared page breaks and spacing, and
// `measure` handing its content to the layout routine.
#include <gtest/gtest.h>

#include <algorithm>

#include "lanyx_library/engine.hpp"
#include "lanyx_library/foundations/context.hpp"
#include "lanyx_library/foundations/style.hpp"
#include "lanyx_library/foundations/style_chain.hpp"
#include "lanyx_library/foundations/target.hpp"
#include "lanyx_library/introspection/locator.hpp"
#include "lanyx_library/layout/container.hpp"
#include "lanyx_library/layout/measure.hpp"
#include "lanyx_library/layout/page.hpp"
#include "lanyx_library/layout/regions.hpp"
#include "lanyx_library/layout/spacing.hpp"
#include "lanyx_library/layout/stack.hpp"
#include "lanyx_library/text/elem.hpp"
#include "lanyx_testing/test_world.hpp"

namespace lanyx_library::layout {
namespace {

using foundations::Cast;
using foundations::CastInfo;
using foundations::Content;
using foundations::Context;
using foundations::Smart;
using foundations::StyleChain;
using foundations::Styles;
using foundations::TrackedContext;
using foundations::Value;
using lanyx_syntax::Span;
using lanyx_utils::Str;

// Looks the name up through the same string cast that script values go through, so these tests
// cover the cast as well as the table. The result lives in one static object that each call
// overwrites, so a reference from an earlier call shows the newest paper.
const Paper& paper(std::string_view name) {
  auto r = Cast<Paper>::from_value(Value::str(Str(name)));
  EXPECT_TRUE(r) << name;
  static Paper keep;
  keep = *r;
  return keep;
}

TEST(Paper, SizesAreTheMillimetresTimes360) {
  // The description test further down expects the same count, so adding or removing a paper means
  // changing both.
  EXPECT_EQ(Paper::all().size(), 107u);
  // 210 mm times 360 gives 75600, and 297 mm times 360 gives 106920.
  EXPECT_EQ(paper("a4").width().get(), 75600.0);
  EXPECT_EQ(paper("a4").height().get(), 106920.0);
  // Used exactly as computed, not rounded.
  EXPECT_EQ(paper("us-letter").height().get(), 279.4 * 360.0);
  // 279.4 has no exact binary form, so its product with 360 lands just beside 100584. This check
  // would fail if sizes were rounded to whole units.
  EXPECT_NE(paper("us-letter").height().get(), 100584.0);
  // Wider than tall as stored.
  EXPECT_EQ(paper("presentation-16-9").height_mm, 167.0625);
  EXPECT_EQ(paper("iso-id-1").height_mm, 53.98);
  EXPECT_EQ(paper("fr-carr\u00E9").width_mm, 450.0);
  // Equal sizes stay separate names; arch-e1 comes before arch-e.
  EXPECT_EQ(paper("iso-id-2").width_mm, paper("a7").width_mm);
  // Index in stored order. An unknown name gives the largest size_t, so a missing arch-e1 fails
  // the comparison below.
  auto at = [](std::string_view n) {
    for (size_t i = 0; i < Paper::all().size(); ++i) {
      if (Paper::all()[i].name == n) return i;
    }
    return size_t(-1);
  };
  EXPECT_LT(at("arch-e1"), at("arch-e"));
  // Names match byte for byte: upper case, a dropped prefix, a missing accent or a leading space
  // is enough to be refused.
  for (std::string_view bad : {"A4", "letter", "a12", "fr-carre", " a4", "iso-b0"}) {
    EXPECT_FALSE(Cast<Paper>::castable(Value::str(Str(bad)))) << bad;
  }
  EXPECT_FALSE(Cast<Paper>::castable(Value::integer(4)));
}

TEST(Paper, TheDescriptionListsEveryNameWithItsSize) {
  CastInfo input = Cast<Paper>::input();
  std::vector<std::string> names, docs;
  // Both lists grow by one per visited entry, so an index found in names also fits docs.
  input.walk([&](const CastInfo& e) {
    names.push_back(e.the_value().as_str().to_string());
    docs.emplace_back(e.docs());
  });
  // Must stop the test on a mismatch, because front() and back() below are undefined on an empty
  // list.
  ASSERT_EQ(names.size(), 107u);
  EXPECT_EQ(names.front(), "a0");
  EXPECT_EQ(names.back(), "presentation-4-3");
  // The line breaks are part of the text, and whole millimetres keep their ".0".
  EXPECT_EQ(docs.front(), "A paper that is\n841.0\n\u00D7\n1189.0\nmillimeters in size.");
  EXPECT_EQ(docs.back(), "A paper that is\n280.0\n\u00D7\n210.0\nmillimeters in size.");
  EXPECT_EQ(
      docs[size_t(std::find(names.begin(), names.end(), "presentation-16-9") - names.begin())],
      "A paper that is\n297.0\n\u00D7\n167.0625\nmillimeters in size.");
}

TEST(SharedElements, AreMadeOnceAndDifferOnlyWhereDocumented) {
  Content weak = PagebreakElem::shared_weak();
  Content boundary = PagebreakElem::shared_boundary();
  // Compares identity, not content: a second call has to hand out the very same object.
  EXPECT_TRUE(ptr_eq(weak, PagebreakElem::shared_weak()));
  EXPECT_TRUE(*weak.payload<PagebreakElem>().weak.local());
  EXPECT_TRUE(*boundary.payload<PagebreakElem>().weak.local());
  // The plain weak break leaves the field unset, which is different from setting it to false. Only
  // the boundary break sets it.
  EXPECT_FALSE(weak.payload<PagebreakElem>().boundary.is_set());
  EXPECT_TRUE(*boundary.payload<PagebreakElem>().boundary.local());
  EXPECT_NE(weak.payload_hash(), boundary.payload_hash());

  Content hole = HElem::hole();
  EXPECT_TRUE(ptr_eq(hole, HElem::hole()));
  EXPECT_TRUE(hole.payload<HElem>().amount.is_zero());
  EXPECT_TRUE(*hole.payload<HElem>().weak.local());
}

// Two layouters of stacks: the number of children as the frame's width, in
// points, or twice that.
diag::SourceResult<Fragment> children_wide(const foundations::Packed<StackElem>& s, Engine&,
                                           introspection::Locator&, const StyleChain&, Regions) {
  // The width reveals both which layouter ran and which element it was given: two children make
  // 2pt here and 4pt in the other one.
  return Fragment(Frame::soft(Size{Abs::pt(double(s->children.size())), Abs::zero()}));
}
diag::SourceResult<Fragment> twice_as_wide(const foundations::Packed<StackElem>& s, Engine&,
                                           introspection::Locator&, const StyleChain&, Regions) {
  return Fragment(Frame::soft(Size{Abs::pt(2.0 * double(s->children.size())), Abs::zero()}));
}

TEST(BlockBody, CallbacksHandTheirElementBackAndCompareByIt) {
  StackElem stack;
  // Two children, so that the two layouters give different widths, neither of them zero.
  stack.children = {StackChild{Spacing::fr(Fr::one())}, StackChild{Content::empty()}};
  foundations::Packed<StackElem> packed(stack);
  auto block_with = [&](BlockMultiCallback cb) {
    BlockElem b;
    b.body.set(BlockBody{std::move(cb)});
    return std::move(b).pack();
  };
  // The layouter is a template argument while the element is a run-time one, so both callbacks can
  // capture the same packed stack and differ in the function alone.
  Content one = block_with(BlockMultiCallback::of<StackElem, &children_wide>(packed));
  Content other = block_with(BlockMultiCallback::of<StackElem, &twice_as_wide>(packed));
  // Equal by the captured element; the layouter still enters the hash.
  EXPECT_EQ(one, other);
  EXPECT_NE(one.payload_hash(), other.payload_hash());
  // A callback body reads back as auto.
  EXPECT_EQ(foundations::content::at(one, "body", std::nullopt)->repr().to_string(), "auto");

  // Default objects are enough here, since children_wide ignores everything but the stack.
  Engine engine;
  introspection::Locator locator;
  StyleChain chain;
  const auto& body = std::get<BlockMultiCallback>((*one.payload<BlockElem>().body.local())->v);
  // Far larger than the expected 2pt and without expansion, so the width checked below cannot have
  // come from the region.
  Region region{Size{Abs::pt(100), Abs::pt(100)}, Axes<bool>{false, false}};
  auto frag = body(engine, locator, chain, Regions::one(region));
  ASSERT_TRUE(frag);
  EXPECT_EQ(frag->frames().front().width(), Abs::pt(2));
}

// What the layout routine was handed by the last `measure`.
struct Seen {
  // The tests read this shared object after each call, so whatever one call leaves behind is still
  // there for the next.
  Size size;
  // Starts as the opposite of what the test expects, as does the target below, so the checks
  // cannot pass unless the routine has run.
  Axes<bool> expand{true, true};
  foundations::Target target = foundations::Target::Html;
  introspection::Resolved locator;
  // An input rather than a record: when set, the routine reports an error instead of returning a
  // frame.
  bool fail = false;
} seen;

// Stands in for real layout. It ignores the content, records its other inputs in `seen` and
// answers with a fixed size, so a test can tell what measure passed in from what it passed back.
diag::SourceResult<Frame> fake_layout_frame(Engine&, const Content&,
                                            introspection::Locator& locator,
                                            const StyleChain& styles, const Region& region) {
  seen.size = region.size;
  seen.expand = region.expand;
  seen.target = foundations::target_of(styles);
  seen.locator = locator.resolve();
  // Checked after the recording, so a failing call still leaves its inputs in `seen`.
  if (seen.fail)
    return diag::Diagnostics{diag::SourceDiagnostic::error(Span::detached(), "laid out badly")};
  return Frame::soft(Size{Abs::pt(12), Abs::pt(34)});
}

const Routines& measuring_routines() {
  static const Routines r = [] {
    Routines out;
    // The one routine that is filled in; the others keep their defaults.
    out.layout_frame = &fake_layout_frame;
    return out;
  }();
  return r;
}

TEST(Measure, LaysOutThroughTheRoutineInAMeasuringLocator) {
  lanyx_testing::TestWorld world(LibraryBuilder(measuring_routines()).build());
  Engine engine = world.engine();
  Styles html;
  // Sets the target to Html on purpose, so that seeing Paged in the routine proves measure put its
  // own target over the caller's styles.
  foundations::styles::set(html, foundations::TargetElem::VTABLE, 0, foundations::Target::Html);
  foundations::styles::set(html, text::TextElem::VTABLE, uint8_t(text::TextElem::Field::size),
                           text::TextSize{Length::pt(11)});
  // The chain reads `html`, which therefore has to outlive it.
  StyleChain chain(html);
  introspection::Location at{77};
  Context ctx(at, &chain);
  // An arbitrary but recognisable span, checked later in the locator and in the context errors.
  Span call = Span::from_raw(42);
  Content body = text::TextElem::packed(std::string_view("Hello"));

  // The width is given in em and the height is left automatic, which covers both ways a region
  // side is found.
  auto dict = measure(engine, TrackedContext(ctx), call, Smart<Length>::custom(Length::ems(10)),
                      Smart<Length>(), body);
  ASSERT_TRUE(dict) << dict.error().front().message;
  EXPECT_EQ(Value::dict(*dict).repr().to_string(), "(width: 12pt, height: 34pt)");
  // 10em at the 11pt text size set above is 110pt, while the automatic height becomes infinite.
  EXPECT_EQ(seen.size.x, Abs::pt(110));
  EXPECT_EQ(seen.size.y, Abs::inf());
  EXPECT_FALSE(seen.expand.x);
  EXPECT_FALSE(seen.expand.y);
  EXPECT_EQ(seen.target, foundations::Target::Paged);
  // The locator is tied to both the context's location and the span of the call.
  EXPECT_EQ(seen.locator, introspection::Resolved::measuring(at, call));

  seen.fail = true;
  auto failed = measure(engine, TrackedContext(ctx), call, Smart<Length>(), Smart<Length>(), body);
  // Reset at once, because the flag is shared and would make later calls fail too.
  seen.fail = false;
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().front().message, "laid out badly");

  // A negative region is refused before anything is laid out.
  seen.size = Size{};
  auto negative = measure(engine, TrackedContext(ctx), call, Smart<Length>(),
                          Smart<Length>::custom(Length::pt(-1)), body);
  ASSERT_FALSE(negative);
  EXPECT_EQ(negative.error().front().message, "cannot measure in a negative height");
  // Still the zero size from the reset above, so the routine was not reached; otherwise the size
  // of an earlier call would show.
  EXPECT_EQ(seen.size, Size{});

  // Styles are asked first, then the location; either missing fails at the call.
  for (const Context& partial : {Context(at, nullptr), Context(std::nullopt, &chain)}) {
    auto r = measure(engine, TrackedContext(partial), call, Smart<Length>(), Smart<Length>(), body);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().front().message, "can only be used when context is known");
    // The error carries the span of the measure call, not a detached one.
    EXPECT_EQ(r.error().front().span.span, call);
  }
}

}  // namespace
}  // namespace lanyx_library::layout
