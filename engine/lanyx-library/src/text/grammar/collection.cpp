// The built-in syntax collection: the converted grammars and our own
// definitions that the build embeds (syntaxes/convert.py), decompressed and
// decoded on first use.
#include <zlib.h>

#include <cstring>

#include "lanyx_library/loading/codecs.hpp"
#include "syntax.hpp"

extern "C" {
extern const unsigned char lanyx_raw_syntaxes[];
extern const unsigned char lanyx_raw_syntaxes_end[];
extern const char lanyx_raw_syntax_notices[];
extern const char lanyx_raw_syntax_notices_end[];
}

namespace lanyx_library::text::grammar {

namespace {

SyntaxSet decode_builtin() {
  size_t size = size_t(lanyx_raw_syntaxes_end - lanyx_raw_syntaxes);
  if (size < 8) return {};
  uint64_t length = 0;
  for (int i = 7; i >= 0; --i) length = length << 8 | lanyx_raw_syntaxes[i];
  std::vector<uint8_t> json(length);
  uLongf out = uLongf(length);
  if (uncompress(json.data(), &out, lanyx_raw_syntaxes + 8, uLong(size - 8)) != Z_OK || out != length) return {};
  auto tree = loading::json_decode(json);
  if (!tree || !tree->is(foundations::Kind::Array)) return {};
  std::vector<SyntaxRef> syntaxes;
  // Every embedded grammar loads (a test holds the build to that); one that
  // did not would only be missing from the lookup. Converted grammars are
  // trees; our own definitions are their Sublime syntax text.
  for (const foundations::Value& v : tree->as_array()) {
    auto s = v.is(foundations::Kind::Str) ? load_syntax(v.as_str().view()) : syntax_from_tree(v);
    if (s) syntaxes.push_back(std::move(*s));
  }
  return SyntaxSet(std::move(syntaxes));
}

}  // namespace

const SyntaxSet& builtin_syntaxes() {
  static const SyntaxSet set = decode_builtin();
  return set;
}

std::string_view builtin_notices() {
  return {lanyx_raw_syntax_notices, size_t(lanyx_raw_syntax_notices_end - lanyx_raw_syntax_notices)};
}

}  // namespace lanyx_library::text::grammar
