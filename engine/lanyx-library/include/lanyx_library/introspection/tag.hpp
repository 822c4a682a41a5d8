// Tags: the markers that carry located elements through layout.
//
// Realization wraps every element that introspection can find in a start tag
// (the element's content, already carrying its location) and an end tag (the
// location and the key it was handed out under). Each tag travels as a
// `TagElem` content into layout, where layouters turn it into a tag item of a
// frame; the element index and the PDF exporter read the tags back.
//
// Tags are immutable values; a start tag shares its content by reference
// count, so tags are copied and shared between threads freely.
#pragma once

#include <cstdint>
#include <string>

#include "lanyx_library/foundations/element_decl.hpp"
#include "lanyx_library/introspection/location.hpp"

namespace lanyx_library::introspection {

struct TagFlags {
  // The element goes into the introspector's element index.
  bool indexed = false;
  // The element takes part in the PDF's structure tags.
  bool pdf_tagged = false;
  friend bool operator==(const TagFlags&, const TagFlags&) = default;
};

// The start of a located element or its end. The content of a start tag
// always carries the same location as the matching end tag.
struct Tag {
  enum class Kind : uint8_t { Start, End };
  Kind kind = Kind::Start;
  foundations::Content elem;  // start tags
  Location location;          // end tags
  u128 key = 0;               // end tags
  TagFlags flags;

  static Tag start(foundations::Content elem, TagFlags flags) { return {Kind::Start, std::move(elem), {}, 0, flags}; }
  static Tag end(Location loc, u128 key, TagFlags flags) { return {Kind::End, {}, loc, key, flags}; }

  // The location of the element either form names.
  Location loc() const;

  // The kind word; a start tag's content hash or an end tag's location and
  // key; then the two flag bytes.
  void hash_into(lanyx_utils::hash::DynSink& h) const;
  std::string debug() const;
  friend bool operator==(const Tag& a, const Tag& b);
};

std::string debug_text(const Tag& tag);

// The internal element that carries one tag through realization into layout.
// Scripts cannot name, construct or field-access it.
#define LANYX_TAG_ELEM_FIELDS(F, E)
struct TagElem {
  LANYX_ELEMENT_PAYLOAD(TagElem, LANYX_TAG_ELEM_FIELDS)
  Tag tag;

  // The tag as content, already marked prepared so realization leaves it be.
  static foundations::Content packed(Tag tag);
};

}  // namespace lanyx_library::introspection
