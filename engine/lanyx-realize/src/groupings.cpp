// Groupings: runs of sibling elements gathered into paragraphs, lists,
// enumerations, term lists and citation groups; cutting a finished group's
// range (which edge tags come along); and collapsing spaces.
#include <algorithm>

#include "lanyx_html/elem.hpp"
#include "lanyx_html/tag.hpp"
#include "lanyx_library/foundations/leaf_elems.hpp"
#include "lanyx_library/foundations/sequence.hpp"
#include "lanyx_library/introspection/tag.hpp"
#include "lanyx_library/layout/align_elem.hpp"
#include "lanyx_library/layout/container.hpp"
#include "lanyx_library/layout/spacing.hpp"
#include "lanyx_library/model/cite.hpp"
#include "lanyx_library/model/list.hpp"
#include "lanyx_library/model/par.hpp"
#include "lanyx_library/text/smartquote.hpp"
#include "lanyx_utils/panic.hpp"
#include "state.hpp"

namespace lanyx_library::realize {

using namespace foundations;
using introspection::Location;
using introspection::TagElem;
using layout::AlignElem;
using layout::BoxElem;
using layout::HElem;
using layout::InlineElem;
using model::EnumElem;
using model::EnumItem;
using model::ListElem;
using model::ListItem;
using model::ParbreakElem;
using model::ParElem;
using model::TermItem;
using model::TermsElem;
using model::cite::CiteElem;
using model::cite::CiteGroup;

bool is_tag(const Content& c) { return c.is<TagElem>(); }

diag::Diagnostics grouping_depth_exceeded(lanyx_syntax::Span span) {
  return {diag::SourceDiagnostic::error(span, "maximum grouping depth exceeded")};
}

namespace {

// Compares element kinds, not contents, and the fold stops at the first kind that is equal.
template <class... E>
bool one_of(Element e) {
  return ((e == Element(E::VTABLE)) || ...);
}

// A Trigger can open a group. Joins lets an element stay in an open group without opening one.
// Splits keeps it in the group's range for now, but finish_innermost_grouping later cuts the range
// there. NoMatch ends the group. Tags are NoMatch in all these classifiers, which finish_grouping
// relies on when it trims the end of a range.
GroupMatch classify_par(const Content& c) {
  Element e = c.elem();
  if (one_of<BoxElem, InlineElem, SmartQuoteElem, LinebreakElem, TextElem, HElem>(e)) return GroupMatch::Trigger;
  if (c.is<SpaceElem>()) return GroupMatch::Joins;
  // HTML elements of phrasing tags stand in paragraphs; any other splits the
  // paragraph around it.
  if (c.is<lanyx_html::HtmlElem>()) {
    return lanyx_html::tag::should_group_into_pars(c.payload<lanyx_html::HtmlElem>().tag) ? GroupMatch::Trigger
                                                                                          : GroupMatch::Splits;
  }
  return GroupMatch::NoMatch;
}
template <class Item>
GroupMatch classify_item(const Content& c) {
  if (c.is<Item>()) return GroupMatch::Trigger;
  // A paragraph break joins, so a blank line between two items doesn't end the list.
  // finish_list_like reads it as the sign of a loose list.
  if (c.is<SpaceElem>() || c.is<ParbreakElem>()) return GroupMatch::Joins;
  return GroupMatch::NoMatch;
}
GroupMatch classify_cites(const Content& c) {
  if (c.is<CiteElem>()) return GroupMatch::Trigger;
  if (c.is<SpaceElem>()) return GroupMatch::Joins;
  return GroupMatch::NoMatch;
}
GroupMatch classify_textual(const Content& c) {
  if (c.is<SmartQuoteElem>() || c.is<TextElem>() || c.is<LinebreakElem>()) return GroupMatch::Trigger;
  if (c.is<SpaceElem>()) return GroupMatch::Joins;
  return GroupMatch::NoMatch;
}

// finish_grouping_while_interrupted puts an element kind to these predicates. A true answer means
// that the open group can't go on past that kind.
bool interrupt_par(Element e) { return one_of<AlignElem, ParElem>(e); }
template <class List>
bool interrupt_list(Element e) {
  return one_of<AlignElem, List>(e);
}
bool interrupt_cites(Element e) { return one_of<ParElem, CiteGroup, AlignElem>(e); }
bool interrupt_all(Element) { return true; }

lanyx_syntax::Span first_span(std::span<const Pair> members) {
  for (const Pair& p : members) {
    if (!p.content->span().is_detached()) return p.content->span();
  }
  return lanyx_syntax::Span::detached();
}

// Visiting can grow s.pairs and move its storage, so the span must not point into it; the callers
// pass vectors of their own. The first failure ends the walk and leaves the remaining members
// unvisited.
Done visit_all(State& s, std::span<const Pair> members) {
  for (const Pair& p : members) {
    auto done = visit(s, *p.content, p.styles);
    if (!done) return done;
  }
  return std::monostate{};
}

// ---- Finishers.

Done finish_par(State& s, size_t start) {
  // Has to come before the span is taken, because it cuts s.pairs back and refills it.
  collapse_spaces(s.pairs, start);
  std::span<const Pair> members(s.pairs.begin() + ptrdiff_t(start), s.pairs.end());
  lanyx_syntax::Span span = first_span(members);
  std::vector<StyleChain> chains;
  // Tags are left out so that their chains have no say in which styles the paragraph as a whole
  // gets.
  for (const Pair& p : members) {
    if (!is_tag(*p.content)) chains.push_back(p.styles);
  }
  // With no chain to go by, the first member's styles stand in, or an empty chain if there are no
  // members at all.
  StyleChain trunk = foundations::trunk(chains).value_or(members.empty() ? StyleChain() : members.front().styles);
  size_t depth = trunk.links();

  std::vector<Content> children;
  // Neighbours with equal chains are handled as one run. Styles that the trunk already carries are
  // left to the paragraph, and the rest are wrapped once around the run: for chains T, T+bold,
  // T+bold the body gets one plain child and one bold sequence of two.
  for (size_t i = 0; i < members.size();) {
    size_t j = i + 1;
    while (j < members.size() && members[j].styles == members[i].styles) ++j;
    Styles local = members[i].styles.suffix(depth);
    if (local.empty()) {
      for (size_t k = i; k < j; ++k) children.push_back(*members[k].content);
    } else {
      std::vector<Content> run;
      for (size_t k = i; k < j; ++k) run.push_back(*members[k].content);
      children.push_back(content::styled_with_map(content::sequence(std::move(run)), std::move(local)));
    }
    i = j;
  }
  ParElem par;
  par.body = content::sequence(std::move(children));
  // The members leave the list before the paragraph is visited, so that it takes their place. From
  // here on the span is stale, so body, span and trunk are worked out above. The paragraph goes
  // through s.store because pairs hold pointers to content.
  s.pairs.resize(start);
  return visit(s, s.store(std::move(par).pack().spanned(span)), trunk);
}

// The common trunk of two chains: both walked to equal depth, then outwards
// together until they meet.
StyleChain common_trunk(StyleChain a, StyleChain b) {
  // With 4 and 2 links, the first chain is popped twice before the two are compared. Chains that
  // share nothing end at zero links.
  size_t la = a.links(), lb = b.links();
  while (la > lb) a = a.pop(), --la;
  while (lb > la) b = b.pop(), --lb;
  while (!(a == b) && la > 0) a = a.pop(), b = b.pop(), --la;
  return a;
}

template <class Item, class List>
Done finish_list_like(State& s, size_t start) {
  std::span<const Pair> members(s.pairs.begin() + ptrdiff_t(start), s.pairs.end());
  lanyx_syntax::Span span = first_span(members);
  // One paragraph break makes the whole list loose. A break after the last item has no effect,
  // because finish_grouping has already cut it off the range.
  bool tight = std::none_of(members.begin(), members.end(), [](const Pair& p) { return p.content->is<ParbreakElem>(); });
  std::optional<StyleChain> trunk;
  // Spaces and paragraph breaks have no say in the trunk, and they don't become children either.
  for (const Pair& p : members) {
    if (p.content->is<Item>()) trunk = trunk ? common_trunk(*trunk, p.styles) : p.styles;
  }
  // A group opens on a Trigger, which here is an item, so a range without one means that the
  // bookkeeping is broken.
  if (!trunk) lanyx_utils::panic("a list group without items");
  size_t depth = trunk->links();
  List list;
  for (const Pair& p : members) {
    // An item keeps the styles that go beyond the shared trunk; the trunk itself is applied to the
    // list as a whole.
    if (p.content->is<Item>()) list.children.push_back(model::list_item_styled(*p.content, p.styles.suffix(depth)));
  }
  list.tight.set(tight);
  s.pairs.resize(start);
  return visit(s, s.store(std::move(list).pack().spanned(span)), *trunk);
}

Done finish_cites(State& s, size_t start) {
  std::span<const Pair> members(s.pairs.begin() + ptrdiff_t(start), s.pairs.end());
  lanyx_syntax::Span span = first_span(members);
  CiteGroup group;
  for (const Pair& p : members) group.children.push_back(*p.content);
  // Unlike lists, the group takes its first member's chain whole. That member exists, since the
  // range starts with the citation that opened the group.
  StyleChain chain = members.front().styles;
  s.pairs.resize(start);
  return visit(s, s.store(std::move(group).pack().spanned(span)), chain);
}

// ---- Cutting a group's range.

Location tag_location(const Content& c) { return c.payload<TagElem>().tag.loc(); }

// A set of tag locations, searched linearly when small and by bisection
// when larger.
class LocationSet {
 public:
  void add(Location l) { items_.push_back(l); }
  // Call once, after the last add and before the first lookup: a location added later would break
  // the order that bisection needs. With 15 entries the search stays linear, with 16 it sorts.
  // Order and bisection both go by the hash alone.
  void seal() {
    if (items_.size() > 15) {
      std::sort(items_.begin(), items_.end(), [](Location a, Location b) { return a.hash < b.hash; });
      sorted_ = true;
    }
  }
  bool contains(Location l) const {
    if (!sorted_) return std::find(items_.begin(), items_.end(), l) != items_.end();
    return std::binary_search(items_.begin(), items_.end(), l,
                              [](Location a, Location b) { return a.hash < b.hash; });
  }

 private:
  std::vector<Location> items_;
  bool sorted_ = false;
};

}  // namespace

// The last two values are the priority and whether tags may stay in the group. A group opens
// inside another only if its priority is higher, so citations (2) can stand in an open paragraph
// (1), and a list and a citation group can't hold each other. finish_grouping recognizes PAR by
// its address, so a copy of this rule wouldn't behave the same.
constinit const GroupRule PAR{&classify_par, &interrupt_par, &finish_par, 1, true};
constinit const GroupRule LIST{&classify_item<ListItem>, &interrupt_list<ListElem>,
                               &finish_list_like<ListItem, ListElem>, 2, false};
constinit const GroupRule ENUM{&classify_item<EnumItem>, &interrupt_list<EnumElem>,
                               &finish_list_like<EnumItem, EnumElem>, 2, false};
constinit const GroupRule TERMS{&classify_item<TermItem>, &interrupt_list<TermsElem>,
                                &finish_list_like<TermItem, TermsElem>, 2, false};
constinit const GroupRule CITES{&classify_cites, &interrupt_cites, &finish_cites, 2, false};
constinit const GroupRule TEXTUAL{&classify_textual, &interrupt_all, &finish_textual, 3, true};

// Returns true if a group took the element, and false if no group wants it and the caller has to
// place it. Groups that the element doesn't fit are finished first, from the innermost outwards.
SourceResult<bool> visit_grouping_rules(State& s, const Content& c, StyleChain styles) {
  const GroupRule* matching = nullptr;
  // The first rule that triggers wins. Text triggers both PAR and TEXTUAL, so the order of s.rules
  // decides between them.
  for (const GroupRule* rule : s.rules) {
    if (rule->classify(c) == GroupMatch::Trigger) {
      matching = rule;
      break;
    }
  }
  for (size_t finished = 0; !s.groupings.empty(); ++finished) {
    // Finishing a group visits its result, which can open groups again, so the loop needs a bound
    // to be sure to end.
    if (finished == kMaxGroupings) return grouping_depth_exceeded(c.span());
    Grouping& active = s.groupings.back();
    if (matching && matching->priority > active.rule->priority) break;
    GroupMatch m = active.rule->classify(c);
    // An interrupted group takes nothing more, even an element that matches: it is finished below,
    // and a matching element then opens a new group.
    if (m != GroupMatch::NoMatch && !active.interrupted) {
      if (m == GroupMatch::Splits) active.has_splits = true;
      s.pairs.push_back({&c, styles});
      return true;
    }
    // Finishing comes before the element is pushed, so the group's result stands ahead of it in
    // s.pairs. The reference to the active grouping is dead after this call.
    auto done = finish_innermost_grouping(s);
    if (!done) return diag::fail(std::move(done).error());
  }
  if (!matching) return false;
  // Priorities rise strictly from one open group to the next, and the rules here have three
  // values, 1 to 3, so a fourth group can't arise.
  if (s.groupings.size() == 3) lanyx_utils::panic("a fourth grouping was opened");
  // The start is read before the push, which makes the triggering element the group's first
  // member.
  s.groupings.push_back(Grouping{s.pairs.size(), matching});
  s.pairs.push_back({&c, styles});
  return true;
}

Done finish_innermost_grouping(State& s) {
  if (s.groupings.empty()) lanyx_utils::panic("no grouping to finish");
  // Copied and popped before any finishing, since the finisher visits its result and that must not
  // join the group it came from.
  Grouping g = s.groupings.back();
  s.groupings.pop_back();
  if (!g.has_splits) return finish_grouping(s, *g.rule, g.start);

  // The members are copied out because the range is rebuilt piece by piece in s.pairs. Text, a
  // block-level HTML element and more text give three runs: a paragraph, the element by itself,
  // and a second paragraph.
  std::vector<Pair> members(s.pairs.begin() + ptrdiff_t(g.start), s.pairs.end());
  s.pairs.resize(g.start);
  auto splits = [&](const Pair& p) { return g.rule->classify(*p.content) == GroupMatch::Splits; };
  for (size_t i = 0; i < members.size();) {
    size_t j = i;
    bool split_run = splits(members[i]);
    while (j < members.size() && splits(members[j]) == split_run) ++j;
    size_t k = i;
    // Members ahead of a run's first Trigger, such as a space after a splitting element, are
    // visited one by one and stay out of the new paragraph. A run without a Trigger is visited
    // that way from end to end, as is a run of splitting elements.
    if (!split_run) {
      while (k < j && g.rule->classify(*members[k].content) != GroupMatch::Trigger) ++k;
    } else {
      k = j;
    }
    auto done = visit_all(s, std::span<const Pair>(members.begin() + ptrdiff_t(i), members.begin() + ptrdiff_t(k)));
    if (!done) return done;
    if (k < j) {
      // Taken anew for each run, because the visits before it may have added pairs.
      size_t at = s.pairs.size();
      s.pairs.insert(s.pairs.end(), members.begin() + ptrdiff_t(k), members.begin() + ptrdiff_t(j));
      done = finish_grouping(s, *g.rule, at);
      if (!done) return done;
    }
    i = j;
  }
  return std::monostate{};
}

Done finish_grouping(State& s, const GroupRule& rule, size_t start) {
  auto& pairs = s.pairs;
  // The group ends after its last Trigger. For text, space, tag, the end falls behind the text,
  // and space and tag are left over for the steps below.
  size_t end = pairs.size();
  while (end > start && rule.classify(*pairs[end - 1].content) != GroupMatch::Trigger) --end;

  if (rule.tags) {
    // Spaces behind a paragraph are dropped and not visited again. This also brings the tags after
    // it together, and the scans below stop at the first pair that isn't a tag.
    if (&rule == &PAR) {
      auto cut = std::remove_if(pairs.begin() + ptrdiff_t(end), pairs.end(),
                                [](const Pair& p) { return p.content->is<SpaceElem>(); });
      pairs.erase(cut, pairs.end());
    }
    LocationSet before, inside, after;
    for (size_t i = start; i-- > 0 && is_tag(*pairs[i].content);) before.add(tag_location(*pairs[i].content));
    for (size_t i = start; i < end; ++i) {
      if (is_tag(*pairs[i].content)) inside.add(tag_location(*pairs[i].content));
    }
    for (size_t i = end; i < pairs.size() && is_tag(*pairs[i].content); ++i) after.add(tag_location(*pairs[i].content));
    before.seal();
    inside.seal();
    after.seal();
    // A tag whose partner lies inside the group or on its other side moves
    // in, so an element's start and end tags stay on the same side.
    size_t new_start = start;
    // For the pairs start A, start B, text, end B the group starts at 2. B's partner is in the set
    // after the group, so the start moves to 1 and the end to 4. A has no partner near and stays
    // outside. The range has no gaps, so a tag lying between a moved one and the group comes in
    // with it.
    for (size_t i = start; i-- > 0 && is_tag(*pairs[i].content);) {
      Location l = tag_location(*pairs[i].content);
      if (inside.contains(l) || after.contains(l)) new_start = i;
    }
    size_t new_end = end;
    for (size_t i = end; i < pairs.size() && is_tag(*pairs[i].content); ++i) {
      Location l = tag_location(*pairs[i].content);
      if (inside.contains(l) || before.contains(l)) new_end = i + 1;
    }
    start = new_start;
    end = new_end;
  }

  // Saved before the finisher cuts and extends s.pairs, and visited last, so what followed the
  // group still follows it.
  std::vector<Pair> tail(pairs.begin() + ptrdiff_t(end), pairs.end());
  pairs.resize(end);
  std::vector<Pair> side;
  // These groups take no tags, so the tags are lifted out and the rest closes up in place. Item,
  // tag, item becomes two adjacent items, and the tag is visited after the finished list.
  if (!rule.tags) {
    size_t kept = start;
    for (size_t i = start; i < pairs.size(); ++i) {
      if (is_tag(*pairs[i].content)) {
        side.push_back(pairs[i]);
      } else {
        pairs[kept++] = pairs[i];
      }
    }
    pairs.resize(kept);
  }
  auto done = rule.finisher(s, start);
  if (!done) return done;
  done = visit_all(s, side);
  if (!done) return done;
  return visit_all(s, tail);
}

// True while the one open group is a paragraph, no paragraph break was seen, and nothing stands
// before it but tags and HTML elements that don't belong in paragraphs.
bool inline_paragraph_pending(const State& s) {
  if (s.saw_parbreak || s.groupings.size() != 1 || s.groupings.front().rule != &PAR) return false;
  for (size_t i = 0; i < s.groupings.front().start; ++i) {
    const Content& c = *s.pairs[i].content;
    if (is_tag(c)) continue;
    if (c.is<lanyx_html::HtmlElem>() && !lanyx_html::tag::should_group_into_pars(c.payload<lanyx_html::HtmlElem>().tag))
      continue;
    return false;
  }
  return true;
}

// Goes on as long as any open group answers yes, and finishes from the innermost. An open list
// inside a paragraph doesn't answer to ParElem, but it is closed all the same, because the
// paragraph around it can't be finished first.
Done finish_grouping_while_interrupted(State& s, Element elem) {
  auto interrupted = [&] {
    return std::any_of(s.groupings.begin(), s.groupings.end(), [&](const Grouping& g) { return g.rule->interrupt(elem); });
  };
  for (size_t finished = 0; interrupted(); ++finished) {
    if (finished == kMaxGroupings) return grouping_depth_exceeded(lanyx_syntax::Span::detached());
    if (s.is(RealizeKind::Which::Container) && inline_paragraph_pending(s)) {
      // The paragraph stays open but is closed to new members; visit_grouping_rules finishes it
      // when the next element arrives. The break is needed because the group would go on answering
      // yes.
      s.groupings.back().interrupted = true;
      break;
    }
    auto done = finish_innermost_grouping(s);
    if (!done) return done;
  }
  return std::monostate{};
}

// ---- Spaces.

void collapse_spaces(std::vector<Pair>& pairs, size_t start) {
  // The state describes the last thing that mattered for spaces. It starts as Destructive, so
  // leading spaces are dropped.
  enum class Was { Destructive, Supportive, Space };
  Was state = Was::Destructive;
  std::vector<Pair> out;
  out.reserve(pairs.size() - start);
  constexpr size_t kNone = SIZE_MAX;
  size_t pending = kNone;  // a space that goes if destructive content follows
  for (size_t i = start; i < pairs.size(); ++i) {
    const Pair& p = pairs[i];
    const Content& c = *p.content;
    if (c.is<SpaceElem>()) {
      // A space is kept for now only after visible content, so the second of two spaces goes, even
      // with a tag between them.
      if (state == Was::Supportive) {
        pending = out.size();
        out.push_back(p);
        state = Was::Space;
      }
      continue;
    }
    bool destructive = c.is<LinebreakElem>() || (c.is<lanyx_html::HtmlElem>() &&
                                                 lanyx_html::tag::breaks_spaces(c.payload<lanyx_html::HtmlElem>().tag));
    bool invisible = is_tag(c);
    // Fractional or weak spacing swallows the spaces around it. Other spacing acts like a tag: it
    // is kept and leaves the state as it was.
    if (c.is<HElem>()) {
      const auto& h = c.payload<HElem>();
      destructive = h.amount.is_fractional() || h.get_weak(p.styles);
      invisible = !destructive;
    }
    if (destructive) {
      // The pending index still holds, since pairs were only appended after it. Text, space, tag,
      // line break loses the space at index 1 and keeps the tag.
      if (pending != kNone) out.erase(out.begin() + ptrdiff_t(pending));
      pending = kNone;
      state = Was::Destructive;
    } else if (!invisible) {
      pending = kNone;
      state = Was::Supportive;
    }
    out.push_back(p);
  }
  // A space still pending here has nothing visible behind it, so a trailing space goes as well.
  // Pairs before the start are left untouched.
  if (pending != kNone) out.erase(out.begin() + ptrdiff_t(pending));
  pairs.resize(start);
  pairs.insert(pairs.end(), out.begin(), out.end());
}

}  // namespace lanyx_library::realize
