// Raw syntaxes and themes: the `syntaxes` and `theme` values, loading their
// sources through the world, and decoding files memoised on their bytes.
#include <span>

#include "lanyx_library/foundations/array.hpp"
#include "lanyx_library/foundations/bytes.hpp"
#include "lanyx_library/text/grammar.hpp"
#include "lanyx_library/text/raw.hpp"
#include "lanyx_timing/timing.hpp"
#include "lanyx_utils/memo.hpp"

namespace lanyx_library::text {

namespace {

using foundations::Bytes;
using foundations::Value;
using loading::LoadError;
using loading::TextPos;

// Bytes as a memoisation key: their content hash.
struct BytesKey {
  Bytes bytes;
  template <class H>
  void hash_into(H& h) const {
    // A Bytes without data hashes as 0, the same result digest() gives, so the null pointer is
    // never dereferenced.
    h.write_u128(bytes.data ? bytes.data->digest() : 0);
  }
};

lanyx_utils::u128 digest(const Bytes& b) { return b.data ? b.data->digest() : 0; }

// Caps a parser position at the largest 32-bit value. 4294967300 becomes 4294967295, where a plain
// narrowing to 32 bits would wrap it to 4 and point near the start of the file.
size_t saturate32(size_t v) { return std::min<size_t>(v, 0xFFFFFFFFu); }

// Runs behind the cache in RawSyntax::decode, so its result must depend on nothing but the key's
// bytes. The UTF-8 check has to come first, because the same bytes are then viewed as text,
// without a copy, for the parser.
diag::Result<RawSyntax, LoadError> decode_syntax(BytesKey key) {
  std::span<const uint8_t> data = key.bytes.view();
  if (auto bad = loading::utf8_error(data)) return diag::fail(std::move(*bad));
  std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
  auto syntax = grammar::load_syntax(text);
  if (!syntax) {
    const grammar::SyntaxError& e = syntax.error();
    LoadError out{"failed to parse syntax (" + e.description + ")", TextPos::none(), {}};
    // The mark is optional, and without one the position stays none. The index is passed as both
    // start and end, which makes the range an empty one at the mark.
    if (e.mark)
      out.pos = TextPos::range_line_col(saturate32(e.mark->index), saturate32(e.mark->index), saturate32(e.mark->line),
                                        saturate32(e.mark->column));
    return diag::fail(std::move(out));
  }
  // One source yields a set with exactly one syntax in it, which lets RawSyntaxes pair one set
  // with one source.
  return RawSyntax{std::make_shared<const grammar::SyntaxSet>(std::vector<grammar::SyntaxRef>{std::move(*syntax)}),
                   digest(key.bytes)};
}

// Unlike decode_syntax, this hands the raw bytes straight to the reader with no UTF-8 check here,
// and its errors carry no text position.
diag::Result<RawTheme, LoadError> decode_theme(BytesKey key) {
  auto theme = grammar::read_theme(key.bytes.view());
  if (!theme) return diag::fail(LoadError{"failed to parse theme (" + theme.error() + ")", TextPos::none(), {}});
  return RawTheme{std::make_shared<const grammar::Theme>(std::move(*theme)), digest(key.bytes)};
}

}  // namespace

diag::Result<RawSyntax, LoadError> RawSyntax::decode(const Bytes& bytes) {
  // The scope opens before the cache lookup, so calls answered from the cache are timed too.
  auto timing = lanyx_timing::scope("load syntaxes");
  // A function-local static gives all callers one shared cache, built on the first call. Its value
  // type is the whole Result, so it can hold a failure as well as a syntax.
  static lanyx_utils::memo::Cache<diag::Result<RawSyntax, LoadError>, BytesKey> cache("RawSyntax::decode");
  return cache.call(&decode_syntax, BytesKey{bytes});
}

diag::Result<RawTheme, LoadError> RawTheme::decode(const Bytes& bytes) {
  static lanyx_utils::memo::Cache<diag::Result<RawTheme, LoadError>, BytesKey> cache("RawTheme::decode");
  return cache.call(&decode_theme, BytesKey{bytes});
}

// A path and a byte source are never equal, even if the file at that path holds the same bytes.
// Paths are compared as paths, without reading the file.
bool same_source(const loading::DataSource& a, const loading::DataSource& b) {
  if (a.is_path() != b.is_path()) return false;
  return a.is_path() ? a.path() == b.path() : foundations::bytes::equal(a.bytes(), b.bytes());
}

bool operator==(const RawSyntaxes& a, const RawSyntaxes& b) {
  // The sizes must be compared first: std::equal walks the length of a.sources and would read past
  // the end of a shorter b.sources.
  return a.sources.size() == b.sources.size() &&
         std::equal(a.sources.begin(), a.sources.end(), b.sources.begin(), same_source) && a.sets == b.sets;
}

bool operator==(const RawThemeValue& a, const RawThemeValue& b) {
  if (a.kind != b.kind) return false;
  // Auto and None have no payload, so matching kinds are enough. Only Loaded goes on to
  // dereference source.
  if (a.kind != RawThemeValue::Kind::Loaded) return true;
  return same_source(*a.source, *b.source) && a.theme == b.theme;
}

diag::SourceResult<RawSyntaxes> RawSyntaxes::load(
    const TrackedWorld& world, const lanyx_syntax::Spanned<std::vector<loading::DataSource>>& sources) {
  std::vector<loading::Loaded> loaded;
  // Every source is read before any is decoded: a source that cannot be
  // read is reported before a later one that is malformed.
  for (const loading::DataSource& source : sources.v) {
    // Each source is given the span of the whole list, since the list carries a single span for
    // all its entries.
    auto l = loading::load(lanyx_syntax::Spanned<loading::DataSource>{source, sources.span}, world);
    if (!l) return diag::fail(std::move(l).error());
    loaded.push_back(std::move(*l));
  }
  RawSyntaxes out;
  out.sources = sources.v;
  // Decoding follows the order of the sources, so sets[i] belongs to sources[i]. The first failure
  // returns at once and drops the partly filled value.
  for (const loading::Loaded& l : loaded) {
    auto s = RawSyntax::decode(l.data);
    if (!s) return loading::placed(l, std::move(s).error(), false);
    out.sets.push_back(std::move(*s));
  }
  return out;
}

diag::SourceResult<RawThemeValue> RawThemeValue::load(const TrackedWorld& world,
                                                      const lanyx_syntax::Spanned<loading::DataSource>& source) {
  auto l = loading::load(source, world);
  if (!l) return diag::fail(std::move(l).error());
  auto t = RawTheme::decode(l->data);
  if (!t) return loading::placed(*l, std::move(t).error(), false);
  // Loaded is set together with its source. Equality, into_value and debug_text rely on this, as
  // they dereference source for that kind without a check.
  return RawThemeValue{Kind::Loaded, source.v, std::move(*t)};
}

// Outer entries come first and inner ones are appended: outer [a] with inner [b, c] gives [a, b,
// c]. Both lists must grow in the same order to keep sources and sets paired. Duplicates are kept.
RawSyntaxes fold(RawSyntaxes inner, RawSyntaxes outer) {
  outer.sources.insert(outer.sources.end(), inner.sources.begin(), inner.sources.end());
  outer.sets.insert(outer.sets.end(), inner.sets.begin(), inner.sets.end());
  return outer;
}

// Only the sources are exposed, not the decoded sets, and a single source still becomes an array
// of one.
Value into_value(const RawSyntaxes& s) {
  foundations::Array out;
  for (const loading::DataSource& source : s.sources) out.push_back(source.into_value());
  return Value::array(std::move(out));
}

std::string debug_text(const RawSyntaxes& s) {
  std::string sources, sets;
  for (size_t i = 0; i < s.sources.size(); ++i) sources += (i ? ", " : "") + s.sources[i].debug();
  // Sets print as a fixed word rather than their contents, so two of them give "SyntaxSet,
  // SyntaxSet".
  for (size_t i = 0; i < s.sets.size(); ++i) sets += std::string(i ? ", " : "") + "SyntaxSet";
  return "Derived { source: [" + sources + "], derived: [" + sets + "] }";
}

Value into_value(const RawThemeValue& t) {
  switch (t.kind) {
    case RawThemeValue::Kind::Auto:
      return Value::auto_();
    case RawThemeValue::Kind::None:
      return Value();
    case RawThemeValue::Kind::Loaded:
      return t.source->into_value();
  }
  return Value();
}

std::string debug_text(const RawThemeValue& t) {
  switch (t.kind) {
    case RawThemeValue::Kind::Auto:
      return "Auto";
    case RawThemeValue::Kind::None:
      return "None";
    case RawThemeValue::Kind::Loaded:
      // Leaves the switch for the shared return below, which needs source to be present.
      break;
  }
  return "Custom(Derived { source: " + t.source->debug() + ", derived: Theme })";
}

}  // namespace lanyx_library::text
