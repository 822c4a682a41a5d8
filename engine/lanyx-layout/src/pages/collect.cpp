// The plan of a document: page runs between page breaks.
#include "collect.hpp"

#include <algorithm>
#include <unordered_set>

#include "lanyx_library/introspection/element_introspector.hpp"
#include "lanyx_library/introspection/tag.hpp"
#include "lanyx_utils/hash.hpp"

namespace lanyx_layout::pages::collect {

using lanyx_library::introspection::Location;
using lanyx_library::introspection::LocationHash;
using lanyx_library::introspection::Tag;
using lanyx_library::introspection::TagElem;

std::optional<Pagebreak> as_pagebreak(const Pair& pair) {
  if (!pair.content->is<lay::PagebreakElem>()) return std::nullopt;
  const auto& elem = pair.content->payload<lay::PagebreakElem>();
  Pagebreak b;
  b.weak = elem.get_weak(pair.styles);
  b.to = elem.get_to(pair.styles);
  // Only realization sets the boundary flag, and only on the element.
  b.boundary = elem.boundary.local().value_or(false);
  return b;
}

namespace {

const Tag* tag_of(const Pair& p) {
  return p.content->is<TagElem>() ? &p.content->payload<TagElem>().tag : nullptr;
}

// A run's locations stay stable across layout attempts: the key is the span
// of what starts it, equal spans told apart by the split locator's count.
Locator locator_for(SplitLocator& locator, lanyx_syntax::Span span) {
  return locator.next_inner(lanyx_utils::hash::hash128(span.raw()));
}

}  // namespace

std::vector<Item> collect(std::vector<Pair>& pairs, SplitLocator& locator,
                          const StyleChain& initial_styles) {
  std::vector<Item> items;
  bool staged = true;
  StyleChain initial = initial_styles;
  size_t n = pairs.size();
  size_t i = 0;
  while (i < n) {
    if (auto pb = as_pagebreak(pairs[i])) {
      lanyx_syntax::Span span = pairs[i].content->span();
      if (!pb->weak && staged) items.emplace_back(Run{{}, initial, locator_for(locator, span)});
      if (pb->to)
        items.emplace_back(ParityRequest{*pb->to, pairs[i].styles, locator_for(locator, span)});
      if (!pb->boundary) initial = pairs[i].styles;
      staged = staged || !pb->weak;
      ++i;
      continue;
    }

    // The run ends at the next page break. Tags right before the break
    // decide with it: end tags (and the start tags of elements that also
    // end there) stay; start tags of elements the break interrupts move
    // behind it, so those elements begin on the next page.
    size_t k = i;
    while (k < n && !as_pagebreak(pairs[k])) ++k;
    size_t start = k;
    while (start > i && tag_of(pairs[start - 1])) --start;
    size_t breaks = 0;
    while (k + breaks < n && as_pagebreak(pairs[k + breaks])) ++breaks;
    std::unordered_set<Location, LocationHash> ends;
    for (size_t j = start; j < k; ++j) {
      const Tag* t = tag_of(pairs[j]);
      if (t && t->kind == Tag::Kind::End) ends.insert(t->location());
    }
    auto rank = [&](const Pair& p) {
      const Tag* t = tag_of(p);
      if (!t) return 0;
      return ends.contains(t->loc()) ? -1 : 1;
    };
    lanyx_syntax::Span first_span = pairs[i].content->span();
    std::stable_sort(pairs.begin() + ptrdiff_t(start), pairs.begin() + ptrdiff_t(k + breaks),
                     [&](const Pair& a, const Pair& b) { return rank(a) < rank(b); });
    size_t a = 0;
    while (start + a < n && tag_of(pairs[start + a]) && rank(pairs[start + a]) == -1) ++a;
    size_t end = start + a;
    // Start tags at the very end with no break after them and no end tag
    // among them: nothing follows to move them behind, and leaving the run
    // empty would look at the same pairs again without end.
    if (end == i && breaks == 0) end = k;
    if (end == i) continue;

    std::span<const Pair> run(pairs.data() + i, end - i);
    bool content = std::any_of(run.begin(), run.end(), [](const Pair& p) { return !tag_of(p); });
    bool as_run = content;
    if (!content && staged) {
      // A staged page that only tags would fill is still a page when nothing
      // but boundary breaks follows it.
      as_run = std::all_of(pairs.begin() + ptrdiff_t(end), pairs.end(), [](const Pair& p) {
        auto pb = as_pagebreak(p);
        return pb && pb->boundary;
      });
    }
    if (as_run) {
      items.emplace_back(Run{run, initial, locator_for(locator, first_span)});
      staged = false;
    } else {
      items.emplace_back(Tags{run});
    }
    i = end;
  }
  if (staged) items.emplace_back(Run{{}, initial, locator.next_inner(unit_key())});
  return items;
}

}  // namespace lanyx_layout::pages::collect
