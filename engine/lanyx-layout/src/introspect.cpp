// The paged introspector: the frame walk that indexes the pages' tags, and
// the operations answered from the element index.
#include "lanyx_layout/introspect.hpp"

#include <algorithm>

#include "lanyx_timing/timing.hpp"

namespace lanyx_layout::introspect {

using in::ElementIntrospectorBuilder;
using in::kUnknownIndex;
using in::LocationHash;
using in::Tag;
namespace diag = lanyx_library::diag;
namespace layout = lanyx_library::layout;

using layout::Frame;
using layout::Point;
using layout::Transform;

namespace {

using Builder = ElementIntrospectorBuilder<PagedPosition>;

struct Walker {
  Builder& builder;
  std::unordered_set<Location, LocationHash>& links;
  uint64_t page;

  void walk(const Frame& frame, const Transform& ts) {
    for (const auto& [pos, item] : frame.items()) {
      if (const auto* group = std::get_if<layout::GroupItem>(&item.v)) {
        Transform inner =
            ts.pre_concat(Transform::translate(pos.x, pos.y)).pre_concat(group->transform);
        if (group->parent) {
          builder.open_parent();
          walk(group->frame, inner);
          builder.close_parent(group->parent->location);
        } else {
          walk(group->frame, inner);
        }
      } else if (const auto* tag = std::get_if<Tag>(&item.v)) {
        if (!tag->flags.indexed) continue;
        if (tag->kind == Tag::Kind::Start) {
          builder.start(tag->elem, PagedPosition{page, layout::transform(pos, ts)});
        } else {
          builder.end(tag->location, tag->key);
        }
      } else if (const auto* link = std::get_if<layout::LinkItem>(&item.v)) {
        if (const auto* loc = std::get_if<Location>(&link->dest.target)) links.insert(*loc);
      }
    }
  }
};

}  // namespace

PagedIntrospector::PagedIntrospector(const std::vector<document::Page>& pages) {
  auto timing = lanyx_timing::scope("introspect pages");
  Builder builder;
  for (size_t i = 0; i < pages.size(); ++i) {
    Walker{builder, link_targets_, uint64_t(i + 1)}.walk(pages[i].frame, Transform::identity());
    numberings_.push_back(pages[i].numbering);
    supplements_.push_back(pages[i].supplement);
  }
  elements_ = std::move(builder).finish();
  page_count_ = std::max<uint64_t>(1, pages.size());
}

ContentOrError PagedIntrospector::query_unique(const Selector& selector) const {
  if (selector.kind() == Selector::Kind::Location) {
    auto found = elements_.query_first(selector);
    if (!found) return diag::fail_message(in::kNoElementMessage);
    return std::move(*found);
  }
  if (selector.kind() == Selector::Kind::Label) return query_label(selector.the_label());
  ContentList list = elements_.query(selector);
  if (list.empty()) return diag::fail_message(in::kNoMatchMessage);
  if (list.size() > 1) return diag::fail_message(in::kManyMatchesMessage);
  return list[0];
}

ContentOrError PagedIntrospector::query_label(Label label) const {
  auto found = elements_.query_label(label);
  if (!found) return diag::fail_message(std::move(found).error());
  return **found;
}

ContentList PagedIntrospector::query_labelled() const {
  ContentList out;
  for (const auto& [c, pos] : elements_.elements()) {
    if (c.label()) out.push_back(c);
  }
  return out;
}

uint64_t PagedIntrospector::query_count_before(const Selector& selector, Location end) const {
  ContentList list = elements_.query(selector);
  uint64_t index = elements_.index_of(end);
  if (index == kUnknownIndex) return list.size();
  auto r = elements_.binary_search(list, index);
  return r.found ? r.pos + 1 : r.pos;
}

uint64_t PagedIntrospector::label_count(Label label) const {
  const auto* indices = elements_.labels().get(label.into_raw());
  return indices ? indices->size() : 0;
}

std::optional<Location> PagedIntrospector::locator(u128 key, Location anchor) const {
  const auto* locations = elements_.keys().get(key);
  if (!locations || locations->empty()) return std::nullopt;
  if (locations->size() == 1) return (*locations)[0];
  // The closest at or after the anchor in document order, taken as an
  // unsigned distance (an unknown location has the largest index).
  uint64_t base = elements_.index_of(anchor);
  size_t best = 0;
  uint64_t best_distance = UINT64_MAX;
  for (size_t i = 0; i < locations->size(); ++i) {
    uint64_t distance = elements_.index_of((*locations)[i]) - base;
    if (i == 0 || distance < best_distance) {
      best = i;
      best_distance = distance;
    }
  }
  return (*locations)[best];
}

const PagedPosition* PagedIntrospector::position_of(Location loc) const {
  uint64_t i = elements_.index_of(loc);
  if (i == kUnknownIndex) return nullptr;
  return &elements_.elements()[i].second;
}

std::optional<uint64_t> PagedIntrospector::page(Location loc) const {
  const PagedPosition* p = position_of(loc);
  if (!p) return std::nullopt;
  return p->page;
}

std::optional<DocumentPosition> PagedIntrospector::position(Location loc) const {
  const PagedPosition* p = position_of(loc);
  if (!p) return std::nullopt;
  return DocumentPosition{*p};
}

const lanyx_library::model::Numbering* PagedIntrospector::page_numbering(Location loc) const {
  const PagedPosition* p = position_of(loc);
  if (!p || p->page == 0 || p->page > numberings_.size()) return nullptr;
  const auto& n = numberings_[p->page - 1];
  return n ? &*n : nullptr;
}

const Content* PagedIntrospector::page_supplement(Location loc) const {
  const PagedPosition* p = position_of(loc);
  if (!p || p->page == 0 || p->page > supplements_.size()) return nullptr;
  return &supplements_[p->page - 1];
}

}  // namespace lanyx_layout::introspect
