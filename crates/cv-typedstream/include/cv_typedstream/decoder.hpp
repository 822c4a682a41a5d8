// The typedstream decoder: one body's bytes to an object graph.
//
// `decode_graph` reads the little-endian typedstream written by NSArchiver,
// exactly the constructs that archived attributed strings use, and returns the
// top-level values with every class, object and C string of the stream in one
// numbered entry table. It reads its input once from front to back, copies only
// what ends up in the graph, and runs under the caller's `Limits`: nesting,
// string sizes and the total count of values, entries and new shared strings.
// Any input therefore costs bounded time and memory, and the first problem
// ends the decode with an `Error` that names its byte position.
//
// Strings are shared, not copied: a shared string named a million times by
// reference is held once and every value that names it points to it.
//
// A pure function of its arguments; any thread may call it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cv_typedstream/error.hpp"

namespace cv_typedstream::decoder {

struct Limits {
  std::uint64_t max_depth = 0;   // nesting of new objects, new classes, arrays, structures
  std::uint64_t max_bytes = 0;   // longest string, shared string or character array
  std::uint64_t max_values = 0;  // values, entries and new shared strings of one stream
};

// The limits every message body is decoded under.
inline constexpr Limits kBodyLimits{64, 16'777'216, 1'000'000};

// Immutable bytes shared between the string table and the values naming them.
using SharedBytes = std::shared_ptr<const std::string>;

struct Item;

namespace item {
struct Nil {
  friend bool operator==(const Nil&, const Nil&) = default;
};
struct Int {
  std::int64_t value = 0;
  friend bool operator==(const Int&, const Int&) = default;
};
struct Real {
  double value = 0;
  friend bool operator==(const Real&, const Real&) = default;
};
// Bytes that are valid UTF-8.
struct Text {
  SharedBytes bytes;
  std::string_view view() const { return bytes ? std::string_view(*bytes) : std::string_view(); }
  friend bool operator==(const Text& a, const Text& b) { return a.view() == b.view(); }
};
// Bytes that are not valid UTF-8, and every character array.
struct Bytes {
  SharedBytes bytes;
  std::string_view view() const { return bytes ? std::string_view(*bytes) : std::string_view(); }
  friend bool operator==(const Bytes& a, const Bytes& b) { return a.view() == b.view(); }
};
// The values of an array or of a structure's fields.
struct List {
  std::vector<Item> items;
};
bool operator==(const List& a, const List& b);
// An object, or a C string, that is defined at this point of the stream.
struct Object {
  std::size_t entry = 0;
  friend bool operator==(const Object&, const Object&) = default;
};
struct CString {
  std::size_t entry = 0;
  friend bool operator==(const CString&, const CString&) = default;
};
// A reference back to an earlier, possibly still unfinished, entry.
struct Ref {
  std::size_t entry = 0;
  friend bool operator==(const Ref&, const Ref&) = default;
};
struct Class {
  std::size_t entry = 0;
  friend bool operator==(const Class&, const Class&) = default;
};
}  // namespace item

// One decoded value.
struct Item {
  using Nil = item::Nil;
  using Int = item::Int;
  using Real = item::Real;
  using Text = item::Text;
  using Bytes = item::Bytes;
  using List = item::List;
  using Object = item::Object;
  using CString = item::CString;
  using Ref = item::Ref;
  using Class = item::Class;

  std::variant<Nil, Int, Real, Text, Bytes, List, Object, CString, Ref, Class> value;

  template <typename T>
  const T* get() const { return std::get_if<T>(&value); }
  template <typename T>
  bool is() const { return std::holds_alternative<T>(value); }
  // The entry named by an Object, CString or Ref item.
  std::optional<std::size_t> entry() const;

  friend bool operator==(const Item&, const Item&) = default;
};

inline bool item::operator==(const List& a, const List& b) { return a.items == b.items; }

namespace entry {
struct Class {
  SharedBytes name;  // valid UTF-8
  std::optional<std::size_t> superclass;
  std::string_view name_view() const { return name ? std::string_view(*name) : std::string_view(); }
};
// Placeholder from the moment an entry's number is taken until its content is complete.
struct Reserved {};
struct Object {
  std::size_t class_entry = 0;
  std::vector<Item> items;  // the archived fields in stream order
};
struct CString {
  SharedBytes bytes;
  bool utf8 = false;  // whether the bytes are valid UTF-8, checked once here
  std::string_view view() const { return bytes ? std::string_view(*bytes) : std::string_view(); }
};
}  // namespace entry

// One numbered thing of the graph.
struct Entry {
  using Class = entry::Class;
  using Reserved = entry::Reserved;
  using Object = entry::Object;
  using CString = entry::CString;

  std::variant<Class, Reserved, Object, CString> value;

  template <typename T>
  const T* get() const { return std::get_if<T>(&value); }
};

struct Graph {
  std::vector<Item> roots;      // top-level values in stream order
  std::vector<Entry> entries;   // numbered from 0 as their numbers were taken
  std::vector<std::size_t> offsets;  // position of the 0x84 that introduced each entry

  // The names of the class `start` and of its superclasses, nearest first. Stops
  // after a class without a superclass, at a number that is not a class, or
  // after entries + 1 names, so a cycle cannot hang it.
  std::vector<std::string_view> class_chain(std::size_t start) const;
};

Result<Graph> decode_graph(std::span<const std::uint8_t> bytes, const Limits& limits);

// `Text` if the bytes are valid UTF-8, otherwise `Bytes`.
Item text_item(SharedBytes bytes);

}  // namespace cv_typedstream::decoder
