// Documents built by hand for the introspection tests: located elements
// wrapped in start and end tags, placed on pages as tag items.
#pragma once

#include <optional>
#include <vector>

#include "../foundations/probe_elem.hpp"
#include "lanyx_layout/introspect.hpp"
#include "lanyx_library/introspection/convergence.hpp"
#include "lanyx_library/introspection/tag.hpp"

namespace lanyx_library::introspection::testing {

using foundations::Content;
using foundations::Label;
using foundations::testing::MarkElem;
using layout::Abs;
using layout::Frame;
using layout::Point;

using PagedPage = lanyx_layout::document::Page;
using lanyx_layout::introspect::PagedIntrospector;

// A page holding only a frame.
inline PagedPage page_of(Frame frame) {
  PagedPage p;
  p.frame = std::move(frame);
  return p;
}

inline Location loc(uint64_t n) { return Location{u128(n)}; }

// A located mark element; with a label when given.
inline Content mark(uint64_t n, std::optional<Label> label = std::nullopt) {
  Content c = MarkElem{}.pack();
  c.set_location(loc(n));
  if (label) c.set_label(*label);
  return c;
}

constexpr TagFlags kIndexed{true, false};

// A page of tag items, one start and end per element, 10pt apart downwards.
struct PageBuilder {
  Frame frame = Frame::hard({Abs::pt(100), Abs::pt(100)});
  double y = 0;
  PageBuilder& add(const Content& c, u128 key = 0) {
    frame.push(Point{Abs::pt(5), Abs::pt(y)}, Tag::start(c, kIndexed));
    frame.push(Point{Abs::pt(5), Abs::pt(y)}, Tag::end(*c.location(), key, kIndexed));
    y += 10;
    return *this;
  }
  PagedPage page() const { return page_of(frame); }
};

inline std::vector<uint64_t> locs(const ContentList& list) {
  std::vector<uint64_t> out;
  for (const Content& c : list) out.push_back(uint64_t(c.location()->hash));
  return out;
}

// The six introspectors of a history: the empty one, then one per attempt.
struct Attempts {
  std::vector<PagedIntrospector> docs;
  std::vector<const Introspector*> all;
  explicit Attempts(std::vector<PagedIntrospector> d) : docs(std::move(d)) {
    all.push_back(&EmptyIntrospector::instance());
    for (const auto& doc : docs) all.push_back(&doc);
  }
};

// An engine observing a document, over a base engine's world and sink.
struct Observing {
  Engine base;
  Engine engine;
  explicit Observing(const Introspector& doc)
      : engine(base.world, *base.library, TrackedIntrospector(doc), base.traced, base.sink,
               Route()) {}
  const Sink& sink() const { return base.sink.untracked(); }
};

// A record as the sink keeps it.
template <class R>
Sink::Record record(R r) {
  return std::make_shared<convergence_detail::Record<R>>(std::move(r));
}

}  // namespace lanyx_library::introspection::testing
