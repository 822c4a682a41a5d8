// Script casts of font variants, tags, variations, features, sizes, edges,
// directions, costs, languages, regions and scripts.
#include <fmt/format.h>
#include <unicode/brkiter.h>
#include <unicode/unistr.h>

#include <memory>

#include "lanyx_library/foundations/array.hpp"
#include "lanyx_library/foundations/repr.hpp"
#include "lanyx_library/layout/values.hpp"
#include "lanyx_library/text/props.hpp"

namespace lanyx_library::foundations {

using text::Tag;
namespace tx = lanyx_library::text;

namespace {

Value s(std::string_view v) { return Value::str(Str(v)); }
// Pairs a literal with its docs as one accepted value. The input() methods below join such entries
// with + into the list of what a cast takes. Matching is done separately in castable() and
// from_value(), so a name added to input() alone would be announced but not accepted.
CastInfo named(std::string_view v, std::string_view docs) { return CastInfo::value(s(v), docs); }
CastInfo ty(const NativeTypeRecord& r) { return CastInfo::type(r); }
// Strings and symbols are interchangeable for the casts that go through this check: tags,
// families, languages, regions and scripts. The casts to named variants, such as FontStyle, test
// for Kind::Str alone and so turn a symbol down.
bool is_text(const Value& v) { return v.is(Kind::Str) || v.is(Kind::Symbol); }
// Needs is_text(v) to hold, because whatever is not a symbol is read as a string. The result is an
// owned copy and does not depend on the value it came from.
std::string text_of(const Value& v) {
  return std::string(v.is(Kind::Symbol) ? v.as_symbol().get().view() : v.as_str().view());
}

// The first extended grapheme cluster with a byte outside printable ASCII.
std::optional<std::string> first_bad_cluster(std::string_view text) {
  // The text is walked by cluster rather than by byte so that the hint can quote what a reader
  // sees as one character. For an e followed by a combining acute accent the UTF-8 bytes are 65 CC
  // 81: the first passes, CC fails, and the whole accented letter is returned instead of a stray
  // mark.
  UErrorCode err = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), err));
  // Bytes that are not valid UTF-8 turn into U+FFFD here. Its own encoding lies above 0x7E, so
  // such input is reported as a bad cluster as well.
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), int32_t(text.size())));
  if (U_FAILURE(err)) return std::nullopt;
  it->setText(u);
  int32_t start = it->first();
  // Each round covers the half-open range from start to end, in UTF-16 units. Empty text reaches
  // DONE at once and yields no bad cluster, which leaves it to the length check in
  // tag_from_text().
  for (int32_t end = it->next(); end != icu::BreakIterator::DONE; start = end, end = it->next()) {
    std::string cluster;
    u.tempSubStringBetween(start, end).toUTF8String(cluster);
    // The accepted range runs from space (0x20) to tilde (0x7E) inclusive. Control characters, DEL
    // and the bytes of multi-byte sequences fall outside it.
    for (char c : cluster)
      if (uint8_t(c) < 0x20 || uint8_t(c) > 0x7E) return cluster;
  }
  return std::nullopt;
}

// Shared by the Tag cast and by FontVariations, which passes its dictionary keys in directly. The
// checks build on each other: characters first, then length, then the placement of spaces.
HintedResult<Tag> tag_from_text(std::string_view text) {
  if (auto bad = first_bad_cluster(text))
    return HintedString("tag may contain only printable ASCII characters")
        .with_hint(fmt::format("found invalid cluster `{}`", repr_str(*bad)));
  // Once the cluster check has found the text to be ASCII, the byte count from size() is also the
  // number of characters the hint reports. In the opposite order, a two-letter word with one
  // accented letter could be counted as three.
  if (text.empty() || text.size() > 4)
    return HintedString("tag must be one to four characters in length")
        .with_hint(fmt::format("found {} characters", text.size()));
  // After the first space nothing but spaces may follow. "ab  " passes; "ab c" sets the flag at
  // index 2 and fails at index 3; " abc" fails at index 0, which also rules out a tag made of
  // spaces alone.
  bool space = false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == ' ') {
      if (i == 0) return HintedString("spaces may only appear as padding following a tag");
      space = true;
    } else if (space) {
      return HintedString("spaces may only appear as padding following a tag");
    }
  }
  return Tag::of(text);
}

// Axis values may be integers or floats and are stored as float, so an integer beyond 2^24 can be
// rounded. Other kinds are reported as a mismatch against the float type.
HintedResult<float> axis_value(Value v) {
  if (v.is(Kind::Int)) return float(v.as_int());
  if (v.is(Kind::Float)) return float(v.as_float());
  return ty(types::kFloat).error(v);
}

// Adds the hint on failure and passes a success through untouched. The dictionary casts use it to
// say which entry an error belongs to, since the inner conversion sees just the key or the value.
template <class T>
HintedResult<T> with_hint(HintedResult<T> r, const std::string& hint) {
  if (r) return r;
  HintedString e = std::move(r).error();
  e.with_hint(hint);
  return diag::fail(std::move(e));
}

}  // namespace

// ---- Variants.

CastInfo Cast<tx::FontStyle>::input() {
  return named("normal", "The default, typically upright style.") +
         named("italic", "A cursive style with custom letterform.") +
         named("oblique", "Just a slanted version of the normal style.");
}
bool Cast<tx::FontStyle>::castable(const Value& v) {
  if (!v.is(Kind::Str)) return false;
  auto t = v.as_str().view();
  return t == "normal" || t == "italic" || t == "oblique";
}
HintedResult<tx::FontStyle> Cast<tx::FontStyle>::from_value(Value v) {
  if (!castable(v)) return error(v);
  auto t = v.as_str().view();
  // Oblique is the fallthrough, which is right because castable() has already limited the text to
  // three names. A name added there but not here would silently become Oblique.
  return t == "normal" ? tx::FontStyle::Normal : t == "italic" ? tx::FontStyle::Italic : tx::FontStyle::Oblique;
}

namespace {
// The one table behind the named weights. input(), castable() and from_value() all derive the name
// from the number through weight_name(), so a new row takes effect in all three at once.
constexpr std::pair<uint16_t, std::string_view> kWeightDocs[] = {
    {100, "Thin weight (100)."},     {200, "Extra light weight (200)."}, {300, "Light weight (300)."},
    {400, "Regular weight (400)."},  {500, "Medium weight (500)."},      {600, "Semibold weight (600)."},
    {700, "Bold weight (700)."},     {800, "Extrabold weight (800)."},   {900, "Black weight (900)."}};
}

CastInfo Cast<tx::FontWeight>::input() {
  CastInfo c = ty(types::kInt);
  for (auto [n, docs] : kWeightDocs) c = c + named(tx::weight_name(tx::FontWeight{n}), docs);
  return c;
}
// An integer is castable whatever its size, because from_value() brings it into range instead of
// failing.
bool Cast<tx::FontWeight>::castable(const Value& v) {
  if (v.is(Kind::Int)) return true;
  if (!v.is(Kind::Str)) return false;
  for (auto [n, docs] : kWeightDocs)
    if (v.as_str().view() == tx::weight_name(tx::FontWeight{n})) return true;
  return false;
}
HintedResult<tx::FontWeight> Cast<tx::FontWeight>::from_value(Value v) {
  if (v.is(Kind::Int)) {
    // Clamping is done in 64 bits, before the narrowing. A direct conversion to uint16_t would
    // wrap, turning 65936 into 400 and -1 into 65535; clamped, they become 65535 and 0 before
    // from_number() sees them.
    int64_t n = std::clamp<int64_t>(v.as_int(), 0, 65535);
    return tx::FontWeight::from_number(uint16_t(n));
  }
  // A named weight takes its number straight from the table and bypasses from_number(). A string
  // that matches no name drops out of the loop to the same error as a value of the wrong kind.
  if (v.is(Kind::Str))
    for (auto [n, docs] : kWeightDocs)
      if (v.as_str().view() == tx::weight_name(tx::FontWeight{n})) return tx::FontWeight{n};
  return error(v);
}

CastInfo Cast<tx::FontStretch>::input() { return ty(types::kRatio); }
// A bare number is a different kind from a ratio and is refused, even where its value would make
// sense as a stretch.
bool Cast<tx::FontStretch>::castable(const Value& v) { return v.is(Kind::Ratio); }
HintedResult<tx::FontStretch> Cast<tx::FontStretch>::from_value(Value v) {
  if (!castable(v)) return error(v);
  return tx::FontStretch::from_ratio(v.as_ratio().get());
}

// ---- Tags and variations.

CastInfo Cast<Tag>::input() { return ty(types::kStr); }
// Accepts text without looking at its content. Whether it forms a tag is decided in from_value(),
// so a castable value can still fail there, with a message about what is wrong with the text.
bool Cast<Tag>::castable(const Value& v) { return is_text(v); }
HintedResult<Tag> Cast<Tag>::from_value(Value v) {
  if (!is_text(v)) return error(v);
  return tag_from_text(text_of(v));
}

CastInfo Cast<tx::FontVariations>::input() { return ty(types::kDict); }
bool Cast<tx::FontVariations>::castable(const Value& v) { return v.is(Kind::Dict); }
// Stops at the first entry that fails and otherwise keeps the pairs in the dictionary's iteration
// order. The key is converted before the value, so an entry with both wrong is reported for its
// tag.
HintedResult<tx::FontVariations> Cast<tx::FontVariations>::from_value(Value v) {
  if (!castable(v)) return error(v);
  tx::FontVariations out;
  size_t i = 0;
  for (const auto& entry : v.as_dict()) {
    // Built before either conversion because both may need it. The index passed along is the
    // entry's zero-based position in the iteration.
    std::string hint = tx::tag_hint_helper(i++, entry.key.view());
    auto tag = with_hint(tag_from_text(entry.key.view()), hint);
    if (!tag) return diag::fail(std::move(tag).error());
    auto value = with_hint(axis_value(entry.value), hint);
    if (!value) return diag::fail(std::move(value).error());
    out.pairs.push_back({*tag, *value});
  }
  return out;
}

// ---- Features.

CastInfo Cast<tx::Alternates>::input() { return ty(types::kBool) + ty(types::kInt); }
bool Cast<tx::Alternates>::castable(const Value& v) { return v.is(Kind::Bool) || v.is(Kind::Int); }
// A switch and a number share one field: false is stored as 0 and true as 1. Integers go through
// the uint32_t cast, and its error is passed on when it refuses the number.
HintedResult<tx::Alternates> Cast<tx::Alternates>::from_value(Value v) {
  if (v.is(Kind::Bool)) return tx::Alternates{v.as_bool() ? 1u : 0u};
  if (v.is(Kind::Int)) {
    auto n = Cast<uint32_t>::from_value(std::move(v));
    if (!n) return diag::fail(std::move(n).error());
    return tx::Alternates{*n};
  }
  return error(v);
}

CastInfo Cast<tx::StylisticSets>::input() { return ty(types::kNone) + ty(types::kInt) + ty(types::kArray); }
bool Cast<tx::StylisticSets>::castable(const Value& v) {
  return v.is_none() || v.is(Kind::Int) || v.is(Kind::Array);
}
// The sets form a bit mask in which set n occupies bit n, so bit 0 stays clear. Set 3 gives 1 << 3
// = 8, and the array (1, 3) gives 2 | 8 = 10. None and an empty array both give the default value.
HintedResult<tx::StylisticSets> Cast<tx::StylisticSets>::from_value(Value v) {
  const char* range = "stylistic set must be between 1 and 20";
  if (v.is_none()) return tx::StylisticSets{};
  if (v.is(Kind::Int)) {
    int64_t n = v.as_int();
    // Checked before the shift, because shifting a 32-bit value by a negative count or by 32 and
    // more is undefined.
    if (n < 1 || n > 20) return HintedString(range);
    return tx::StylisticSets{1u << n};
  }
  if (v.is(Kind::Array)) {
    // All items are converted before any is checked for range. A wrong type anywhere in the array
    // is therefore reported ahead of a bad number: for (25, "a") the error concerns the string.
    std::vector<int64_t> numbers;
    for (const Value& item : v.as_array()) {
      auto n = Cast<int64_t>::from_value(item);
      if (!n) return diag::fail(std::move(n).error());
      numbers.push_back(*n);
    }
    tx::StylisticSets out;
    for (int64_t n : numbers) {
      if (n < 1 || n > 20) return HintedString(range);
      // Or-ing makes order and repetition irrelevant: (2, 2) sets the same single bit as 2.
      out.bits |= 1u << n;
    }
    return out;
  }
  return error(v);
}

CastInfo Cast<tx::NumberType>::input() {
  return named("lining", "Numbers that fit well with capital text (the OpenType `lnum`\nfont feature).") +
         named("old-style",
               "Numbers that fit well into a flow of upper- and lowercase text (the\nOpenType `onum` font feature).");
}
bool Cast<tx::NumberType>::castable(const Value& v) {
  return v.is(Kind::Str) && (v.as_str().view() == "lining" || v.as_str().view() == "old-style");
}
HintedResult<tx::NumberType> Cast<tx::NumberType>::from_value(Value v) {
  if (!castable(v)) return error(v);
  // Old-style is inferred rather than compared, relying on castable() to have let just two names
  // through. NumberWidth below works the same way with tabular.
  return v.as_str().view() == "lining" ? tx::NumberType::Lining : tx::NumberType::OldStyle;
}

CastInfo Cast<tx::NumberWidth>::input() {
  return named("proportional", "Numbers with glyph-specific widths (the OpenType `pnum` font feature).") +
         named("tabular", "Numbers of equal width (the OpenType `tnum` font feature).");
}
bool Cast<tx::NumberWidth>::castable(const Value& v) {
  return v.is(Kind::Str) && (v.as_str().view() == "proportional" || v.as_str().view() == "tabular");
}
HintedResult<tx::NumberWidth> Cast<tx::NumberWidth>::from_value(Value v) {
  if (!castable(v)) return error(v);
  return v.as_str().view() == "proportional" ? tx::NumberWidth::Proportional : tx::NumberWidth::Tabular;
}

CastInfo Cast<tx::FontFeatures>::input() { return ty(types::kArray) + ty(types::kDict); }
bool Cast<tx::FontFeatures>::castable(const Value& v) { return v.is(Kind::Array) || v.is(Kind::Dict); }
// Both forms end in the same list of pairs: an array switches each tag on with the value 1, while
// a dictionary carries its own numbers. Input order is kept, and a tag repeated in an array is
// stored twice, as nothing is merged here.
HintedResult<tx::FontFeatures> Cast<tx::FontFeatures>::from_value(Value v) {
  tx::FontFeatures out;
  if (v.is(Kind::Array)) {
    size_t i = 0;
    for (const Value& item : v.as_array()) {
      auto tag = Cast<Tag>::from_value(item);
      if (!tag) {
        HintedString e = std::move(tag).error();
        // The tag error does not say where in the array it arose, so position and repr are added
        // here. The counter advances after a success, hence it equals the index of the failing
        // item.
        e.with_hint(fmt::format("occurred in tag at index {} (`{}`)", i, std::string(item.repr().view())));
        // Text such as "liga=0" has six characters and fails as a tag. The equals sign suggests
        // that a value was meant, so a second hint points to the dictionary form.
        if (item.is(Kind::Str) && item.as_str().view().find('=') != std::string_view::npos)
          e.with_hint("to set features with custom values, consider supplying a dictionary");
        return diag::fail(std::move(e));
      }
      out.pairs.push_back({*tag, 1});
      ++i;
    }
    return out;
  }
  if (v.is(Kind::Dict)) {
    size_t i = 0;
    for (const auto& entry : v.as_dict()) {
      std::string hint = tx::tag_hint_helper(i++, entry.key.view());
      // The key is wrapped in a value again so that it takes the same route through the Tag cast
      // as an array item.
      auto tag = with_hint(Cast<Tag>::from_value(Value::str(entry.key)), hint);
      if (!tag) return diag::fail(std::move(tag).error());
      // Feature values are unsigned integers, in contrast to the axis values of FontVariations,
      // which may be fractional.
      auto value = with_hint(Cast<uint32_t>::from_value(entry.value), hint);
      if (!value) return diag::fail(std::move(value).error());
      out.pairs.push_back({*tag, *value});
    }
    return out;
  }
  return error(v);
}

// ---- Size, edges, direction, costs.

CastInfo Cast<tx::TextSize>::input() { return ty(types::kLength); }
// Test and conversion both defer to Length, so whatever counts as a length counts as a size.
bool Cast<tx::TextSize>::castable(const Value& v) { return Cast<Length>::castable(v); }
HintedResult<tx::TextSize> Cast<tx::TextSize>::from_value(Value v) {
  if (!castable(v)) return error(v);
  auto l = Cast<Length>::from_value(std::move(v));
  if (!l) return diag::fail(std::move(l).error());
  return tx::TextSize{*l};
}

namespace {
// castable() and from_value() both search this table, so a name missing here is refused by both.
// input() spells its names out separately and has to be kept in step; the same goes for the bottom
// edge.
constexpr std::pair<tx::TopEdgeMetric, std::string_view> kTopNames[] = {
    {tx::TopEdgeMetric::Ascender, "ascender"}, {tx::TopEdgeMetric::CapHeight, "cap-height"},
    {tx::TopEdgeMetric::XHeight, "x-height"},  {tx::TopEdgeMetric::Baseline, "baseline"},
    {tx::TopEdgeMetric::Bounds, "bounds"}};
constexpr std::pair<tx::BottomEdgeMetric, std::string_view> kBottomNames[] = {
    {tx::BottomEdgeMetric::Baseline, "baseline"},
    {tx::BottomEdgeMetric::Descender, "descender"},
    {tx::BottomEdgeMetric::Bounds, "bounds"}};
}  // namespace

CastInfo Cast<tx::TopEdge>::input() {
  return named("ascender", "The font's ascender, which typically exceeds the height of all glyphs.") +
         named("cap-height", "The approximate height of uppercase letters.") +
         named("x-height", "The approximate height of non-ascending lowercase letters.") +
         named("baseline", "The baseline on which the letters rest.") +
         named("bounds", "The top edge of the glyph's bounding box.") + ty(types::kLength);
}
bool Cast<tx::TopEdge>::castable(const Value& v) {
  if (v.is(Kind::Str))
    for (auto [m, name] : kTopNames)
      if (v.as_str().view() == name) return true;
  return Cast<Length>::castable(v);
}
// Metric names are tried first. A string that matches none is not rejected on the spot but is
// still offered to the Length cast before the error is returned.
HintedResult<tx::TopEdge> Cast<tx::TopEdge>::from_value(Value v) {
  if (v.is(Kind::Str))
    for (auto [m, name] : kTopNames)
      if (v.as_str().view() == name) return tx::TopEdge{m};
  if (Cast<Length>::castable(v)) {
    auto l = Cast<Length>::from_value(std::move(v));
    if (!l) return diag::fail(std::move(l).error());
    return tx::TopEdge{*l};
  }
  return error(v);
}

CastInfo Cast<tx::BottomEdge>::input() {
  return named("baseline", "The baseline on which the letters rest.") +
         named("descender", "The font's descender, which typically exceeds the depth of all glyphs.") +
         named("bounds", "The bottom edge of the glyph's bounding box.") + ty(types::kLength);
}
bool Cast<tx::BottomEdge>::castable(const Value& v) {
  if (Cast<Length>::castable(v)) return true;
  if (v.is(Kind::Str))
    for (auto [m, name] : kBottomNames)
      if (v.as_str().view() == name) return true;
  return false;
}
// The length is tried before the names, the reverse of TopEdge. The order makes no difference as
// long as no metric name is itself castable to a length.
HintedResult<tx::BottomEdge> Cast<tx::BottomEdge>::from_value(Value v) {
  if (Cast<Length>::castable(v)) {
    auto l = Cast<Length>::from_value(std::move(v));
    if (!l) return diag::fail(std::move(l).error());
    return tx::BottomEdge{*l};
  }
  if (v.is(Kind::Str))
    for (auto [m, name] : kBottomNames)
      if (v.as_str().view() == name) return tx::BottomEdge{m};
  return error(v);
}

CastInfo Cast<tx::TextDir>::input() { return Cast<layout::Dir>::input() + ty(types::kAuto); }
bool Cast<tx::TextDir>::castable(const Value& v) { return v.is_auto() || Cast<layout::Dir>::castable(v); }
// Auto becomes the default TextDir. castable() lets vertical directions through as well, so they
// arrive here and get the specific message about the axis instead of a general type mismatch.
HintedResult<tx::TextDir> Cast<tx::TextDir>::from_value(Value v) {
  if (v.is_auto()) return tx::TextDir{};
  if (Cast<layout::Dir>::castable(v)) {
    auto d = Cast<layout::Dir>::from_value(std::move(v));
    if (!d) return diag::fail(std::move(d).error());
    if (layout::axis(*d) != layout::Axis::X) return HintedString("text direction must be horizontal");
    return tx::TextDir{*d};
  }
  return error(v);
}

CastInfo Cast<tx::Costs>::input() { return ty(types::kDict); }
bool Cast<tx::Costs>::castable(const Value& v) { return v.is(Kind::Dict); }
// Known keys are removed from a local dictionary as they are converted, so what is left at the end
// does not belong. An absent key leaves its optional field as constructed, which keeps "not given"
// apart from a ratio of zero.
HintedResult<tx::Costs> Cast<tx::Costs>::from_value(Value v) {
  if (!castable(v)) return error(v);
  Dict d = v.as_dict();
  tx::Costs c;
  // The table holds pointers into c, so c has to stay in place until the loop is done.
  std::pair<std::string_view, std::optional<layout::Ratio>*> keys[] = {
      {"hyphenation", &c.hyphenation}, {"runt", &c.runt}, {"widow", &c.widow}, {"orphan", &c.orphan}};
  for (auto [key, slot] : keys) {
    if (auto value = d.remove(key)) {
      auto r = Cast<Ratio>::from_value(std::move(*value));
      if (!r) return diag::fail(std::move(r).error());
      *slot = *r;
    }
  }
  // Must run after the loop, when the dictionary holds just what no slot claimed. The names listed
  // here have to match the table above.
  auto done = dict::finish(d, {"hyphenation", "runt", "widow", "orphan"});
  if (!done) return HintedString(std::move(done).error());
  return c;
}

// ---- Families.

CastInfo Cast<tx::Covers>::input() {
  return named("latin-in-cjk", "Covers all codepoints except those used both in Latin and CJK fonts.") +
         Regex::input();
}
bool Cast<tx::Covers>::castable(const Value& v) {
  return (v.is(Kind::Str) && v.as_str().view() == "latin-in-cjk") || Regex::castable(v);
}
// The keyword maps to the default Covers, and other values are tried as a regex.
HintedResult<tx::Covers> Cast<tx::Covers>::from_value(Value v) {
  if (v.is(Kind::Str) && v.as_str().view() == "latin-in-cjk") return tx::Covers{};
  if (Regex::castable(v)) {
    auto r = Regex::from_value(v);
    if (!r) return diag::fail(std::move(r).error());
    // A pattern can be a valid regex and still be unusable here: it is applied to one letter at a
    // time, so a pattern that needs two in a row could not match.
    if (!tx::is_single_char_pattern(r->pattern().view()))
      return HintedString("coverage regex may only use dot, letters, and character classes")
          .with_hint("the regex is applied to each letter individually");
    return tx::Covers{tx::Covers::Kind::Regex, *r};
  }
  return error(v);
}

CastInfo Cast<tx::FontFamily>::input() { return ty(types::kStr) + ty(types::kDict); }
bool Cast<tx::FontFamily>::castable(const Value& v) { return is_text(v) || v.is(Kind::Dict); }
// Text gives a family without coverage. The dictionary form needs a name and may have covers; both
// are taken out before finish() looks at the remainder, so that a misspelt key such as "cover" is
// still there to be noticed.
HintedResult<tx::FontFamily> Cast<tx::FontFamily>::from_value(Value v) {
  if (is_text(v)) return tx::FontFamily::with_coverage(text_of(v), std::nullopt);
  if (!v.is(Kind::Dict)) return error(v);
  Dict d = v.as_dict();
  auto name_value = dict::take(d, "name");
  if (!name_value) return HintedString(std::move(name_value).error());
  auto name = Cast<Str>::from_value(std::move(*name_value));
  if (!name) return diag::fail(std::move(name).error());
  std::optional<tx::Covers> covers;
  if (auto c = d.remove("covers")) {
    auto cast = Cast<tx::Covers>::from_value(std::move(*c));
    if (!cast) return diag::fail(std::move(cast).error());
    covers = std::move(*cast);
  }
  tx::FontFamily family = tx::FontFamily::with_coverage(name->view(), std::move(covers));
  auto done = dict::finish(d, {"name", "covers"});
  if (!done) return HintedString(std::move(done).error());
  return family;
}

CastInfo Cast<tx::FontList>::input() { return ty(types::kStr) + ty(types::kDict) + ty(types::kArray); }
bool Cast<tx::FontList>::castable(const Value& v) { return is_text(v) || v.is(Kind::Dict) || v.is(Kind::Array); }
// Takes one family or an array of them. Array items go through the FontFamily cast, which accepts
// no arrays, so lists do not nest.
HintedResult<tx::FontList> Cast<tx::FontList>::from_value(Value v) {
  if (is_text(v) || v.is(Kind::Dict)) {
    auto f = Cast<tx::FontFamily>::from_value(std::move(v));
    if (!f) return diag::fail(std::move(f).error());
    return tx::FontList{{std::move(*f)}};
  }
  if (!v.is(Kind::Array)) return error(v);
  tx::FontList list;
  for (const Value& item : v.as_array()) {
    auto f = Cast<tx::FontFamily>::from_value(item);
    if (!f) return diag::fail(std::move(f).error());
    list.families.push_back(std::move(*f));
  }
  // The array form is the one that can end up empty, as the single form always yields one family.
  // castable() looks at the kind alone and lets an empty array through to this point.
  if (list.families.empty()) return HintedString("font fallback list must not be empty");
  return list;
}

// ---- Languages.

CastInfo Cast<tx::lang::Lang>::input() { return ty(types::kStr); }
bool Cast<tx::lang::Lang>::castable(const Value& v) { return is_text(v); }
HintedResult<tx::lang::Lang> Cast<tx::lang::Lang>::from_value(Value v) {
  if (!is_text(v)) return error(v);
  std::string t = text_of(v);
  if (auto l = tx::lang::parse_lang(t)) return *l;
  HintedString e("expected two or three letter language code (ISO 639-1/2/3)");
  // Covers the case of a combined code. "en-GB" splits at index 2 into "en" and "GB"; if both
  // halves parse, the hint says which belongs where, otherwise the plain error stands alone. The
  // split is at the first dash, so further dashes land in the right half.
  if (auto dash = t.find('-'); dash != std::string::npos) {
    std::string_view left = std::string_view(t).substr(0, dash), right = std::string_view(t).substr(dash + 1);
    if (tx::lang::parse_lang(left) && tx::lang::parse_region(right))
      e.with_hint(fmt::format("you should leave only \"{}\" in the `lang` parameter and specify \"{}\" in the "
                              "`region` parameter",
                              left, right));
  }
  return diag::fail(std::move(e));
}

CastInfo Cast<tx::lang::Region>::input() { return ty(types::kStr); }
bool Cast<tx::lang::Region>::castable(const Value& v) { return is_text(v); }
HintedResult<tx::lang::Region> Cast<tx::lang::Region>::from_value(Value v) {
  if (!is_text(v)) return error(v);
  if (auto r = tx::lang::parse_region(text_of(v))) return *r;
  return HintedString("expected two letter region code (ISO 3166-1 alpha-2)");
}

CastInfo Cast<tx::lang::WritingScript>::input() { return ty(types::kStr); }
bool Cast<tx::lang::WritingScript>::castable(const Value& v) { return is_text(v); }
HintedResult<tx::lang::WritingScript> Cast<tx::lang::WritingScript>::from_value(Value v) {
  if (!is_text(v)) return error(v);
  if (auto w = tx::lang::parse_script(text_of(v))) return *w;
  return HintedString("expected three or four letter script code (ISO 15924 or 'math')");
}

}  // namespace lanyx_library::foundations
