// Locations and the markers that carry located elements through layout, as
// far as frames hold and hash them.
//
// stand-in: the least that frames need of locations, tags and paged
// positions; the introspection subsystem replaces this header with the real
// locator, tag element and introspector types.
#pragma once

#include <cstdint>

#include "lanyx_library/foundations/value.hpp"
#include "lanyx_library/introspection/location_id.hpp"
#include "lanyx_library/layout/geom.hpp"

namespace lanyx_library::introspection {

using u128 = unsigned __int128;

// A page number from 1 and a point on that page.
struct PagedPosition {
  uint64_t page = 1;
  layout::Point point;
  friend bool operator==(const PagedPosition&, const PagedPosition&) = default;
};

struct TagFlags {
  bool indexed = false;
  bool pdf_tagged = false;
  friend bool operator==(const TagFlags&, const TagFlags&) = default;
};

// The start of a located element (its content, carrying the location) or
// its end (the location and the key it was handed out under).
struct Tag {
  enum class Kind : uint8_t { Start, End };
  Kind kind = Kind::Start;
  foundations::Content elem;  // start tags
  Location location;          // end tags
  u128 key = 0;               // end tags
  TagFlags flags;

  static Tag start(foundations::Content elem, TagFlags flags) { return {Kind::Start, std::move(elem), {}, 0, flags}; }
  static Tag end(Location loc, u128 key, TagFlags flags) { return {Kind::End, {}, loc, key, flags}; }

  // The kind word; a start tag's content hash or an end tag's location and
  // key; then the two flag bytes.
  void hash_into(lanyx_utils::hash::DynSink& h) const;
};

}  // namespace lanyx_library::introspection
