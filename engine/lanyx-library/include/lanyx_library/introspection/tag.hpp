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

#include <array>
#include <cstdint>
#include <new>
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
//
// No tag has both a content and a location and key, so the two share their
// storage and a tag takes 40 bytes: tags are the most numerous frame items.
// The kind is fixed when a tag is made; it tells which of the two is there.
struct Tag {
  enum class Kind : uint8_t { Start, End };
  Kind kind = Kind::Start;
  TagFlags flags;
  union {
    foundations::Content elem;  // start tags
    // An end tag's location and key, as 64-bit halves (read them through
    // `location()` and `key()`): a 128-bit member would align tags, and with
    // them every frame item, to 16 bytes.
    std::array<uint64_t, 4> end_;
  };

  Tag() : elem() {}
  Tag(const Tag& o) : kind(o.kind), flags(o.flags) {
    if (kind == Kind::Start) {
      new (&elem) foundations::Content(o.elem);
    } else {
      new (&end_) std::array<uint64_t, 4>(o.end_);
    }
  }
  Tag(Tag&& o) noexcept : kind(o.kind), flags(o.flags) {
    if (kind == Kind::Start) {
      new (&elem) foundations::Content(std::move(o.elem));
    } else {
      new (&end_) std::array<uint64_t, 4>(o.end_);
    }
  }
  Tag& operator=(const Tag& o) {
    if (this != &o) *this = Tag(o);
    return *this;
  }
  Tag& operator=(Tag&& o) noexcept {
    if (this != &o) {
      this->~Tag();
      new (this) Tag(std::move(o));
    }
    return *this;
  }
  ~Tag() {
    if (kind == Kind::Start) elem.~Content();
  }

  static Tag start(foundations::Content elem, TagFlags flags) {
    Tag t;
    t.flags = flags;
    t.elem = std::move(elem);
    return t;
  }
  static Tag end(Location loc, u128 key, TagFlags flags) {
    Tag t;
    t.elem.~Content();
    t.kind = Kind::End;
    t.flags = flags;
    new (&t.end_) std::array<uint64_t, 4>{lanyx_utils::low64(loc.hash), lanyx_utils::high64(loc.hash),
                                          lanyx_utils::low64(key), lanyx_utils::high64(key)};
    return t;
  }

  // An end tag's location and the key it was handed out under (zero for a
  // start tag).
  Location location() const {
    return Location{kind == Kind::End ? lanyx_utils::make_u128(end_[0], end_[1]) : u128(0)};
  }
  u128 key() const { return kind == Kind::End ? lanyx_utils::make_u128(end_[2], end_[3]) : u128(0); }
  // The location of the element either form names.
  Location loc() const;

  // The kind word; a start tag's content hash or an end tag's location and
  // key; then the two flag bytes.
  void hash_into(lanyx_utils::hash::DynSink& h) const;
  std::string debug() const;
  friend bool operator==(const Tag& a, const Tag& b);
};
static_assert(sizeof(Tag) == 40);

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
