/*
 * Checks the type-string parser by turning each outcome into one line of text: a parsed list
 * becomes its kinds in prefix order, a failure becomes its message. Tables of input and expected
 * text then cover accepted strings, faults and the nesting limit, while a separate test reads the
 * spans directly.
 */
#include "cv_typedstream/types.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using cv_typedstream::types::Kind;
using cv_typedstream::types::parse;
using cv_typedstream::types::TypeList;

// A readable picture of a parsed list: kinds in prefix order, counts in brackets.
std::string shape(const TypeList& list) {
  std::string out;
  for (std::size_t k = 0; k < list.codes.size(); ++k) {
    const auto& c = list.codes[k];
    switch (c.kind) {
      case Kind::Integer: out += c.ch; break;
      case Kind::Bool: out += "B"; break;
      case Kind::Float: out += "f"; break;
      case Kind::Double: out += "d"; break;
      case Kind::CString: out += "*"; break;
      case Kind::Object: out += "@"; break;
      case Kind::String: out += "+"; break;
      case Kind::Class: out += "#"; break;
      case Kind::Selector: out += ":"; break;
      case Kind::Atom: out += "%"; break;
      case Kind::CharArray: out += "chars(" + std::to_string(list.count(k)) + ")"; break;
      case Kind::Array: out += "array(" + std::to_string(list.count(k)) + ")"; break;
      // A span counts the node itself, so one is taken off. What remains is the number of all
      // descendants, not of direct fields: `{p=[2c]{q=i}}` gives 3, for the char array, the inner
      // struct and its integer.
      case Kind::Struct: out += "struct(" + std::to_string(list.span(k) - 1) + ")"; break;
    }
    out += ' ';
  }
  // Drops the separator after the last code. An empty list leaves no separator, and pop_back on an
  // empty string is undefined.
  if (!out.empty()) out.pop_back();
  return out;
}

std::string parsed(const std::string& text, std::uint64_t depth = 64) {
  auto r = parse(text, depth);
  return r ? shape(*r) : "error: " + r.error();
}

TEST(TypeStrings, ParseIntoFlatPrefixOrder) {
  struct Case { const char* text; const char* shape; };
  // The two largest counts are 2^32 - 1 and 2^64 - 1, so narrowing a count to 32 bits would show
  // here. The fault table holds 2^64, the first count that overflows.
  const Case cases[] = {
      {"@", "@"},
      {"cCsSiIlLqQ", "c C s S i I l L q Q"},
      {"Bfd*+#:%", "B f d * + # : %"},
      {"rn@Vi", "@ i"},  // qualifiers are skipped
      {"[0c]", "chars(0)"},
      {"[16C]", "chars(16)"},
      {"[3i]", "array(3) i"},
      {"[2[3@]]", "array(2) array(3) @"},
      {"{_NSRange=QQ}", "struct(2) Q Q"},
      {"{name}", "struct(0)"},
      {"{a=}", "struct(0)"},
      {"{p=[2c]{q=i}}i", "struct(3) chars(2) struct(1) i i"},
      {"[4294967295@]", "array(4294967295) @"},
      {"[18446744073709551615i]", "array(18446744073709551615) i"},
  };
  for (const auto& c : cases) EXPECT_EQ(parsed(c.text), c.shape) << c.text;
}

TEST(TypeStrings, SpanSkipsWholeSubtrees) {
  auto list = parse("[2{a=[3i]d}]@", 64);
  ASSERT_TRUE(list.ok());
  EXPECT_EQ(list->span(0), 5u);  // array, struct, array, i, d
  // Index plus span is the index of the next sibling: 0 + 5 lands on the `@` behind the array.
  EXPECT_EQ(list->codes[5].kind, Kind::Object);
}

TEST(TypeStrings, ReportTheirFaults) {
  struct Case { const char* text; const char* error; };
  // Inside a struct a `]` is read as a type code, hence 0x5d and not a message about brackets.
  const Case cases[] = {
      {"r", "type string ends early"},
      {"i^", "type '^' is never archived by NSArchiver"},
      {"(u=i)", "type '(' is never archived by NSArchiver"},
      {"?", "type '?' is never archived by NSArchiver"},
      {"b4", "type 'b' is never archived by NSArchiver"},
      {"v", "type 'v' is never archived by NSArchiver"},
      {"x", "unknown type code 0x78"},
      {"\xff", "unknown type code 0xff"},
      {"[c]", "array type without a count"},
      {"[3", "type string ends early"},
      {"[3i", "type string ends early"},
      {"[3ii]", "array type not closed with ']'"},
      {"[18446744073709551616i]", "array count overflows"},
      {"{abc", "type string ends early"},
      {"{a=i", "type string ends early"},
      {"{a=i]", "unknown type code 0x5d"},
  };
  for (const auto& c : cases) EXPECT_EQ(parsed(c.text), std::string("error: ") + c.error) << c.text;
}

TEST(TypeStrings, NestingStopsAtTheDepthLimit) {
  // Two levels give `[1[1i]]`. The innermost `i` does not count towards the depth, so 64 arrays
  // still fit a limit of 64.
  auto nested = [](int levels) {
    std::string s;
    for (int i = 0; i < levels; ++i) s += "[1";
    s += "i";
    for (int i = 0; i < levels; ++i) s += "]";
    return s;
  };
  EXPECT_EQ(parsed(nested(64)).substr(0, 8), "array(1)");
  EXPECT_EQ(parsed(nested(65)), "error: type string nests too deeply");
  EXPECT_EQ(parsed("{a={b={c=i}}}", 2), "error: type string nests too deeply");
  EXPECT_EQ(parsed("{a={b=i}}", 2), "struct(2) struct(1) i");
}

}  // namespace
