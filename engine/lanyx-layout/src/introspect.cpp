// The paged introspector: the frame walk that indexes the pages' tags, and
// the operations answered from the element index.
#include "lanyx_layout/introspect.hpp"

#include <tbb/parallel_for.h>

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

// What the walk of one page hands the builder, in the order it does. The
// pages are walked on the pool, each into a list of its own, and the lists
// are replayed into the builder in page order: the index is the one a single
// walk through the document builds.
struct Event {
  enum class Kind : uint8_t { Start, End, Open, Close };
  Kind kind;
  const Tag* tag = nullptr;            // Start and End
  const Location* parent = nullptr;    // Close
  Point pos;                           // Start
};

struct PageWalk {
  std::vector<Event> events;
  std::vector<Location> links;
};

struct Walker {
  PageWalk& out;

  void walk(const Frame& frame, const Transform& ts) {
    for (const auto& [pos, item] : frame.items()) {
      if (const auto* group = std::get_if<layout::GroupItem>(&item.v)) {
        Transform inner =
            ts.pre_concat(Transform::translate(pos.x, pos.y)).pre_concat(group->transform);
        if (group->parent) {
          out.events.push_back(Event{Event::Kind::Open, nullptr, nullptr, {}});
          walk(group->frame, inner);
          out.events.push_back(Event{Event::Kind::Close, nullptr, &group->parent->location, {}});
        } else {
          walk(group->frame, inner);
        }
      } else if (const auto* tag = std::get_if<Tag>(&item.v)) {
        if (!tag->flags.indexed) continue;
        if (tag->kind == Tag::Kind::Start) {
          out.events.push_back(Event{Event::Kind::Start, tag, nullptr, layout::transform(pos, ts)});
        } else {
          out.events.push_back(Event{Event::Kind::End, tag, nullptr, {}});
        }
      } else if (const auto* link = std::get_if<layout::LinkItem>(&item.v)) {
        if (const auto* loc = std::get_if<Location>(&link->dest->target)) out.links.push_back(*loc);
      }
    }
  }
};

}  // namespace

PagedIntrospector::PagedIntrospector(const std::vector<document::Page>& pages) {
  auto timing = lanyx_timing::scope("introspect pages");
  std::vector<PageWalk> walks(pages.size());
  tbb::parallel_for(size_t(0), pages.size(), [&](size_t i) {
    Walker{walks[i]}.walk(pages[i].frame, Transform::identity());
  });
  Builder builder;
  size_t tags = 0;
  for (const PageWalk& w : walks) tags += w.events.size();
  builder.reserve(tags);
  for (size_t i = 0; i < pages.size(); ++i) {
    uint64_t page = uint64_t(i + 1);
    for (const Event& e : walks[i].events) {
      switch (e.kind) {
        case Event::Kind::Start: builder.start(e.tag->elem, PagedPosition{page, e.pos}); break;
        case Event::Kind::End:
          builder.end(e.tag->location(), e.tag->key());
          break;
        case Event::Kind::Open: builder.open_parent(); break;
        case Event::Kind::Close: builder.close_parent(*e.parent); break;
      }
    }
    link_targets_.insert(walks[i].links.begin(), walks[i].links.end());
    // Replayed: a page's walk is not needed while the next ones are.
    walks[i] = PageWalk();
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
