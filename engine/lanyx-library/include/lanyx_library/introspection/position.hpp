// Where an element lies in a laid-out document, as the introspector answers.
#pragma once

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "lanyx_library/layout/geom.hpp"

namespace lanyx_library::introspection {

// A physical page number from 1 and a point on that page (from its top-left
// corner, y downwards).
struct PagedPosition {
  uint64_t page = 1;
  layout::Point point;
  friend bool operator==(const PagedPosition&, const PagedPosition&) = default;
  template <class H>
  void hash_into(H& h) const {
    h.write_u64(page);
    point.hash_into(h);
  }
};

// The position form of HTML output: only carried, hashed and dropped here, as
// no introspector of this system produces it.
struct HtmlPosition {
  struct Inner {
    uint64_t kind = 0;  // 0: two fields, 1: one
    uint64_t a = 0;
    uint64_t b = 0;
    friend bool operator==(const Inner&, const Inner&) = default;
  };
  std::vector<uint64_t> indices;
  std::optional<Inner> inner;
  friend bool operator==(const HtmlPosition&, const HtmlPosition&) = default;
};

// The answer of the introspector's `position`: paged (0) or HTML (1).
struct DocumentPosition {
  std::variant<PagedPosition, HtmlPosition> v;
  friend bool operator==(const DocumentPosition&, const DocumentPosition&) = default;
  template <class H>
  void hash_into(H& h) const {
    h.write_discriminant(v.index());
    if (const auto* p = std::get_if<PagedPosition>(&v)) {
      p->hash_into(h);
      return;
    }
    const HtmlPosition& html = std::get<HtmlPosition>(v);
    h.write_usize(html.indices.size());
    for (uint64_t i : html.indices) h.write_u64(i);
    h.write_discriminant(html.inner ? 1 : 0);
    if (html.inner) {
      h.write_u64(html.inner->kind);
      h.write_u64(html.inner->a);
      if (html.inner->kind == 0) h.write_u64(html.inner->b);
    }
  }
};

}  // namespace lanyx_library::introspection
