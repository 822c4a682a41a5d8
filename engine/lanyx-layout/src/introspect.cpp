// The paged introspector: the frame walk that indexes the pages' tags, and
// the operations answered from the element index.
#include "lanyx_layout/introspect.hpp"

#include <tbb/parallel_for.h>

#include <algorithm>
#include <cstdint>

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
// walk through the document builds. An event is a tag (a start or an end, as
// the tag says), the close of a group naming its logical parent, or, with
// neither, the open of such a group; the start tags' positions are a list of
// their own, in the same order. An event is one word, the pointer to the tag
// or to the parent's location (its lowest bit set), and a page's lists are
// cut to size once walked. The lists of a slice of pages are alive at once,
// beside the builder's: indexing is a long document's peak, and the lists of
// all its pages took a fiftieth of it.
class Event {
 public:
  static Event open() { return Event(0); }
  static Event of(const Tag* tag) { return Event(reinterpret_cast<uintptr_t>(tag)); }
  static Event close(const Location* parent) { return Event(reinterpret_cast<uintptr_t>(parent) | kParent); }

  const Tag* tag() const { return bits_ & kParent ? nullptr : reinterpret_cast<const Tag*>(bits_); }
  const Location* parent() const {
    return bits_ & kParent ? reinterpret_cast<const Location*>(bits_ & ~kParent) : nullptr;
  }

 private:
  static constexpr uintptr_t kParent = 1;
  static_assert(alignof(Tag) > kParent && alignof(Location) > kParent);
  explicit Event(uintptr_t bits) : bits_(bits) {}
  uintptr_t bits_;
};

struct PageWalk {
  std::vector<Event> events;
  std::vector<Point> starts;
  std::vector<Location> links;
  size_t ends = 0;
  // The start tags, for a walk that only counts.
  size_t start_count = 0;

  void shrink() {
    events.shrink_to_fit();
    starts.shrink_to_fit();
    links.shrink_to_fit();
  }
};

struct Walker {
  PageWalk& out;
  // Counts the tags and keeps no lists.
  bool counting = false;

  void walk(const Frame& frame, const Transform& ts) {
    for (const auto& [pos, item] : frame.items()) {
      if (const auto* group = std::get_if<layout::GroupItem>(&item.v)) {
        Transform inner =
            ts.pre_concat(Transform::translate(pos.x, pos.y)).pre_concat(group->transform());
        if (group->parent() && !counting) {
          out.events.push_back(Event::open());
          walk(group->frame, inner);
          out.events.push_back(Event::close(&group->parent()->location));
        } else {
          walk(group->frame, inner);
        }
      } else if (const auto* tag = std::get_if<Tag>(&item.v)) {
        if (!tag->flags.indexed) continue;
        if (counting) {
          ++(tag->kind == Tag::Kind::Start ? out.start_count : out.ends);
          continue;
        }
        out.events.push_back(Event::of(tag));
        if (tag->kind == Tag::Kind::Start) {
          out.starts.push_back(layout::transform(pos, ts));
        } else {
          ++out.ends;
        }
      } else if (counting) {
        continue;
      } else if (const auto* link = std::get_if<layout::LinkItem>(&item.v)) {
        if (const auto* loc = std::get_if<Location>(&link->dest->target)) out.links.push_back(*loc);
      }
    }
  }
};

}  // namespace

PagedIntrospector::PagedIntrospector(const std::vector<document::Page>& pages) { index(pages, nullptr); }

PagedIntrospector::PagedIntrospector(std::vector<document::Page>& pages, FreeingPages) { index(pages, &pages); }

void PagedIntrospector::index(const std::vector<document::Page>& pages, std::vector<document::Page>* freeing) {
  auto timing = lanyx_timing::scope("introspect pages");
  // Counted first, so that the builder's lists are made at their size; then
  // walked and replayed a slice of pages at a time.
  std::vector<std::pair<size_t, size_t>> counts(pages.size());
  tbb::parallel_for(size_t(0), pages.size(), [&](size_t i) {
    PageWalk count;
    Walker{count, true}.walk(pages[i].frame, Transform::identity());
    counts[i] = {count.start_count, count.ends};
  });
  Builder builder;
  size_t starts = 0;
  size_t ends = 0;
  for (const auto& [s, e] : counts) {
    starts += s;
    ends += e;
  }
  builder.reserve(starts, ends);
  constexpr size_t kSlice = 256;
  std::vector<PageWalk> walks;
  for (size_t first = 0; first < pages.size(); first += kSlice) {
    const size_t last = std::min(pages.size(), first + kSlice);
    walks.assign(last - first, PageWalk());
    tbb::parallel_for(first, last, [&](size_t i) {
      Walker{walks[i - first]}.walk(pages[i].frame, Transform::identity());
      walks[i - first].shrink();
    });
    for (size_t i = first; i < last; ++i) {
      PageWalk& walk = walks[i - first];
      uint64_t page = uint64_t(i + 1);
      size_t start = 0;
      for (const Event& e : walk.events) {
        const Tag* tag = e.tag();
        if (tag && tag->kind == Tag::Kind::Start) {
          builder.start(tag->elem, PagedPosition{page, walk.starts[start++]});
        } else if (tag) {
          builder.end(tag->location(), tag->key());
        } else if (const Location* parent = e.parent()) {
          builder.close_parent(*parent);
        } else {
          builder.open_parent();
        }
      }
      link_targets_.insert(walk.links.begin(), walk.links.end());
      // Replayed: a page's walk is not needed while the next ones are.
      walk = PageWalk();
      if (freeing) {
        // The walk pointed into the frame; the index holds what it needs.
        // What a page frees the index built from the next ones takes up.
        document::Page& indexed = (*freeing)[i];
        numberings_.push_back(std::move(indexed.numbering));
        supplements_.push_back(std::move(indexed.supplement));
        indexed = document::Page();
      } else {
        numberings_.push_back(pages[i].numbering);
        supplements_.push_back(pages[i].supplement);
      }
    }
  }
  elements_ = std::move(builder).finish();
  page_count_ = page_count_of(pages.size());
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
  return elements_.closest_under_key(key, anchor);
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

namespace {

// What a paged document's introspector answers from its page count alone.
class PageCountOnly final : public in::PartialIntrospector {
 public:
  explicit PageCountOnly(size_t pages)
      : PartialIntrospector("a page count"), pages_(PagedIntrospector::page_count_of(pages)) {}
  std::optional<uint64_t> pages(Location) const override { return pages_; }

 private:
  uint64_t pages_;
};

}  // namespace

bool relied_on_another_page_count(const lanyx_library::TrackedIntrospector& introspector, size_t pages) {
  const auto* answers = introspector.constraint();
  if (!answers) return false;
  auto counts_pages = [](const in::IntrospectorCall& call) { return call.op == in::IntrospectorCall::Op::Pages; };
  return answers->some_differ(counts_pages, PageCountOnly(pages));
}

}  // namespace lanyx_layout::introspect
