// Type strings: the encoding that says what the values of a group are.
//
// A type string such as "@", "Ii" or "{_NSRange=QQ}" is parsed once per body
// into a `TypeList`, a flat list of compact `TypeCode` nodes in prefix order:
// an array node is followed by its element type, a structure node by its field
// types. Nothing is reserved for an array's count, so "[4294967295@]" costs two
// nodes. Nesting is bounded by the caller's depth limit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cv_core/result.hpp"

namespace cv_typedstream::types {

enum class Kind : std::uint8_t {
  Integer,    // c C s S i I l L q Q (the character is kept)
  Bool,       // B
  Float,      // f
  Double,     // d
  CString,    // *
  Object,     // @
  String,     // +
  Class,      // #
  Selector,   // :
  Atom,       // %
  CharArray,  // [n c] or [n C]: n raw bytes
  Array,      // [n T]: n values of the element type that follows the node
  Struct,     // {name=T...}: the field types follow the node
};

// One node of a parsed type string: eight bytes, whatever it holds.
struct TypeCode {
  // Struct: the nodes of its subtree, itself included. Array and CharArray: the
  // index of the element count in `TypeList::counts`. Unused otherwise.
  std::uint32_t aux = 0;
  Kind kind = Kind::Integer;
  char ch = 0;  // Integer: the type character

  friend bool operator==(const TypeCode&, const TypeCode&) = default;
};

// The codes of one type string in prefix order, with the array counts apart so
// that every node stays small.
struct TypeList {
  std::vector<TypeCode> codes;
  std::vector<std::uint64_t> counts;

  // The element count of the Array or CharArray at `node`.
  std::uint64_t count(std::size_t node) const { return counts[codes[node].aux]; }
  // The number of nodes of the subtree at `node`, itself included.
  std::size_t span(std::size_t node) const;

  friend bool operator==(const TypeList&, const TypeList&) = default;
};

// Parses a whole type string into its top-level codes (and their subtrees).
// A failure carries only the message; the decoder adds the byte position.
cv_core::Result<TypeList, std::string> parse(std::string_view text, std::uint64_t max_depth);

// The type-string parser. `one` appends one complete type code to `out`.
class Parser {
 public:
  Parser(std::string_view text, std::uint64_t max_depth) : text_(text), max_depth_(max_depth) {}

  bool done() const { return pos_ >= text_.size(); }
  cv_core::Result<void, std::string> one(std::uint64_t depth, TypeList& out);

 private:
  cv_core::Result<void, std::string> array(std::uint64_t depth, TypeList& out);
  cv_core::Result<void, std::string> structure(std::uint64_t depth, TypeList& out);

  std::string_view text_;
  std::size_t pos_ = 0;
  std::uint64_t max_depth_;
};

}  // namespace cv_typedstream::types
