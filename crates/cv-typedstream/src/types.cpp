#include "cv_typedstream/types.hpp"

#include <fmt/format.h>

#include <limits>

namespace cv_typedstream::types {

namespace {

using Status = cv_core::Result<void, std::string>;

// Parser errors are bare messages; cv_core::fail would wrap them in an Error.
cv_core::Unexpected<std::string> fail(std::string message) { return {std::move(message)}; }

constexpr std::string_view kEndsEarly = "type string ends early";

}  // namespace

std::size_t TypeList::span(std::size_t node) const {
  // An array's subtree is the node and its one element subtree; walking down
  // a chain of arrays costs at most the nesting limit.
  std::size_t extra = 0;
  while (codes[node].kind == Kind::Array) {
    ++extra;
    ++node;
  }
  return extra + (codes[node].kind == Kind::Struct ? codes[node].aux : 1);
}

cv_core::Result<TypeList, std::string> parse(std::string_view text, std::uint64_t max_depth) {
  Parser parser(text, max_depth);
  TypeList out;
  while (!parser.done()) {
    auto r = parser.one(0, out);
    if (!r) return fail(std::move(r).error());
  }
  out.codes.shrink_to_fit();
  out.counts.shrink_to_fit();
  return out;
}

Status Parser::one(std::uint64_t depth, TypeList& out) {
  if (depth > max_depth_) return fail("type string nests too deeply");
  // Qualifiers (const, in, out, by copy, oneway...) say nothing about the bytes.
  while (pos_ < text_.size() && std::string_view("NORVnor").find(text_[pos_]) != std::string_view::npos)
    ++pos_;
  if (pos_ >= text_.size()) return fail(std::string(kEndsEarly));
  char c = text_[pos_++];
  auto simple = [&](Kind kind, char ch = 0) {
    out.codes.push_back(TypeCode{0, kind, ch});
    return Status{};
  };
  switch (c) {
    case 'c': case 'C': case 's': case 'S': case 'i': case 'I':
    case 'l': case 'L': case 'q': case 'Q':
      return simple(Kind::Integer, c);
    case 'B': return simple(Kind::Bool);
    case 'f': return simple(Kind::Float);
    case 'd': return simple(Kind::Double);
    case '*': return simple(Kind::CString);
    case '@': return simple(Kind::Object);
    case '+': return simple(Kind::String);
    case '#': return simple(Kind::Class);
    case ':': return simple(Kind::Selector);
    case '%': return simple(Kind::Atom);
    case '[': return array(depth, out);
    case '{': return structure(depth, out);
    case '(': case '?': case '^': case 'b': case 'v':
      return fail(fmt::format("type '{}' is never archived by NSArchiver", c));
    default:
      return fail(fmt::format("unknown type code 0x{:02x}", static_cast<unsigned char>(c)));
  }
}

Status Parser::array(std::uint64_t depth, TypeList& out) {
  std::uint64_t count = 0;
  bool any_digit = false;
  while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') {
    std::uint64_t digit = static_cast<std::uint64_t>(text_[pos_] - '0');
    if (count > (std::numeric_limits<std::uint64_t>::max() - digit) / 10)
      return fail("array count overflows");
    count = count * 10 + digit;
    any_digit = true;
    ++pos_;
  }
  if (!any_digit) return fail("array type without a count");
  // A type string of at most 2^32 bytes never has more counts than that;
  // longer ones exist only under absurd byte limits.
  if (out.counts.size() >= std::numeric_limits<std::uint32_t>::max())
    return fail("type string is too long");
  std::size_t node = out.codes.size();
  out.codes.push_back(TypeCode{static_cast<std::uint32_t>(out.counts.size()), Kind::Array, 0});
  out.counts.push_back(count);
  auto element = one(depth + 1, out);
  if (!element) return element;
  if (pos_ >= text_.size()) return fail(std::string(kEndsEarly));
  if (text_[pos_] != ']') return fail("array type not closed with ']'");
  ++pos_;
  const TypeCode& el = out.codes[node + 1];
  if (el.kind == Kind::Integer && (el.ch == 'c' || el.ch == 'C')) {
    // Characters are archived as raw bytes, not as one integer each.
    out.codes.resize(node + 1);
    out.codes[node].kind = Kind::CharArray;
  }
  return {};
}

Status Parser::structure(std::uint64_t depth, TypeList& out) {
  std::size_t node = out.codes.size();
  out.codes.push_back(TypeCode{1, Kind::Struct, 0});
  // The name is not needed to read the values.
  while (true) {
    if (pos_ >= text_.size()) return fail(std::string(kEndsEarly));
    char c = text_[pos_++];
    if (c == '}') return {};
    if (c == '=') break;
  }
  while (true) {
    if (pos_ >= text_.size()) return fail(std::string(kEndsEarly));
    if (text_[pos_] == '}') {
      ++pos_;
      std::size_t span = out.codes.size() - node;
      if (span > std::numeric_limits<std::uint32_t>::max()) return fail("type string is too long");
      out.codes[node].aux = static_cast<std::uint32_t>(span);
      return {};
    }
    auto field = one(depth + 1, out);
    if (!field) return field;
  }
}

}  // namespace cv_typedstream::types
