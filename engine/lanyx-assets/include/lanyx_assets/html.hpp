// The HTML vocabulary: every element the typed element functions know, the
// attributes each accepts with their declared value types, and the keywords
// those types allow.
//
// The tables are constant data generated from data/html_vocabulary.txt by
// tools/gen_html_tables.py; any thread may read them at any time, and
// nothing here allocates. Elements are sorted by name; attribute entries
// 0 to kGlobalCount - 1 are the global attributes, sorted by name, and the
// rest the element attributes, sorted by name (one name may occur more than
// once, for different elements). Every name in them is a valid tag or
// attribute name that interns without a table, which the build checks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace lanyx_assets::html {

// The kind of an attribute's value type, in the order of its byte.
enum class Kind : uint8_t {
  Presence,
  None,
  NoneEmpty,
  NoneUndefined,
  Auto,
  TrueFalseBool,
  YesNoBool,
  OnOffBool,
  HorizontalDir,
  Str,
  Char,
  Int,
  UInt,
  PosInt,
  Float,
  PosFloat,
  Datetime,
  Duration,
  Color,
  IconSize,
  ImageCandidate,
  SourceSize,
  Strings,
  Union,
  List,
};

// A declared value type. The payload depends on the kind: `Strings` accepts
// the keywords [a, b); `Union` has the b members type_pool()[a, a + b), tried
// in order; `List` has the item type type_pool()[a], items joined by `sep`,
// and with `shorthand` also accepts a single item.
struct Type {
  Kind kind = Kind::Str;
  char sep = 0;
  bool shorthand = false;
  uint16_t a = 0;
  uint16_t b = 0;
};

struct AttrInfo {
  Type ty;
  std::string_view name;
  std::string_view docs;
};

// A keyword and its documentation (empty: none).
struct Keyword {
  std::string_view text;
  std::string_view docs;
};

struct ElemInfo {
  std::string_view name;
  std::string_view docs;
  // Indices into attrs() of the element's own attributes, sorted by name.
  std::span<const uint8_t> own;

  // The entry of attribute `name` for this element: its own attribute of
  // that name, else the global one, else none.
  const AttrInfo* get_attr(std::string_view name) const;
};

inline constexpr size_t kGlobalCount = 76;

std::span<const ElemInfo> elems();
std::span<const AttrInfo> attrs();
std::span<const AttrInfo> global_attrs();
std::span<const Keyword> keywords();
std::span<const Type> type_pool();

// The element named `name`, or none.
const ElemInfo* find_elem(std::string_view name);

}  // namespace lanyx_assets::html
