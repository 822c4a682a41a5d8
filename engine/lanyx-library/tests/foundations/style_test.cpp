// Style entries, blocks, folding and style chains.
#include <gtest/gtest.h>

#include <deque>
#include <memory>

#include "lanyx_library/foundations/element.hpp"
#include "lanyx_library/foundations/leaf_elems.hpp"
#include "lanyx_library/foundations/recipe.hpp"
#include "lanyx_library/foundations/sequence.hpp"
#include "lanyx_library/foundations/style_chain.hpp"
#include "lanyx_library/foundations/target.hpp"
#include "lanyx_utils/hash.hpp"
#include "lanyx_utils/panic.hpp"
#include "probe_elem.hpp"
#include "support.hpp"

namespace lanyx_library::foundations {
namespace {

using namespace testing;

const Element kProbeElem = ProbeElem::VTABLE;
constexpr uint8_t kLevel = uint8_t(ProbeElem::Field::level);
constexpr uint8_t kTotal = uint8_t(ProbeElem::Field::total);

Styles props(std::vector<std::pair<uint8_t, int64_t>> list) {
  Styles s;
  for (auto [id, v] : list) styles::set(s, kProbeElem, id, int64_t(v));
  return s;
}

TEST(StyleEntries, DebugFormsOfEveryKind) {
  Styles s;
  styles::set(s, kProbeElem, 255, Str("x"));
  styles::set(s, kProbeElem, 7, Depth{1});
  styles::push(s, RecipeIndex{3});
  styles::push(s, Recipe(Selector::elem(kProbeElem), Transformation::content(leaf::text(Str("t"))), Span()));
  EXPECT_EQ(styles::debug(s),
            "Styles [Set(probe.label: \"x\"), Set(probe.internal: Depth(1)), RecipeIndex(3), "
            "Show(Elem(Element(probe), None), Text(t))]");
  EXPECT_EQ(styles::debug(Styles()), "Styles []");
  EXPECT_EQ(styles::entries(s)[3]->element(), std::optional<Element>(kProbeElem));
  EXPECT_FALSE(styles::entries(s)[2]->element());
}

TEST(StyleEntries, HashesSeparateTypesAndListsHashTheirEntries) {
  Styles a, b;
  styles::set(a, kProbeElem, 7, uint64_t(1));
  styles::set(b, kProbeElem, 7, Depth{1});
  EXPECT_NE(styles::hash(a), styles::hash(b));
  EXPECT_FALSE(styles::equal(a, b));

  // The empty list hashes as the length word 0 alone.
  lanyx_utils::hash::StableHasher h;
  h.write_usize(0);
  EXPECT_EQ(styles::hash(Styles()), h.finish128());
}

TEST(StyleEntries, MarkingClearsEveryCachedHashAndLeavesRecipes) {
  Styles s = props({{kLevel, 1}});
  styles::push(s, Recipe(std::nullopt, Transformation::content(Content()), Span()));
  u128 prop = styles::entries(s)[0].hash();
  u128 recipe = styles::entries(s)[1].hash();
  Styles shared = s;
  styles::set_span(s, Span::from_raw(0x0001'0000'0000'0003));
  styles::mark_from_set_rule(s);
  EXPECT_NE(styles::entries(s)[0].hash(), prop);
  EXPECT_EQ(styles::entries(s)[1].hash(), recipe) << "the recipe itself is unchanged";
  EXPECT_TRUE(styles::entries(s)[0]->property()->from_set_rule);
  EXPECT_FALSE(styles::entries(shared)[0]->property()->from_set_rule) << "copy on write";
  styles::mark_at_root(s);
  EXPECT_TRUE(styles::entries(s)[1]->recipe()->at_root());
}

TEST(StyleEntries, ReadingBackAnotherTypeIsAnInternalError) {
  Styles s;
  styles::set(s, kProbeElem, kLevel, Str("not a number"));
  StyleChain chain(s);
  try {
    chain.get_cloned<int64_t>(kProbeElem, kLevel, 0);
    FAIL();
  } catch (const lanyx_utils::InternalError& e) {
    EXPECT_STREQ(e.what(), "attempted to read a value of a different type than was written probe.level: \"not a number\"");
  }
}

TEST(StyleEntries, FoldingValues) {
  EXPECT_EQ(fold(Depth{2}, Depth{3}).n, 5u);
  EXPECT_EQ(fold(NumberList{2}, NumberList{1}), (NumberList{1, 2}));
  // Three nested lists read depth 3.
  Styles l1, l2, l3;
  for (Styles* s : {&l1, &l2, &l3}) styles::set(*s, kProbeElem, 7, Depth{1});
  StyleChain c1(l1);
  StyleChain c2 = c1.chain(l2);
  StyleChain c3 = c2.chain(l3);
  EXPECT_EQ(c3.get_folded<Depth>(kProbeElem, 7, Depth{}).n, 3u);
  EXPECT_EQ(StyleChain().get_folded<Depth>(kProbeElem, 7, Depth{}).n, 0u);
}

TEST(StyleChains, InnermostWinsAndFoldsInnermostFirst) {
  Styles outer = props({{kLevel, 1}, {kLevel, 2}});
  Styles inner = props({{kLevel, 3}});
  StyleChain o(outer);
  EXPECT_EQ(o.get_cloned<int64_t>(kProbeElem, kLevel, 0), 2) << "the later entry of a list wins";
  StyleChain i = o.chain(inner);
  EXPECT_EQ(i.get_cloned<int64_t>(kProbeElem, kLevel, 0), 3);
  EXPECT_EQ(StyleChain().find(kProbeElem, kLevel), nullptr);

  // A folding field: innermost first, then the default.
  Styles t1, t2;
  styles::set(t1, kProbeElem, kTotal, Sum{10});
  styles::set(t2, kProbeElem, kTotal, Sum{1});
  StyleChain a(t1);
  StyleChain b = a.chain(t2);
  ProbeElem e;
  EXPECT_EQ(e.get_total(b).n, 111);
  e.total.set(Sum{1000});
  EXPECT_EQ(e.get_total(b).n, 1111) << "a local value folds over the chain's";
  EXPECT_EQ(ProbeElem::total_in(StyleChain()).n, 100);
}

TEST(StyleChains, ChainingFlatteningAndSuffixes) {
  Styles a = props({{kLevel, 1}}), b = props({{kLevel, 2}, {kLevel, 3}}), empty;
  StyleChain ca(a);
  StyleChain cb = ca.chain(b);
  EXPECT_TRUE(ca.chain(empty) == ca);
  EXPECT_EQ(ca.chain(empty).links(), 1u);
  EXPECT_EQ(styles::debug(cb.to_map()), "Styles [Set(probe.level: 1), Set(probe.level: 2), Set(probe.level: 3)]");
  EXPECT_TRUE(styles::equal(cb.suffix(0), cb.to_map()));
  EXPECT_EQ(styles::debug(cb.suffix(1)), "Styles [Set(probe.level: 2), Set(probe.level: 3)]");
  EXPECT_TRUE(cb.suffix(2).empty());
  EXPECT_TRUE(cb.suffix(9).empty());
  EXPECT_NE(ca.hash(), cb.hash());
}

// A chain's hash is kept and built on its tail's: a long chain hashed link by
// link as it grows must hash as the same chain hashed once at the end, and
// an entry changed at the far end must still show. Lookups pass over links
// that set other fields only.
TEST(StyleChains, LongChainsHashAndLookUpThroughEveryLink) {
  constexpr int kLinks = 5000;
  Styles bottom = props({{kLevel, 7}}), other = props({{kLevel, 8}});
  Styles middle;
  styles::set(middle, kProbeElem, kTotal, Sum{1});
  auto build = [&](const Styles& first, bool hash_as_growing) {
    auto links = std::make_unique<std::deque<StyleChain>>();
    links->emplace_back(first);
    for (int i = 0; i < kLinks; ++i) {
      links->push_back(links->back().chain(middle));
      if (hash_as_growing) (void)links->back().hash();
    }
    return links;
  };
  auto grown = build(bottom, true), once = build(bottom, false), changed = build(other, false);
  EXPECT_EQ(grown->back().hash(), once->back().hash());
  EXPECT_NE(once->back().hash(), changed->back().hash());
  StyleChain copy = once->back();
  EXPECT_EQ(copy.hash(), once->back().hash()) << "a copy keeps the hash";
  EXPECT_EQ(once->back().get_cloned<int64_t>(kProbeElem, kLevel, 0), 7);
  EXPECT_EQ(changed->back().get_cloned<int64_t>(kProbeElem, kLevel, 0), 8);
  ProbeElem e;
  EXPECT_EQ(e.get_total(once->back()).n, 100 + kLinks) << "every link folds";
}

TEST(StyleChains, TrunksShareIdentityNotContent) {
  Styles base = props({{kLevel, 1}}), x = props({{kLevel, 2}}), y = props({{kLevel, 3}});
  StyleChain parent(base);
  StyleChain cx = parent.chain(x), cy = parent.chain(y);
  std::vector<StyleChain> both{cx, cy};
  auto t = trunk(both);
  ASSERT_TRUE(t);
  EXPECT_TRUE(*t == parent);

  Styles copy1 = props({{kLevel, 1}}), copy2 = props({{kLevel, 1}});
  std::vector<StyleChain> separate{StyleChain(copy1), StyleChain(copy2)};
  EXPECT_EQ(trunk(separate)->links(), 1u);
  EXPECT_TRUE(trunk(separate)->head().empty()) << "equal lists elsewhere are not a shared trunk";
  EXPECT_FALSE(trunk({}));

  std::vector<std::pair<Content, StyleChain>> tags{{TagElem{}.pack(), cx}};
  EXPECT_FALSE(trunk_from_pairs(tags));
}

TEST(StyleChains, RootStylesKeepOnlyRootedEntries) {
  // Initial: one rooted library property. Base: that, plus rooted and
  // unrooted set-rule properties, a revocation and a rooted recipe.
  Styles initial = props({{kLevel, 1}});
  styles::mark_at_root(initial);
  auto prop = [](int64_t v, bool at_root, bool from_set_rule) {
    Property p = Property::make(kProbeElem, kLevel, v);
    p.at_root = at_root;
    p.from_set_rule = from_set_rule;
    return p;
  };
  Styles extra;
  styles::push(extra, prop(2, true, false));  // rooted, not from a set rule: dropped
  styles::push(extra, prop(3, true, true));   // kept
  styles::push(extra, prop(4, false, true));  // not rooted: dropped
  styles::push(extra, RecipeIndex{1});
  Recipe rooted(std::nullopt, Transformation::content(Content()), Span());
  rooted.mark_at_root();
  styles::push(extra, rooted);  // kept
  StyleChain init(initial);
  StyleChain base = init.chain(extra);
  std::vector<std::pair<Content, StyleChain>> kids{{leaf::text(Str("a")), base}};
  Styles root = root_styles(kids, init);
  auto e = styles::entries(root);
  ASSERT_EQ(e.size(), 3u);
  EXPECT_EQ(e[0]->debug(), "Set(probe.level: 1)");
  EXPECT_EQ(e[1]->debug(), "Set(probe.level: 3)");
  EXPECT_TRUE(e[2]->recipe());

  // Only tags: start from the initial chain.
  std::vector<std::pair<Content, StyleChain>> tags{{TagElem{}.pack(), base}};
  EXPECT_EQ(styles::entries(root_styles(tags, init)).size(), 1u);
}

TEST(StyleLists, ApplyPutsOuterEntriesFirst) {
  Styles own = props({{kLevel, 2}});
  styles::apply(own, props({{kLevel, 1}}));
  EXPECT_EQ(styles::debug(own), "Styles [Set(probe.level: 1), Set(probe.level: 2)]");
  styles::apply(own, Styles());
  EXPECT_EQ(own.size(), 2u);
}

// Shrinking keeps the entries, their order and the list's hash; a list
// shared with another handle is left as it is for both.
TEST(StyleLists, ShrinkToFitKeepsEntriesAndSharedStorage) {
  for (size_t n : {size_t(0), size_t(1), size_t(3), size_t(4), size_t(5)}) {
    std::vector<std::pair<uint8_t, int64_t>> entries;
    for (size_t i = 0; i < n; ++i) entries.push_back({uint8_t(i % 2 ? kLevel : kTotal), int64_t(i)});
    Styles s = props(entries);
    std::string before = styles::debug(s);
    u128 hash = styles::hash(s);
    Styles shared = s;
    styles::shrink_to_fit(shared);
    EXPECT_EQ(styles::entries(shared).data(), styles::entries(s).data()) << n << " entries, shared";
    shared = Styles();
    styles::shrink_to_fit(s);
    EXPECT_EQ(styles::list(s).capacity(), n);
    EXPECT_EQ(styles::debug(s), before);
    EXPECT_EQ(styles::hash(s), hash);
    int64_t innermost = -1;
    for (const auto& [id, v] : entries)
      if (id == kLevel) innermost = v;
    EXPECT_EQ(StyleChain(s).get_cloned<int64_t>(kProbeElem, kLevel, -1), innermost);
  }
}

// Sharing gives equal properties of separate lists one box, yet each list
// keeps its own storage, so that chains over equal lists stay told apart.
// Lists keep their entries and hashes; a mark on one copies the box it
// changes and leaves the other lists' entries; a list held twice is left.
// Sharing is best effort: a property is not found once another took its
// slot of the thread's recent table, and slots follow hashes, which hold
// addresses that differ from run to run. So totals are tried in turn until
// one run has no such clash, as nearly every one has none.
TEST(StyleLists, SharedPropertiesKeepListsApart) {
  bool shared = false;
  for (int64_t total = 2; total < 40 && !shared; total += 2) {
    Styles a = props({{kLevel, 1}, {kTotal, total}});
    Styles b = props({{kLevel, 1}, {kTotal, total + 1}});
    Styles c = props({{kLevel, 1}, {kTotal, total}});
    std::string debug_a = styles::debug(a);
    u128 hash_a = styles::hash(a), hash_b = styles::hash(b);
    for (Styles* s : {&a, &b, &c}) styles::share_properties(*s);
    auto ea = styles::entries(a), eb = styles::entries(b), ec = styles::entries(c);
    if (ea[0]->property() != eb[0]->property() || ea[1]->property() != ec[1]->property()) continue;
    shared = true;
    EXPECT_NE(ea[1]->property(), eb[1]->property());
    EXPECT_TRUE(ea.data() != ec.data() && ea.data() != eb.data());
    StyleChain base;
    EXPECT_FALSE(base.chain(a) == base.chain(c));
    EXPECT_EQ(styles::debug(a), debug_a);
    EXPECT_EQ(styles::hash(a), hash_a);
    EXPECT_EQ(styles::hash(b), hash_b);
    EXPECT_EQ(StyleChain(b).get_cloned<int64_t>(kProbeElem, kLevel, -1), 1);

    styles::mark_from_set_rule(b);
    EXPECT_TRUE(styles::entries(b)[0]->property()->from_set_rule);
    EXPECT_FALSE(styles::entries(a)[0]->property()->from_set_rule);
    EXPECT_EQ(styles::hash(a), hash_a);
    EXPECT_NE(styles::hash(b), hash_b);

    Styles held = props({{kLevel, 1}});
    Styles twice = held;
    styles::share_properties(held);
    EXPECT_NE(styles::entries(held)[0]->property(), ea[0]->property());
    EXPECT_EQ(styles::entries(held).data(), styles::entries(twice).data());
  }
  EXPECT_TRUE(shared);
}

// Equal lists share one storage, and a list that differs keeps its own;
// marking one copies it and leaves the others, and each keeps its hash.
// Chains over a shared storage are told apart by their tails.
TEST(StyleLists, EqualListsShareStorage) {
  Styles a = props({{kLevel, 4}, {kTotal, 5}});
  Styles b = props({{kLevel, 4}, {kTotal, 5}});
  Styles c = props({{kLevel, 4}, {kTotal, 6}});
  u128 hash_a = styles::hash(a), hash_c = styles::hash(c);
  for (Styles* s : {&a, &b, &c}) styles::share(*s);
  EXPECT_EQ(styles::entries(a).data(), styles::entries(b).data());
  EXPECT_NE(styles::entries(a).data(), styles::entries(c).data());
  // The properties seen last are kept one per slot (128 of them, by hash):
  // where a's second property lands in its first one's slot, it takes the
  // slot, and c's equal first property finds nothing to share. Hashes
  // differ from run to run, so that happens in about one run in 128.
  auto slot = [](const auto& entry) { return size_t(lanyx_utils::low64(entry.hash())) % 128; };
  if (slot(styles::entries(a)[0]) != slot(styles::entries(a)[1])) {
    EXPECT_EQ(styles::entries(a)[0]->property(), styles::entries(c)[0]->property());
  }
  EXPECT_EQ(styles::list(c).capacity(), 2u);
  EXPECT_EQ(styles::hash(c), hash_c);
  StyleChain outer, other;
  EXPECT_FALSE(outer.chain(a) == other.chain(b));

  styles::mark_from_set_rule(b);
  EXPECT_NE(styles::entries(a).data(), styles::entries(b).data());
  EXPECT_FALSE(styles::entries(a)[0]->property()->from_set_rule);
  EXPECT_EQ(styles::hash(a), hash_a);
  EXPECT_NE(styles::hash(b), hash_a);
}

TEST(Targets, CastStoreAndRead) {
  EXPECT_EQ(*Cast<Target>::from_value(S("bundle")), Target::Bundle);
  EXPECT_EQ(Cast<Target>::from_value(S("Paged")).error().message(),
            "expected \"paged\", \"html\", or \"bundle\"");
  EXPECT_EQ(target_of(StyleChain()), Target::Paged);
  Styles outer, inner;
  styles::set(outer, TargetElem::elem(), 0, Target::Html);
  styles::set(outer, TargetElem::elem(), 0, Target::Bundle);
  styles::set(inner, TargetElem::elem(), 0, Target::Paged);
  StyleChain o(outer);
  EXPECT_EQ(target_of(o), Target::Bundle);
  EXPECT_EQ(target_of(o.chain(inner)), Target::Paged);

  Engine engine;
  Args none = make_args({});
  EXPECT_TRUE(element_set(TargetElem::elem(), engine, none)->empty());
  Args html = make_args({}, {{Str("target"), S("html")}});
  EXPECT_EQ(styles::debug(*element_set(TargetElem::elem(), engine, html)), "Styles [Set(target.target: Html)]");
  EXPECT_EQ(TargetElem::VTABLE.fields[0].default_value().repr().view(), "\"paged\"");
}

}  // namespace
}  // namespace lanyx_library::foundations
