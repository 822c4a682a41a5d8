// Alignments and directions: script values, addition, folding, resolution,
// narrowing casts and hashes.
#include <gtest/gtest.h>

#include "../foundations/probe_elem.hpp"
#include "../foundations/support.hpp"
#include "hash_bytes.hpp"
#include "lanyx_library/foundations/fields.hpp"
#include "lanyx_library/foundations/leaf_elems.hpp"
#include "lanyx_library/foundations/ops.hpp"
#include "lanyx_library/foundations/style_chain.hpp"
#include "lanyx_library/layout/align_elem.hpp"
#include "lanyx_library/layout/values.hpp"

namespace lanyx_library::layout {
namespace {

using foundations::Cast;
using foundations::Value;
namespace ft = foundations::testing;

Value A(Alignment a) { return into_value(a); }
// `kC` is the middle of the horizontal axis and `kH` the middle of the vertical one, so the two
// never compete for the same axis in the folds and casts below.
const Alignment kL = Alignment::kLeft, kR = Alignment::kRight, kT = Alignment::kTop, kB = Alignment::kBottom,
                kC = Alignment::kCenter, kH = Alignment::kHorizon, kS = Alignment::kStart, kE = Alignment::kEnd;

TEST(Alignment, AdditionThroughThePlusOperator) {
  struct Case {
    Value l, r;
    const char* out;
  };
  // Sums print horizontal first whichever operand came first, so left + top and top + left share
  // one text. The errors likewise name the one-axis operand before the 2D one, even when the 2D
  // alignment stands on the left.
  const Case cases[] = {
      {A(kL), A(kT), "left + top"},
      {A(kT), A(kL), "left + top"},
      {A(kB), A(kL), "left + bottom"},
      {A(kL), A(kR), "cannot add two horizontal alignments"},
      {A(kT), A(kB), "cannot add two vertical alignments"},
      {A(Alignment::both(HAlignment::Left, VAlignment::Top)), A(kB), "cannot add a vertical and a 2D alignment"},
      {A(kB), A(Alignment::both(HAlignment::Left, VAlignment::Top)), "cannot add a vertical and a 2D alignment"},
      {A(kR), A(Alignment::both(HAlignment::Left, VAlignment::Top)), "cannot add a horizontal and a 2D alignment"},
      {A(Alignment::both(HAlignment::Left, VAlignment::Top)), A(Alignment::both(HAlignment::Right, VAlignment::Bottom)),
       "cannot add two 2D alignments"},
      {A(kL), ft::Pt(1), "cannot add alignment and length"},
  };
  // Successful sums and error messages are compared as one string, which lets a single table hold
  // both outcomes.
  for (const auto& c : cases) EXPECT_EQ(ft::text(foundations::ops::add(c.l, c.r)), c.out) << c.out;
  EXPECT_TRUE(foundations::ops::equal(*foundations::ops::add(A(kL), A(kT)), *foundations::ops::add(A(kT), A(kL))));
  EXPECT_FALSE(foundations::ops::equal(A(kL), A(kR)));
  // Values of different types compare as unequal; the comparison itself is not an error.
  EXPECT_FALSE(foundations::ops::equal(A(kL), into_value(Dir::LTR)));
}

TEST(Alignment, InverseFieldsAndTypes) {
  // Both axes flip independently: left becomes right and bottom becomes top.
  EXPECT_EQ(Alignment::both(HAlignment::Left, VAlignment::Bottom).inv(),
            Alignment::both(HAlignment::Right, VAlignment::Top));
  // The middle of an axis is its own inverse, while start and end swap without a text direction
  // being needed.
  EXPECT_EQ(kC.inv(), kC);
  EXPECT_EQ(kH.inv(), kH);
  EXPECT_EQ(kS.inv(), kE);
  // Turns either outcome into a string: the repr of the field's value, or the error text. The
  // empty callback drops any hinted string that the lookup hands it.
  auto field = [](Alignment a, std::string_view name) {
    auto r = foundations::fields::field(A(a), name, [](diag::HintedString) {});
    return r ? r.value().repr().to_string() : r.error();
  };
  // A missing axis reads as none, whereas an unknown name such as "z" is an error.
  EXPECT_EQ(field(kT, "x"), "none");
  EXPECT_EQ(field(kT, "y"), "top");
  EXPECT_EQ(field(Alignment::both(HAlignment::Right, VAlignment::Bottom), "x"), "right");
  EXPECT_EQ(field(kT, "z"), "alignment does not contain field \"z\"");
  EXPECT_EQ(A(kT).ty().long_name(), "alignment");
  EXPECT_EQ(into_value(Dir::TTB).ty().long_name(), "direction");
  EXPECT_EQ(into_value(Dir::TTB).repr().to_string(), "ttb");
}

TEST(Alignment, FoldKeepsTheInnerAxis) {
  Alignment start_top = Alignment::both(HAlignment::Start, VAlignment::Top);
  // Inner left inside outer bottom, then the default.
  EXPECT_EQ(fold(fold(kL, kB), start_top), Alignment::both(HAlignment::Left, VAlignment::Bottom));
  // An inner left hides an outer right; the default fills the vertical axis.
  EXPECT_EQ(fold(fold(kL, kR), start_top), Alignment::both(HAlignment::Left, VAlignment::Top));
  // Center counts as horizontal here, so it fills the axis that bottom leaves open and nothing of
  // the default remains.
  EXPECT_EQ(fold(fold(kB, kC), start_top), Alignment::both(HAlignment::Center, VAlignment::Bottom));
  Alignment both = Alignment::both(HAlignment::Right, VAlignment::Horizon);
  // With both axes set, the inner value wins outright.
  EXPECT_EQ(fold(both, start_top), both);

  // Set rules for bottom inside and center outside, read through a style
  // chain over the default; none at all gives the default.
  using foundations::StyleChain;
  using foundations::Styles;
  const foundations::Element probe = foundations::testing::ProbeElem::VTABLE;
  Styles outer, inner;
  // The element and the number 7 must match between `set` and `get_folded`, since together they
  // select the property that is read back.
  foundations::styles::set(outer, probe, 7, kC);
  foundations::styles::set(inner, probe, 7, kB);
  StyleChain o(outer);
  StyleChain chain = o.chain(inner);
  // Bottom and center sit on different axes, so neither rule hides the other and both parts of
  // `start_top` are replaced.
  EXPECT_EQ(chain.get_folded<Alignment>(probe, 7, start_top), Alignment::both(HAlignment::Center, VAlignment::Bottom));
  EXPECT_EQ(StyleChain().get_folded<Alignment>(probe, 7, start_top), start_top);
  // The style stores the one-axis value as it was set; the axes are merged on reading, not on
  // storing.
  EXPECT_NE(foundations::styles::debug(inner).find("V(Bottom)"), std::string::npos);
}

TEST(AlignElement, TakesTheAlignmentWhereverItStands) {
  using foundations::Content;
  Engine engine;
  const auto& vt = AlignElem::VTABLE;
  Value body = Value::content(foundations::leaf::text(foundations::Str("x")));
  // Builds an element from arguments and reports "alignment | body" or the first error's message.
  // `finish` runs after a successful `construct`, so an argument left over is reported and not
  // silently dropped.
  auto made = [&](std::vector<Value> pos, std::vector<std::pair<foundations::Str, Value>> named = {}) {
    foundations::Args args = ft::make_args(std::move(pos), std::move(named));
    auto c = vt.construct(engine, args);
    if (!c) return c.error()[0].message;
    auto rest = std::move(args).finish();
    if (!rest) return rest.error()[0].message;
    const auto& e = c->payload<AlignElem>();
    // "unset" marks a field that was never given, as opposed to one given a value; `local()` is
    // dereferenced only once `is_set()` holds.
    return (e.alignment.is_set() ? repr(*e.alignment.local()) : std::string("unset")) + " | " +
           e.body.repr().to_string();
  };
  EXPECT_EQ(made({body, A(kB)}), "bottom | [x]");
  // A lone alignment is taken as the alignment and not shown as body content, so the body is what
  // is missing.
  EXPECT_EQ(made({A(*add(kL, kT))}), "missing argument: body");
  EXPECT_EQ(made({body}), "unset | [x]");
  // The alignment can only be given by position; its field name is refused as a named argument.
  EXPECT_EQ(made({body}, {{foundations::Str("alignment"), A(kC)}}), "unexpected argument: alignment");

  // The set rule reads only an alignment; without one it sets nothing.
  foundations::Args none = ft::make_args({});
  auto empty = vt.set(engine, none);
  // The assertion stops the test here on failure, because the next line dereferences the result.
  ASSERT_TRUE(empty);
  EXPECT_TRUE(foundations::styles::entries(*empty).empty());
  foundations::Args outer_args = ft::make_args({A(kC)}), inner_args = ft::make_args({A(kB)});
  foundations::Styles outer = *vt.set(engine, outer_args), inner = *vt.set(engine, inner_args);
  foundations::StyleChain o(outer);
  foundations::StyleChain chain = o.chain(inner);
  Alignment start_top = Alignment::both(HAlignment::Start, VAlignment::Top);
  EXPECT_EQ(AlignElem::alignment_in(chain), Alignment::both(HAlignment::Center, VAlignment::Bottom));
  EXPECT_EQ(AlignElem::alignment_in(foundations::StyleChain()), start_top);

  // Reading with styles folds the element's own value; materializing keeps it.
  AlignElem left;
  left.alignment.set(kL);
  left.body = foundations::leaf::text(foundations::Str("y"));
  Content c = std::move(left).pack();
  const auto& field = vt.fields[0];
  // Left hides the outer center on the horizontal axis, while bottom from the chain fills the
  // vertical one.
  EXPECT_EQ(field.get_with_styles(c, chain)->repr().to_string(), "left + bottom");
  // The field already has a value, so writing the chain's styles into the element must leave it at
  // plain left, without the bottom seen in the folded read.
  field.materialize(c, chain);
  EXPECT_EQ(field.get(c)->repr().to_string(), "left");
  EXPECT_TRUE(field.positional && field.settable && !field.required);
  EXPECT_EQ(foundations::field_id(AlignElem::elem(), "body"), 1);
  EXPECT_FALSE(foundations::field_id(AlignElem::elem(), "align"));

  // The content hash sees whether the alignment is set.
  AlignElem unset;
  unset.body = foundations::leaf::text(foundations::Str("y"));
  // Copied before the alignment is set, so both elements share the same body and differ in that
  // one field only.
  AlignElem set = unset;
  // This equals the default that an empty chain yields, so the hash must tell an explicit default
  // from an absent value.
  set.alignment.set(start_top);
  EXPECT_NE(std::move(unset).pack().payload_hash(), std::move(set).pack().payload_hash());
}

TEST(Alignment, ResolutionFollowsTheTextDirection) {
  using F = FixedAlignment;
  // Horizon names only the vertical axis, giving Center there. The missing horizontal part falls
  // back to start, which under RTL is the right-hand edge, End.
  EXPECT_EQ(resolve(kH, Dir::RTL), (Axes<F>{F::End, F::Center}));
  EXPECT_EQ(resolve(kS, Dir::RTL).x, F::End);
  EXPECT_EQ(resolve(kE, Dir::RTL).x, F::Start);
  // Left and right are physical and ignore the text direction, unlike start and end above.
  EXPECT_EQ(resolve(kL, Dir::RTL).x, F::Start);
  EXPECT_EQ(resolve(kR, Dir::LTR).x, F::End);
  // A missing vertical part resolves to Start, the top.
  EXPECT_EQ(resolve(kR, Dir::LTR).y, F::Start);
  EXPECT_EQ(position(F::Center, Abs::pt(20)), Abs::pt(10));
}

TEST(Alignment, NarrowingCasts) {
  // Generic because each cast returns a different result type; success collapses to "ok" and
  // failure to its message.
  auto msg = [](auto r) { return r ? std::string("ok") : r.error().message(); };
  // An alignment that does not fit is reported by its own value, "found center"; a value of
  // another type is reported by its type name, as with the length below.
  EXPECT_EQ(msg(Cast<OuterHAlignment>::from_value(A(kC))), "expected `start`, `left`, `right`, or `end`, found center");
  EXPECT_EQ(msg(Cast<HAlignment>::from_value(A(kT))),
            "expected `start`, `left`, `center`, `right`, or `end`, found top");
  EXPECT_EQ(msg(Cast<VAlignment>::from_value(A(kL))), "expected `top`, `horizon`, or `bottom`, found left");
  EXPECT_EQ(msg(Cast<OuterVAlignment>::from_value(A(kH))), "expected `top` or `bottom`, found horizon");
  EXPECT_EQ(msg(Cast<Alignment>::from_value(ft::Pt(1))), "expected alignment, found length");
  Value center_horizon = A(Alignment::both(HAlignment::Center, VAlignment::Horizon));
  // The message names only the offending vertical part, not the whole 2D value.
  EXPECT_EQ(msg(Cast<PageNumberAlign>::from_value(center_horizon)), "expected `top` or `bottom`, found horizon");
  EXPECT_EQ(msg(Cast<EquationNumberAlign>::from_value(A(kC))),
            "expected `start`, `left`, `right`, or `end`, found center");
  Value start_bottom = A(Alignment::both(HAlignment::Start, VAlignment::Bottom));
  EXPECT_EQ(msg(Cast<PageNumberAlign>::from_value(start_bottom)), "ok");
  EXPECT_EQ(msg(Cast<EquationNumberAlign>::from_value(start_bottom)), "ok");
  // none, auto or a pure vertical alignment for a figure's placement.
  using Placement = std::optional<foundations::Smart<VAlignment>>;
  // Once the value is an alignment, the narrower vertical cast supplies the message; other types
  // get the list of everything a placement accepts.
  EXPECT_EQ(msg(Cast<Placement>::from_value(A(kL))), "expected `top`, `horizon`, or `bottom`, found left");
  EXPECT_EQ(msg(Cast<Placement>::from_value(ft::Pt(1))), "expected alignment, auto, or none, found length");
  // None gives an empty optional, while auto gives a filled one holding auto, so the two stay
  // distinguishable.
  EXPECT_FALSE(Cast<Placement>::from_value(Value()).value().has_value());
  EXPECT_TRUE(Cast<Placement>::from_value(Value::auto_()).value()->is_auto());
}

TEST(Direction, PropertiesAndSides) {
  for (Dir d : {Dir::LTR, Dir::RTL, Dir::TTB, Dir::BTT}) {
    EXPECT_EQ(inv(inv(d)), d);
    EXPECT_EQ(axis(inv(d)), axis(d));
  }
  EXPECT_EQ(sign(Dir::RTL), -1);
  EXPECT_EQ(sign(Dir::TTB), 1);
  EXPECT_EQ(start(Dir::BTT), Side::Bottom);
  EXPECT_EQ(end(Dir::RTL), Side::Left);
  // `dir_from` runs away from the given side and `dir_to` runs towards it, so for one side they
  // are opposites.
  EXPECT_EQ(dir_from(Side::Left), Dir::LTR);
  EXPECT_EQ(dir_to(Side::Left), Dir::RTL);
  EXPECT_EQ(dir_from(Side::Bottom), Dir::BTT);
  EXPECT_EQ(dir_to(Side::Bottom), Dir::TTB);

  auto side = [](Value v) {
    auto r = Cast<Side>::from_value(std::move(v));
    return r ? std::string("ok") : r.error().message();
  };
  EXPECT_EQ(side(A(kL)), "ok");
  // Center is not a side, start depends on the text direction, and left + top names two sides at
  // once.
  for (Alignment bad : {kC, kS, Alignment::both(HAlignment::Left, VAlignment::Top)}) {
    EXPECT_EQ(side(A(bad)), "cannot convert this alignment to a side");
  }
  EXPECT_EQ(side(ft::Pt(1)), "expected alignment, found length");
  EXPECT_EQ(Cast<Dir>::from_value(A(kL)).error().message(), "expected direction, found alignment");
}

TEST(Direction, HashesFollowEquality) {
  // Each direction reached by more than one route: equal values must hash
  // alike, unequal ones apart, whichever way they were made.
  std::vector<Value> values;
  for (Dir d : {Dir::LTR, Dir::RTL, Dir::TTB, Dir::BTT}) {
    values.push_back(into_value(d));
    values.push_back(into_value(inv(inv(d))));
    values.push_back(into_value(*Cast<Dir>::from_value(into_value(d))));
  }
  // Duplicates LTR through a side, and the next line does the same for BTT; the alignment after
  // them checks that a value of another type hashes apart.
  values.push_back(into_value(dir_from(Side::Left)));
  values.push_back(into_value(dir_to(Side::Top)));
  values.push_back(A(kL));
  for (size_t i = 0; i < values.size(); ++i) {
    for (size_t j = 0; j < values.size(); ++j) {
      bool equal = foundations::ops::equal(values[i], values[j]);
      bool same_hash = lanyx_utils::hash::hash128(values[i]) == lanyx_utils::hash::hash128(values[j]);
      // Comparing the two booleans tests both directions at once: equal values with different
      // hashes fail, and so do unequal values with the same hash.
      EXPECT_EQ(equal, same_hash) << values[i].repr().to_string() << " " << values[j].repr().to_string();
    }
  }
  // The hash is made of the ordinal, not of the shared box that holds it:
  // the four streams differ only in their last word, the ordinal.
  std::vector<uint8_t> ltr = fed(into_value(Dir::LTR));
  // Guarantees that stepping back eight bytes from the end stays inside the stream.
  ASSERT_GE(ltr.size(), 8u);
  for (Dir d : {Dir::LTR, Dir::RTL, Dir::TTB, Dir::BTT}) {
    std::vector<uint8_t> stream = fed(into_value(d));
    ASSERT_EQ(stream.size(), ltr.size());
    EXPECT_EQ(std::vector<uint8_t>(stream.begin(), stream.end() - 8), std::vector<uint8_t>(ltr.begin(), ltr.end() - 8));
    EXPECT_EQ(std::vector<uint8_t>(stream.end() - 8, stream.end()), Bytes().word(uint64_t(d)).b);
  }
  // As a style value: the type's identity word, then the ordinal.
  for (Dir d : {Dir::LTR, Dir::RTL, Dir::TTB, Dir::BTT}) {
    foundations::Block block = foundations::Block::make(d);
    Recorder r;
    lanyx_utils::hash::DynSinkOf<Recorder> sink(r);
    block.hash_into(sink);
    ASSERT_EQ(r.bytes.size(), 16u);
    // The first eight bytes are skipped, so the test does not depend on the value of the identity
    // word.
    EXPECT_EQ(std::vector<uint8_t>(r.bytes.begin() + 8, r.bytes.end()), Bytes().word(uint64_t(d)).b);
  }
}

TEST(Alignment, HashesTheVariantThenItsPartsAsWords) {
  // The variant word is 0 for horizontal, 1 for vertical and 2 for both. Left thus feeds 0, 1 and
  // bottom 1, 2, while end + horizon feeds 2, 4, 1 with the horizontal part first.
  EXPECT_EQ(fed(kL), Bytes().word(0).word(1).b);
  EXPECT_EQ(fed(kB), Bytes().word(1).word(2).b);
  EXPECT_EQ(fed(Alignment::both(HAlignment::End, VAlignment::Horizon)), Bytes().word(2).word(4).word(1).b);
  // As a style value the same words follow the type's identity word.
  foundations::Block block = foundations::Block::make(kB);
  Recorder r;
  lanyx_utils::hash::DynSinkOf<Recorder> sink(r);
  block.hash_into(sink);
  // Eight bytes of identity, then two words for a one-axis alignment: 8 + 16 = 24.
  ASSERT_EQ(r.bytes.size(), 24u);
  EXPECT_EQ(std::vector<uint8_t>(r.bytes.begin() + 8, r.bytes.end()), fed(kB));
}

}  // namespace
}  // namespace lanyx_library::layout
