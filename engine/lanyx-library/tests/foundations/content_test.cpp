// Content boxes, element tables and content operations, tried on the test
// element and the structural elements.
#include <gtest/gtest.h>

#include <thread>

#include "lanyx_library/foundations/element.hpp"
#include "lanyx_library/foundations/element_impl.hpp"
#include "lanyx_library/foundations/last_value.hpp"
#include "lanyx_library/foundations/leaf_elems.hpp"
#include "lanyx_library/foundations/sequence.hpp"
#include "lanyx_library/foundations/style_chain.hpp"
#include "lanyx_utils/panic.hpp"
#include "probe_elem.hpp"
#include "support.hpp"

namespace lanyx_library::foundations {
namespace {

using namespace testing;

// An element whose payload is aligned to sixteen bytes, as a 128-bit member
// would make it.
struct WideProbe {
  alignas(16) uint64_t words[2] = {};
  static const ContentVtable VTABLE;
};
constinit const ContentVtable WideProbe::VTABLE =
    elem_impl::with_generics<WideProbe>({}, ContentVtable{.name = "wide-probe"});

Content txt(std::string_view s) { return leaf::text(Str(s)); }
u128 full_hash(const Content& c) { return lanyx_utils::hash::hash128(c); }

Content probe(std::vector<Value> pos, std::vector<std::pair<Str, Value>> named = {}) {
  Engine engine;
  Args args = make_args(std::move(pos), std::move(named));
  auto r = ProbeElem::VTABLE.construct(engine, args);
  EXPECT_TRUE(r) << (r ? "" : r.error().front().message);
  return r ? *r : Content();
}

std::string error_of(const SourceResult<Content>& r) { return r ? "ok" : r.error().front().message; }

TEST(ContentBox, CopyOnWriteIsolatesHandles) {
  Content a = txt("x");
  Content b = a;
  EXPECT_EQ(a.ref_count(), 2u);
  u128 before = full_hash(a);
  b.set_label(Label::intern("here"));
  EXPECT_FALSE(ptr_eq(a, b));
  EXPECT_FALSE(a.label());
  EXPECT_EQ(b.label()->into_raw(), Label::intern("here").into_raw());
  // Equal payloads compare equal; the label makes the hashes differ.
  EXPECT_TRUE(a == b);
  EXPECT_NE(full_hash(a), full_hash(b));
  EXPECT_EQ(full_hash(a), before);
}

TEST(ContentBox, HashCoversHeaderAndSpanAndCachesThePayload) {
  Content a = probe({Value::content(txt("hi"))});
  u128 h = full_hash(a);
  EXPECT_TRUE(a.payload_hash_cached());
  u128 payload = a.payload_hash();

  // Same box, different span: different hash.
  Content b = a;
  b.set_span_if_detached(Span::from_raw(0x0001'0000'0000'0005));
  EXPECT_NE(full_hash(b), h);
  b.set_span_if_detached(Span::from_raw(0x0001'0000'0000'0009));
  EXPECT_EQ(b.span().raw(), 0x0001'0000'0000'0005u) << "a given span is kept";

  // The location keeps the payload cache; the full hash changes.
  Content c = a;
  c.set_location(Location{42});
  EXPECT_TRUE(c.payload_hash_cached());
  EXPECT_EQ(c.payload_hash(), payload);
  EXPECT_NE(full_hash(c), h);

  // A payload write clears the cache; the unchanged clone hashes as before.
  Content d = a;
  d.payload_mut<ProbeElem>().note.set(Str("changed"));
  EXPECT_FALSE(d.payload_hash_cached());
  EXPECT_NE(d.payload_hash(), payload);
  EXPECT_EQ(full_hash(a), h);
}

// The header keeps a location as two words; both halves survive a copy and
// take part in the hash.
TEST(ContentBox, LocationKeepsAll128BitsThroughCopies) {
  Location wide{lanyx_utils::make_u128(0x1111'2222'3333'4444, 0x5555'6666'7777'8888)};
  Location swapped{lanyx_utils::make_u128(0x5555'6666'7777'8888, 0x1111'2222'3333'4444)};
  Content a = txt("x");
  a.set_location(wide);
  Content b = a;
  b.set_label(Label::intern("copied"));  // forces the box's copy
  ASSERT_FALSE(ptr_eq(a, b));
  EXPECT_EQ(b.location(), wide);
  Content c = txt("x");
  c.set_location(swapped);
  EXPECT_EQ(c.location(), swapped);
  EXPECT_NE(full_hash(a), full_hash(c));
}

TEST(ContentBox, EmptyContentIsOneSharedSequence) {
  Content a = Content::empty();
  size_t refs = a.ref_count();
  Content b = Content::empty();
  EXPECT_TRUE(ptr_eq(a, b));
  EXPECT_EQ(a.ref_count(), refs + 1);
  EXPECT_TRUE(a.is<SequenceElem>());
  EXPECT_EQ(a.repr().view(), "[]");
}

TEST(ContentBox, LifecycleBitsOverflowPastTheInlineWord) {
  Content a = txt("x");
  a.lifecycle_insert(0);
  a.lifecycle_insert(70);
  EXPECT_TRUE(a.lifecycle_contains(0));
  EXPECT_TRUE(a.lifecycle_contains(70));
  EXPECT_FALSE(a.lifecycle_contains(6));
  EXPECT_EQ(a.lifecycle_word(), 1u);
  ASSERT_EQ(a.lifecycle_overflow().size(), 1u);
  EXPECT_EQ(a.lifecycle_overflow()[0], uint64_t(1) << 6);

  // A copy made on write takes the bits past the word as its own.
  a.lifecycle_insert(40);
  Content b = a;
  b.lifecycle_insert(200);
  b.lifecycle_insert(41);
  EXPECT_FALSE(ptr_eq(a, b));
  for (size_t bit : {0, 40, 70}) {
    EXPECT_TRUE(a.lifecycle_contains(bit)) << bit;
    EXPECT_TRUE(b.lifecycle_contains(bit)) << bit;
  }
  EXPECT_FALSE(a.lifecycle_contains(200));
  EXPECT_FALSE(a.lifecycle_contains(41));
  EXPECT_TRUE(b.lifecycle_contains(200));
  EXPECT_EQ(b.lifecycle_word(), 1u | uint64_t(1) << 40 | uint64_t(1) << 41);
  EXPECT_EQ(a.lifecycle_overflow().size(), 1u);
  EXPECT_EQ(b.lifecycle_overflow().size(), 3u);
}

// The header holds lifecycle bits 0..29 and the box's prefix the rest, the
// label and the location; the content hashes as if they were all one record:
// element, label, location, the lifecycle word, the overflow words, the
// payload hash, the span. Each case sets some of them, on a fresh box and on
// a box that another handle shares.
TEST(ContentBox, HeaderStateHashesAsOneRecordWhereverItIsKept) {
  struct Case {
    const char* name;
    std::vector<size_t> bits;
    bool label;
    bool located;
  };
  const Case cases[] = {
      {"nothing", {}, false, false},
      {"prepared", {0}, false, false},
      {"header bits only", {0, 5, 29}, false, false},
      {"bits across the header's end", {0, 29, 30, 31}, false, false},
      {"high word bits", {63, 40}, false, false},
      {"overflow only", {200, 64}, false, false},
      {"every word", {1, 30, 63, 64, 130}, false, false},
      {"label", {}, true, false},
      {"location", {0}, false, true},
      {"everything", {0, 3, 45, 99}, true, true},
  };
  Label label = Label::intern("record");
  Location loc{lanyx_utils::make_u128(0x0123'4567'89ab'cdef, 0xfedc'ba98'7654'3210)};
  for (const Case& c : cases) {
    for (bool shared : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (shared ? ", shared" : ", fresh"));
      Content original = probe({Value::content(txt("hi"))});
      Content a = shared ? original : std::move(original);
      if (c.label) a.set_label(label);
      for (size_t bit : c.bits) a.lifecycle_insert(bit);
      if (c.located) a.set_location(loc);

      uint64_t word = 0;
      std::vector<uint64_t> overflow;
      for (size_t bit : c.bits) {
        EXPECT_TRUE(a.lifecycle_contains(bit)) << bit;
        if (bit < 64) {
          word |= uint64_t(1) << bit;
        } else {
          if (overflow.size() <= (bit - 64) / 64) overflow.resize((bit - 64) / 64 + 1);
          overflow[(bit - 64) / 64] |= uint64_t(1) << (bit % 64);
        }
      }
      EXPECT_FALSE(a.lifecycle_contains(2));
      EXPECT_EQ(a.lifecycle_word(), word);
      EXPECT_EQ(std::vector<uint64_t>(a.lifecycle_overflow().begin(), a.lifecycle_overflow().end()), overflow);
      EXPECT_EQ(a.label().has_value(), c.label);
      EXPECT_EQ(a.location(), c.located ? std::optional<Location>(loc) : std::nullopt);
      if (shared) {
        EXPECT_FALSE(original.label() || original.location() || original.lifecycle_contains(0));
        EXPECT_EQ(original.lifecycle_word(), 0u);
      }

      lanyx_utils::hash::StableHasher expected;
      a.elem().hash_into(expected);
      expected.write_isize(c.label ? 1 : 0);
      if (c.label) expected.write_u64(label.into_raw());
      expected.write_isize(c.located ? 1 : 0);
      if (c.located) expected.write_u128(loc.hash);
      expected.write_usize(word);
      expected.write_usize(overflow.size());
      for (uint64_t w : overflow) expected.write_u64(w);
      expected.write_u128(a.payload_hash());
      expected.write_u64(a.span().raw());
      EXPECT_EQ(full_hash(a), expected.finish128());

      // A copy made for a write keeps all of it.
      Content b = a;
      b.payload_mut<ProbeElem>().note.set(Str("changed"));
      EXPECT_EQ(b.lifecycle_word(), word);
      EXPECT_EQ(b.lifecycle_overflow().size(), overflow.size());
      EXPECT_EQ(b.label().has_value(), c.label);
      EXPECT_EQ(b.location(), a.location());
    }
  }
}

// Such a payload pads the front of a box with the prefix: the prefix still
// ends where the header begins, and the payload keeps its alignment.
TEST(ContentBox, OverAlignedPayloadsKeepThePrefixBeforeTheHeader) {
  static_assert(alignof(content_detail::Inner<WideProbe>) == 16);
  WideProbe w;
  w.words[0] = 0x1234;
  w.words[1] = 0x5678;
  Content a = Content::make(w);
  a.set_label(Label::intern("wide"));
  a.set_location(Location{77});
  a.lifecycle_insert(50);
  Content b = a;
  b.payload_mut<WideProbe>().words[1] = 9;
  ASSERT_FALSE(ptr_eq(a, b));
  for (const Content* c : {&a, &b}) {
    EXPECT_EQ(c->label()->into_raw(), Label::intern("wide").into_raw());
    EXPECT_EQ(c->location(), Location{77});
    EXPECT_TRUE(c->lifecycle_contains(50));
    EXPECT_FALSE(c->lifecycle_contains(0));
    EXPECT_EQ(c->payload<WideProbe>().words[0], 0x1234u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(&c->payload<WideProbe>()) % 16, 0u);
  }
  EXPECT_EQ(a.payload<WideProbe>().words[1], 0x5678u);
  EXPECT_EQ(b.payload<WideProbe>().words[1], 9u);
}

// A box that one handle holds alone is written in place, also when it
// already has the prefix; only the first label, location or high lifecycle
// bit of a box without one moves it.
TEST(ContentBox, UniqueBoxesAreWrittenInPlace) {
  Content a = txt("x");
  const void* box = a.header();
  a.lifecycle_insert(0);
  a.lifecycle_insert(7);
  EXPECT_EQ(a.header(), box);
  a.set_location(Location{9});
  const void* located = a.header();
  a.set_label(Label::intern("in-place"));
  a.lifecycle_insert(40);
  a.lifecycle_insert(90);
  a.set_location(Location{10});
  EXPECT_EQ(a.header(), located);
  EXPECT_EQ(a.location(), Location{10});
  EXPECT_TRUE(a.lifecycle_contains(0) && a.lifecycle_contains(7) && a.lifecycle_contains(40) &&
              a.lifecycle_contains(90));
}

TEST(ContentBox, DroppingTheLastHandleReleasesChildrenOnce) {
  Content child = txt("leaf");
  {
    Content seq = content::sequence({child, child});
    EXPECT_EQ(child.ref_count(), 3u);
  }
  EXPECT_EQ(child.ref_count(), 1u);
  // A deep chain of nesting is freed without recursion.
  Content deep = txt("x");
  for (int i = 0; i < 200000; ++i) deep = Content::make(StyledElem{std::move(deep), Styles()});
  deep = Content();
}

// A long sequence hashes its children on the pool before itself; the hash
// must be the one its children give when hashed one by one, in any order,
// and a child changed anywhere in the sequence must change it.
TEST(ContentBox, LongSequenceHashesAsItsChildrenInOrder) {
  auto build = [](size_t n, size_t changed) {
    std::vector<Content> children;
    for (size_t i = 0; i < n; ++i)
      children.push_back(Content::make(StyledElem{txt(i == changed ? "changed" : std::to_string(i)), Styles()}));
    return children;
  };
  for (size_t n : {size_t(10), size_t(2000)}) {
    std::vector<Content> forward = build(n, n), backward = build(n, n);
    // One sequence's children are hashed last to first before it is.
    for (size_t i = backward.size(); i-- > 0;) (void)backward[i].payload_hash();
    Content a = Content::make(SequenceElem{forward});
    Content b = Content::make(SequenceElem{backward});
    EXPECT_EQ(full_hash(a), full_hash(b)) << n;
    EXPECT_TRUE(a == b) << n;
    for (size_t changed : {size_t(0), n / 2, n - 1}) {
      Content c = Content::make(SequenceElem{build(n, changed)});
      EXPECT_NE(full_hash(a), full_hash(c)) << n << " " << changed;
    }
  }
}

// Content nested in a loop at run time: hashing, comparing and printing
// must not recurse once per level. On a small stack a per-level recursion
// overflows long before the deepest level.
TEST(ContentBox, DeepNestingHashesComparesAndPrintsWithoutStack) {
  on_small_stack([] {
    auto build = [](std::string_view innermost, int depth) {
      Content x = txt(innermost);
      for (int i = 0; i < depth; ++i) {
        switch (i % 3) {
          case 0:
            x = Content::make(StyledElem{std::move(x), Styles()});
            break;
          case 1:
            x = Content::make(SequenceElem{{std::move(x), txt("s")}});
            break;
          default: {
            ProbeElem p;
            p.body = std::move(x);
            x = Content::make(std::move(p));
          }
        }
      }
      return x;
    };
    constexpr int kDepth = 60000;
    Content a = build("x", kDepth), b = build("x", kDepth), c = build("y", kDepth);
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a == c);
    EXPECT_EQ(full_hash(a), full_hash(b));
    EXPECT_NE(full_hash(a), full_hash(c));

    constexpr int kReprDepth = 3000;
    Content s = txt("x");
    for (int i = 0; i < kReprDepth; ++i) s = Content::make(StyledElem{std::move(s), Styles()});
    std::string expected;
    for (int i = 0; i < kReprDepth; ++i) expected += "styled(child: ";
    expected += txt("x").repr().to_string();
    for (int i = 0; i < kReprDepth; ++i) expected += ", ..)";
    EXPECT_EQ(s.repr().to_string(), expected);
  });
}

TEST(ContentBox, PackedAccessChecksTheElement) {
  Content c = probe({Value::content(txt("b"))});
  EXPECT_NE(Packed<ProbeElem>::from_ref(c), nullptr);
  EXPECT_EQ(Packed<SequenceElem>::from_ref(c), nullptr);
  auto packed = Packed<ProbeElem>::from(c);
  ASSERT_TRUE(packed);
  EXPECT_EQ((*packed)->body.repr(), txt("b").repr());
  EXPECT_FALSE(Packed<TextElem>::from(c));
}

TEST(ElementTable, ConstructReadsEveryFieldKindInOrder) {
  Content c = probe({Value::content(txt("the longer body")), I(3)}, {{Str("note"), S("n")}, {Str("total"), I(5)}});
  const auto& p = c.payload<ProbeElem>();
  EXPECT_EQ(*p.level.local(), 3) << "the positional settable field finds the integer";
  EXPECT_EQ(p.note.local()->view(), "n");
  EXPECT_EQ(p.total.local()->n, 5);
  EXPECT_FALSE(p.count.is_set());
  // Fields wider than 50 characters together stand one a line.
  EXPECT_EQ(c.repr().view(), "probe(\n  body: [the longer body],\n  level: 3,\n  note: \"n\",\n  total: 5,\n)");

  // The external field is translated by the element's own code.
  EXPECT_EQ(*probe({Value::content(txt("b"))}, {{Str("shorthand"), I(4)}}).payload<ProbeElem>().level.local(), 4);

  Engine engine;
  Args missing = make_args({});
  EXPECT_EQ(error_of(ProbeElem::VTABLE.construct(engine, missing)), "missing argument: body");
  Args wrong = make_args({Value::content(txt("b"))}, {{Str("note"), I(1)}});
  EXPECT_EQ(error_of(ProbeElem::VTABLE.construct(engine, wrong)), "expected string, found integer");
}

TEST(ElementTable, SetMakesPropertiesAndRefusesLeftovers) {
  Engine engine;
  Args args = make_args({I(2)}, {{Str("size"), I(20)}, {Str("note"), S("x")}});
  auto styles = element_set(ProbeElem::elem(), engine, args);
  ASSERT_TRUE(styles);
  EXPECT_EQ(styles::debug(*styles), "Styles [Set(probe.level: 2), Set(probe.note: \"x\"), Set(probe.size: 20)]");

  Args extra = make_args({}, {{Str("size"), I(20)}, {Str("nope"), I(1)}});
  auto refused = element_set(ProbeElem::elem(), engine, extra);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().front().message, "unexpected argument: nope");

  Args none = make_args({});
  EXPECT_TRUE(element_set(SequenceElem::VTABLE, engine, none)->empty());
}

TEST(ElementTable, FieldOperationsFollowTheirKind) {
  Content c = probe({Value::content(txt("b"))});
  const auto& fields = ProbeElem::VTABLE.fields;
  auto level = *field_id(ProbeElem::elem(), "level");
  auto size = *field_id(ProbeElem::elem(), "size");
  EXPECT_FALSE(field_id(ProbeElem::elem(), "label"));

  Styles local;
  styles::set(local, ProbeElem::elem(), level, int64_t(7));
  styles::set(local, ProbeElem::elem(), size, int64_t(14));
  StyleChain chain(local);

  // Unset settable field: not had, not got, read through the chain.
  EXPECT_FALSE(fields[level].has(c));
  EXPECT_FALSE(fields[level].get(c));
  EXPECT_EQ(fields[level].get_with_styles(c, chain)->as_int(), 7);
  EXPECT_EQ(fields[level].get_with_styles(c, StyleChain())->as_int(), 1);
  fields[level].materialize(c, chain);
  EXPECT_TRUE(fields[level].has(c));
  EXPECT_EQ(fields[level].get(c)->as_int(), 7);

  // A property is never had, yet reads from the chain or its default.
  EXPECT_FALSE(fields[size].has(c));
  EXPECT_EQ(fields[size].get_with_styles(c, chain)->as_int(), 14);
  EXPECT_EQ(ProbeElem::size_in(StyleChain()), 11);
  EXPECT_EQ(fields[size].default_value().as_int(), 11);

  // The flags of the six combinations.
  EXPECT_TRUE(fields[0].positional && fields[0].required && !fields[0].settable);
  EXPECT_TRUE(fields[level].positional && fields[level].settable && !fields[level].required);
  EXPECT_TRUE(fields[5].synthesized && !fields[5].settable);
  EXPECT_FALSE(fields[6].positional || fields[6].required || fields[6].settable || fields[6].synthesized);
  EXPECT_EQ(fields[level].qualified_name, "ProbeElem::level");
}

TEST(ElementTable, EqualityIgnoresSynthesizedFieldsButNotSetness) {
  Content a = probe({Value::content(txt("b"))});
  Content b = a;
  b.payload_mut<ProbeElem>().count.set(3);
  EXPECT_TRUE(a == b);
  Content c = a;
  c.payload_mut<ProbeElem>().level.set(1);  // the default, but set
  EXPECT_FALSE(a == c);
}

// A settable field hashes and compares as the optional it stands for,
// whether its value is kept inline (int64_t) or behind a pointer (Str).
TEST(ElementTable, SettableFieldsHashAndCompareAsOptionals) {
  static_assert(!Settable<int64_t>::kBoxed && Settable<Str>::kBoxed);
  using lanyx_utils::hash::hash128;
  auto check = [](auto value) {
    using T = decltype(value);
    Settable<T> unset, set, other;
    set.set(value);
    other.set(value);
    EXPECT_EQ(hash128(unset), hash128(std::optional<T>()));
    EXPECT_EQ(hash128(set), hash128(std::optional<T>(value)));
    EXPECT_EQ(unset.local(), std::nullopt);
    EXPECT_TRUE(set == other) << "separately set equal values";
    EXPECT_FALSE(set == unset);
    Settable<T> copy = set;
    copy.unset();
    EXPECT_EQ(set.local(), std::optional<T>(value)) << "unsetting a copy leaves the original";
  };
  check(int64_t(7));
  check(Str("a note longer than fits inline"));
}

// Calls giving a boxed field equal values share one box: the elements hash
// and compare as ones whose fields were set apart, and a later write to one
// leaves the others. Values that compare equal but hash apart (content of
// another span) keep boxes of their own.
TEST(ElementTable, EqualArgumentsShareOneBox) {
  auto box_of = [](const Content& c) { return &c.payload<ProbeElem>().note.local(); };
  Content a = probe({Value::content(txt("b"))}, {{Str("note"), S("a note longer than fits inline")}});
  Content other = probe({Value::content(txt("b"))}, {{Str("note"), S("another note, also boxed")}});
  Content b = probe({Value::content(txt("b"))}, {{Str("note"), S("a note longer than fits inline")}});
  EXPECT_EQ(box_of(a), box_of(b));
  EXPECT_NE(box_of(a), box_of(other));
  Content apart = probe({Value::content(txt("b"))});
  apart.payload_mut<ProbeElem>().note.set(Str("a note longer than fits inline"));
  EXPECT_NE(box_of(apart), box_of(a));
  EXPECT_TRUE(a == apart && b == apart);
  EXPECT_EQ(full_hash(a), full_hash(apart));
  b.payload_mut<ProbeElem>().note.set(Str("changed"));
  EXPECT_EQ(a.payload<ProbeElem>().note.local()->view(), "a note longer than fits inline");

  using Bodies = std::vector<Content>;
  static_assert(Settable<Bodies>::kBoxed);
  RecentValues<Bodies, 4> recent;
  Settable<Bodies> x, y, z;
  recent.set(x, Bodies{txt("x").spanned(Span::from_raw(1))});
  recent.set(z, Bodies{txt("x").spanned(Span::from_raw(1))});
  recent.set(y, Bodies{txt("x").spanned(Span::from_raw(2))});
  EXPECT_TRUE(x == y) << "equal without their spans";
  EXPECT_NE(&x.local(), &y.local());
  EXPECT_EQ(&x.local(), &z.local());
  Settable<Bodies> fresh;
  fresh.set(Bodies{txt("x").spanned(Span::from_raw(2))});
  EXPECT_EQ(lanyx_utils::hash::hash128(y), lanyx_utils::hash::hash128(fresh));
  EXPECT_NE(lanyx_utils::hash::hash128(x), lanyx_utils::hash::hash128(y));
}

// Materializing a boxed field takes the style's value where one is set and
// the default where none is, and the element then hashes as one built with
// that value.
TEST(ElementTable, MaterializedBoxedFieldsEqualExplicitOnes) {
  auto note = *field_id(ProbeElem::elem(), "note");
  const FieldVtable& field = ProbeElem::VTABLE.fields[note];
  Styles styled;
  styles::set(styled, ProbeElem::elem(), note, Str("from style"));
  struct Case {
    StyleChain chain;
    const char* expected;
  };
  for (const Case& k : {Case{StyleChain(), "plain"}, Case{StyleChain(styled), "from style"}}) {
    Content a = probe({Value::content(txt("b"))});
    Content b = probe({Value::content(txt("b"))});
    field.materialize(a, k.chain);
    field.materialize(b, k.chain);
    EXPECT_EQ(a.payload<ProbeElem>().note.local()->view(), k.expected);
    Content built = probe({Value::content(txt("b"))}, {{Str("note"), S(k.expected)}});
    EXPECT_TRUE(a == built && b == built);
    EXPECT_EQ(full_hash(a), full_hash(built));
    // A later write to one materialized element leaves the other's value.
    a.payload_mut<ProbeElem>().note.set(Str("changed"));
    EXPECT_EQ(b.payload<ProbeElem>().note.local()->view(), k.expected);
  }
  // A run of elements under changing styles: each takes its own chain's
  // value, whatever the element materialized just before it took.
  Styles other;
  styles::set(other, ProbeElem::elem(), note, Str("from another style"));
  for (const Case& k : {Case{StyleChain(styled), "from style"}, Case{StyleChain(other), "from another style"},
                        Case{StyleChain(styled), "from style"}, Case{StyleChain(styled), "from style"},
                        Case{StyleChain(), "plain"}, Case{StyleChain(other), "from another style"}}) {
    Content a = probe({Value::content(txt("b"))});
    field.materialize(a, k.chain);
    EXPECT_EQ(a.payload<ProbeElem>().note.local()->view(), k.expected);
    EXPECT_EQ(full_hash(a), full_hash(probe({Value::content(txt("b"))}, {{Str("note"), S(k.expected)}})));
  }
}

TEST(ElementTable, FieldsDictionaryAndFieldAccess) {
  Content c = probe({Value::content(txt("b"))}, {{Str("note"), S("n")}});
  c.set_label(Label::intern("lbl"));
  EXPECT_EQ(Value::dict(content::fields(c)).repr().view(), "(body: [b], note: \"n\", label: <lbl>)");
  EXPECT_EQ(content::at(c, "note", std::nullopt)->repr().view(), "\"n\"");
  EXPECT_EQ(content::at(c, "level", std::nullopt).error(),
            "field \"level\" in probe is not known at this point and no default was specified");
  EXPECT_EQ(content::at(c, "level", I(9))->as_int(), 9);
  EXPECT_EQ(content::at(c, "foo", std::nullopt).error(),
            "probe does not have field \"foo\" and no default was specified");
  EXPECT_EQ(content::field_access(txt("x"), "label").error(), "text does not have field \"label\"");
  EXPECT_TRUE(content::has(c, "label"));
  EXPECT_TRUE(content::has(c, "note"));
  EXPECT_FALSE(content::has(c, "size"));
  EXPECT_FALSE(content::has(txt("x"), "label"));
}

TEST(ElementTable, CapabilitiesAndFromValue) {
  EXPECT_TRUE(can(MarkElem::elem(), caps::Locatable));
  for (const Capability* cap : {&caps::Locatable, &caps::PlainText, &caps::ShowSet}) {
    EXPECT_FALSE(can(SequenceElem::VTABLE, *cap));
  }
  EXPECT_EQ(element_from_value(Value::func(Func::element(&ProbeElem::VTABLE)))->name(), "probe");
  EXPECT_EQ(element_from_value(Value::func(Func::native(repr_function()))).error().message(), "expected element");
  EXPECT_EQ(element_from_value(I(1)).error().message(), "expected function, found integer");
  EXPECT_EQ(ProbeElem::elem().debug(), "Element(probe)");
}

TEST(ContentOps, SequencesFlattenOneLevel) {
  EXPECT_TRUE(ptr_eq(content::sequence({}), Content::empty()));
  Content one = txt("x");
  one.set_span_if_detached(Span::from_raw(0x0001'0000'0000'0007));
  EXPECT_EQ(content::sequence({one}).span().raw(), one.span().raw());

  Content ab = content::add(txt("a"), txt("b"));
  Content cd = content::add(txt("c"), txt("d"));
  Content nested = content::sequence({content::add(txt("e"), txt("f")), txt("g")});
  Content all = content::add(content::add(ab, cd), nested);
  EXPECT_EQ(all.payload<SequenceElem>().children.size(), 6u);
  EXPECT_TRUE(all.payload<SequenceElem>().children[4].is<SequenceElem>()) << "only one level is flattened";

  // The empty content plus x: a sequence of x; the shared box unchanged.
  Content e = content::add(Content::empty(), txt("x"));
  EXPECT_EQ(e.payload<SequenceElem>().children.size(), 1u);
  EXPECT_TRUE(Content::empty().payload<SequenceElem>().children.empty());
  EXPECT_EQ(content::add(Content::empty(), Content::empty()).payload<SequenceElem>().children.size(), 0u);
}

TEST(ContentOps, AppendingToAUniqueSequenceIsInPlace) {
  Content seq = content::add(txt("a"), txt("b"));
  const void* box = seq.header();
  for (int i = 0; i < 100; ++i) content::add_assign(seq, txt("x"));
  EXPECT_EQ(seq.header(), box);
  EXPECT_EQ(seq.payload<SequenceElem>().children.size(), 102u);

  Content other = seq;
  content::add_assign(seq, txt("y"));
  EXPECT_EQ(other.payload<SequenceElem>().children.size(), 102u);
  EXPECT_EQ(seq.payload<SequenceElem>().children.size(), 103u);
}

TEST(ContentOps, RepeatAndPlainText) {
  Content x = txt("x");
  EXPECT_TRUE(ptr_eq(content::repeat(x, 0), Content::empty()));
  EXPECT_TRUE(ptr_eq(content::repeat(x, 1), x));
  EXPECT_EQ(content::repeat(x, 3).repr().view(), "sequence([x], [x], [x])");

  Styles s;
  styles::set(s, ProbeElem::elem(), 1, int64_t(2));
  Content body = content::add(txt("H"), txt("i"));
  Content styled = content::styled_with_map(probe({Value::content(body)}), s);
  EXPECT_EQ(content::plain_text(styled), "Hi");
  EXPECT_EQ(content::plain_text(probe({Value::content(Content::empty())})), "");
}

TEST(ContentOps, StylingPrependsAndEmptyStylesAreNoOp) {
  Content x = txt("x");
  EXPECT_TRUE(ptr_eq(content::styled_with_map(x, Styles()), x));

  Content s = content::styled(x, Property::make(ProbeElem::elem(), 1, int64_t(5)));
  ASSERT_TRUE(s.is<StyledElem>());
  s = content::styled(s, Property::make(ProbeElem::elem(), 1, int64_t(9)));
  const Styles& list = s.payload<StyledElem>().styles;
  EXPECT_EQ(styles::debug(list), "Styles [Set(probe.level: 9), Set(probe.level: 5)]");
  // The existing (inner) property still wins through the chain.
  EXPECT_EQ(StyleChain(list).get_cloned<int64_t>(ProbeElem::elem(), 1, 0), 5);

  Content in_place = txt("y");
  content::style_in_place(in_place, list);
  EXPECT_TRUE(in_place.is<StyledElem>());
  EXPECT_EQ(in_place.repr().view(), "styled(child: [y], ..)");
}

TEST(StructuralElements, ConstructHashEqualityAndForms) {
  Engine engine;
  Args seq_args = make_args({Arr({Value::content(txt("a")), S("b")})});
  auto seq = SequenceElem::VTABLE.construct(engine, seq_args);
  ASSERT_TRUE(seq);
  EXPECT_EQ(seq->payload<SequenceElem>().children.size(), 2u);
  Args seq_wrong = make_args({Value::content(txt("a"))});
  EXPECT_EQ(error_of(SequenceElem::VTABLE.construct(engine, seq_wrong)), "expected array, found content");

  Args styled_missing = make_args({Value::content(txt("a"))});
  EXPECT_EQ(error_of(StyledElem::VTABLE.construct(engine, styled_missing)), "missing argument: styles");
  Args styled_wrong = make_args({Value::content(txt("a")), I(1)});
  EXPECT_EQ(error_of(StyledElem::VTABLE.construct(engine, styled_wrong)), "expected styles, found integer");

  // Styled contents with equal children are equal; their hashes differ.
  Content a = content::styled(txt("x"), Property::make(ProbeElem::elem(), 1, int64_t(1)));
  Content b = content::styled(txt("x"), Property::make(ProbeElem::elem(), 1, int64_t(2)));
  EXPECT_TRUE(a == b);
  EXPECT_NE(a.payload_hash(), b.payload_hash());
  u128 before = b.payload_hash();
  b = content::styled(b, Property::make(ProbeElem::elem(), 2, Str("n")));
  EXPECT_NE(b.payload_hash(), before);

  EXPECT_EQ(content::sequence({txt("a")}).repr().view(), "[a]");
  EXPECT_EQ(Content::make(SequenceElem{{txt("a")}}).repr().view(), "sequence([a])");
  EXPECT_EQ(content::add(txt("a"), txt("b")).debug(), "Sequence [Text(a), Text(b)]");
  EXPECT_EQ(a.debug(), "#Set(probe.level: 1)\nText(x)");
}

TEST(ContentBox, ReferenceCountOverflowIsAnInternalError) {
  Content a = txt("x");
  auto* header = const_cast<content_detail::Header*>(a.header());
  header->refs.store(uint32_t(INT32_MAX) + 1);
  EXPECT_THROW({ Content b = a; }, lanyx_utils::InternalError);
  EXPECT_EQ(a.ref_count(), size_t(INT32_MAX) + 1);
  header->refs.store(1);
}

// Shared content, element stores and style entries are read from many
// threads at once; the lazy hash cells and scope cells must not race (the
// TSan script runs this under ThreadSanitizer).
TEST(ContentThreads, LazyHashesAndScopesUnderConcurrentFirstUse) {
  Content body = content::add(txt("a"), txt("b"));
  Content shared = probe({Value::content(body)});
  Styles list;
  styles::set(list, ProbeElem::elem(), 1, int64_t(3));
  Content styled = content::styled_with_map(shared, list);
  u128 expected = lanyx_utils::hash::hash128(Content::make(StyledElem{shared, list}));
  std::vector<std::thread> threads;
  std::vector<u128> seen(8);
  std::vector<const Scope*> scopes(8);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      Content mine = styled;  // counts move on every thread
      seen[t] = full_hash(mine);
      scopes[t] = &element_scope(ProbeElem::elem());
      (void)styles::hash(mine.payload<StyledElem>().styles);
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < 8; ++t) {
    EXPECT_EQ(seen[t], expected);
    EXPECT_EQ(scopes[t], scopes[0]);
  }
}

}  // namespace
}  // namespace lanyx_library::foundations
