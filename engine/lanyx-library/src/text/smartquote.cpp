// Smart quotes: the element, the document's own marks, the quote table and
// the quoter.
#include "lanyx_library/text/smartquote.hpp"

#include <unicode/uchar.h>

#include "lanyx_library/foundations/array.hpp"
#include "lanyx_library/foundations/element_impl.hpp"
#include "lanyx_library/foundations/str.hpp"
#include "lanyx_library/foundations/ty.hpp"
#include "lanyx_library/text/elem.hpp"

namespace lanyx_library::foundations {

namespace {

// Reads quote sets from script values, picks the marks for a language, and decides which mark each
// smart quote becomes. The casts turn an array, string, symbol or dictionary into a set or a pair
// of sets, and into_value writes the pair back. SmartQuotes::get starts from the language table
// and lays the custom sets over it, so its views may point at literals or into the caller's
// dictionary. SmartQuoter::quote then picks from those marks and keeps its nesting state in depth
// and kinds, so one quoter has to see its quotes in text order.
std::string plural(size_t n, std::string_view word) {
  return std::to_string(n) + " " + std::string(word) + (n >= 2 ? "s" : "");
}

}  // namespace

template <>
struct Cast<text::SmartQuoteSet> {
  static CastInfo input() { return CastInfo::type(types::kArray) + CastInfo::type(types::kStr); }
  static CastInfo output() { return input(); }
  static bool castable(const Value& v) {
    return v.is(Kind::Array) || v.is(Kind::Str) || v.is(Kind::Symbol);
  }
  static HintedResult<text::SmartQuoteSet> from_value(Value v) {
    if (v.is(Kind::Array)) {
      const Array& a = v.as_array();
      if (a.size() != 2)
        return HintedString("expected 2 quotes, found " + plural(a.size(), "quote"));
      auto open = Cast<Str>::from_value(a[0]);
      if (!open) return diag::fail(std::move(open).error());
      auto close = Cast<Str>::from_value(a[1]);
      if (!close) return diag::fail(std::move(close).error());
      return text::SmartQuoteSet{std::move(*open), std::move(*close)};
    }
    if (v.is(Kind::Str) || v.is(Kind::Symbol)) {
      Str s = v.is(Kind::Str) ? v.as_str() : v.as_symbol().get();
      // Counting clusters rather than bytes lets “” pass as two characters, though it takes six
      // bytes of UTF-8. The parts are views, so s must live until both Str values are built.
      std::vector<std::string_view> parts = str::clusters(s.view());
      if (parts.size() != 2)
        return HintedString("expected 2 characters, found " + plural(parts.size(), "character"));
      return text::SmartQuoteSet{Str(parts[0]), Str(parts[1])};
    }
    return input().error(v);
  }
};

template <>
struct Cast<text::SmartQuoteDict> {
  static CastInfo input() {
    return CastInfo::type(types::kDict) + Cast<text::SmartQuoteSet>::input();
  }
  static CastInfo output() { return input(); }
  static bool castable(const Value& v) {
    return v.is(Kind::Dict) || Cast<text::SmartQuoteSet>::castable(v);
  }
  static HintedResult<text::SmartQuoteDict> from_value(Value v) {
    if (v.is(Kind::Dict)) {
      Dict d = v.as_dict();
      text::SmartQuoteDict out;
      // A key that is absent leaves its slot as default-constructed, so a dictionary may set just
      // one of the two kinds.
      for (auto [key, slot] :
           {std::pair{"double", &out.double_}, std::pair{"single", &out.single}}) {
        if (!d.contains(std::string_view(key))) continue;
        auto taken = dict::take(d, key);
        if (!taken) return HintedString(std::move(taken).error());
        auto set = Cast<Smart<text::SmartQuoteSet>>::from_value(std::move(*taken));
        if (!set) return diag::fail(std::move(set).error());
        *slot = std::move(*set);
      }
      // Runs after the loop has taken both known keys, so what is still in d at this point is
      // something the cast did not ask for.
      auto done = dict::finish(d, {"double", "single"});
      if (!done) return HintedString(std::move(done).error());
      return out;
    }
    if (Cast<text::SmartQuoteSet>::castable(v)) {
      auto set = Cast<text::SmartQuoteSet>::from_value(std::move(v));
      if (!set) return diag::fail(std::move(set).error());
      // A bare set is shorthand for a dictionary: it becomes a custom first field, and the second
      // field stays at its default.
      return text::SmartQuoteDict{Smart<text::SmartQuoteSet>::custom(std::move(*set)), {}};
    }
    return input().error(v);
  }
};

}  // namespace lanyx_library::foundations

namespace lanyx_library::text {

namespace {

using foundations::Value;

Value set_value(const Smart<SmartQuoteSet>& s) {
  if (s.is_auto()) return Value::auto_();
  return Value::array(
      foundations::Array{Value::str(s.custom_value().open), Value::str(s.custom_value().close)});
}

std::string debug_set(const Smart<SmartQuoteSet>& s) {
  if (s.is_auto()) return "Auto";
  return "Custom(SmartQuoteSet { open: " + foundations::debug_text(s.custom_value().open) +
         ", close: " + foundations::debug_text(s.custom_value().close) + " })";
}

// The table's four marks, in the order single open, single close, double
// open, double close.
struct Row {
  // The views point at string literals, so a Row can be copied freely and outlives the call that
  // returned it.
  std::string_view so, sc, dopen, dclose;
};

constexpr Row kLtr{"‘", "’", "“", "”"};
constexpr Row kRtl{"’", "‘", "”", "“"};
constexpr Row kLowHigh{"‚", "‘", "„", "“"};        // cs, de, et, ...
constexpr Row kGuillemetsRev{"›", "‹", "»", "«"};  // alternative of cs, da

// The first matching entry wins, and a language without one falls to the direction rule at the
// end. The alt flag has an effect just where an entry tests it. For example, "de" gives „ “ for
// double quotes, "de" with region CH gives « », and "de" with alt gives » «.
Row table(Lang code, std::optional<Region> region, bool alt) {
  std::string_view lang = code.as_str();
  auto is = [&](std::initializer_list<std::string_view> codes) {
    for (std::string_view c : codes)
      if (lang == c) return true;
    return false;
  };
  // A missing region becomes an empty view, which equals no region code, so the regional cases are
  // passed over.
  std::string_view reg = region ? region->as_str() : std::string_view();
  if (lang.size() == 2) {
    if (lang == "ar" && !alt) return {"’", "‘", "«", "»"};
    if (lang == "bg") return {"’", "’", "„", "“"};
    if (is({"bs", "he"})) return {"’", "’", "”", "”"};
    if (is({"cs", "sk", "sl"})) return alt ? kGuillemetsRev : kLowHigh;
    if (lang == "da") return alt ? kGuillemetsRev : kLtr;
    if (lang == "de") {
      if (reg == "CH" || reg == "LI") return alt ? kLowHigh : Row{"‹", "›", "«", "»"};
      return alt ? kGuillemetsRev : kLowHigh;
    }
    if (lang == "el") return {"‘", "’", "«", "»"};
    // Spanish with another region, such as MX, does not match here and takes the direction rule at
    // the end.
    if (lang == "es" && (!region || reg == "ES")) return {"“", "”", "«", "»"};
    if (is({"et", "is", "lt", "lv"})) return kLowHigh;
    if (is({"fi", "sv"})) return alt ? Row{"’", "’", "»", "»"} : Row{"’", "’", "”", "”"};
    if (lang == "fr") {
      if (alt) return {"‘", "’", "“", "”"};
      // U+202F is a narrow no-break space. It belongs to the mark itself, so the gap inside the
      // guillemets cannot become a line break.
      if (reg == "CH") return {"‹\u202F", "\u202F›", "«\u202F", "\u202F»"};
      return {"“", "”", "«\u202F", "\u202F»"};
    }
    if (is({"gl", "uk"})) return {"“", "”", "«", "»"};
    if (lang == "hr") return {"‘", "’", "„", "”"};
    if (is({"hu", "pl", "ro"})) return {"’", "’", "„", "”"};
    if (lang == "it") return alt ? kLtr : Row{"“", "”", "«", "»"};
    if (lang == "la") return alt ? Row{"“", "”", "«\u202F", "\u202F»"} : Row{"“", "”", "«", "»"};
    if (is({"nb", "nn", "no"})) return alt ? kLowHigh : Row{"’", "’", "«", "»"};
    if (lang == "ru") return {"„", "“", "«", "»"};
  }
  return code.dir() == layout::Dir::RTL ? kRtl : kLtr;
}

// Covers the three Unicode number categories, so '5', the Roman numeral 'Ⅷ' and the fraction '½'
// all count.
bool is_numeric(char32_t c) {
  int8_t t = u_charType(UChar32(c));
  return t == U_DECIMAL_DIGIT_NUMBER || t == U_LETTER_NUMBER || t == U_OTHER_NUMBER;
}

bool is_opening_context(char32_t c) {
  return u_hasBinaryProperty(UChar32(c), UCHAR_WHITE_SPACE) || c == '(' || c == '[' || c == '{';
}

void plain_text(const foundations::Content& c, std::string& out) {
  const auto& d = c.payload<SmartQuoteElem>().double_;
  // An element whose double field is unset counts as a double quote; an explicit false gives the
  // single mark.
  out += d.is_set() && !*d.local() ? '\'' : '"';
}
constexpr foundations::PlainTextOps kPlain{&plain_text};
constexpr foundations::CapabilityEntry kCaps[] = {{&foundations::caps::PlainText, &kPlain}};

}  // namespace

std::string debug_text(const SmartQuoteDict& d) {
  return "SmartQuoteDict { double: " + debug_set(d.double_) + ", single: " + debug_set(d.single) +
         " }";
}

Value into_value(const SmartQuoteDict& d) {
  foundations::Dict out;
  foundations::dict::insert(out, Str("double"), set_value(d.double_));
  foundations::dict::insert(out, Str("single"), set_value(d.single));
  return Value::dict(std::move(out));
}

// The result holds views and not copies: where a custom set applies, the dictionary passed in must
// outlive the returned SmartQuotes. Double and single are overridden separately, so a custom
// double set leaves the language's single marks in place.
SmartQuotes SmartQuotes::get(const Smart<SmartQuoteDict>& quotes, Lang lang,
                             std::optional<Region> region, bool alternative) {
  Row r = table(lang, region, alternative);
  SmartQuotes q{r.so, r.sc, r.dopen, r.dclose};
  if (quotes.is_custom()) {
    const SmartQuoteDict& d = quotes.custom_value();
    if (d.double_.is_custom()) {
      q.double_open = d.double_.custom_value().open.view();
      q.double_close = d.double_.custom_value().close.view();
    }
    if (d.single.is_custom()) {
      q.single_open = d.single.custom_value().open.view();
      q.single_close = d.single.custom_value().close.view();
    }
  }
  return q;
}

SmartQuotes SmartQuotes::get_in(const foundations::StyleChain& styles) {
  // Stands in when the style chain has no value. It is static because get takes a reference and
  // may return views into what it refers to.
  static const Smart<SmartQuoteDict> kAuto;
  const auto* quotes = styles.find_as<Smart<SmartQuoteDict>>(
      SmartQuoteElem::VTABLE, uint8_t(SmartQuoteElem::Field::quotes));
  return get(quotes ? *quotes : kAuto, TextElem::lang_in(styles), TextElem::region_in(styles),
             SmartQuoteElem::alternative_in(styles));
}

std::string_view SmartQuoter::quote(std::optional<char32_t> before, const SmartQuotes& quotes,
                                    bool double_) {
  // A quote with nothing before it is treated as if it followed a space, which makes it an opening
  // one.
  char32_t c = before.value_or(U' ');
  std::optional<bool> opened;
  // The innermost open quote sits in bit depth - 1 of kinds, where 1 means double. After an
  // opening double and then a single, depth is 2 and kinds is 0b01, so bit 1 reads as single. With
  // no open quote, opened stays empty.
  if (depth > 0) opened = ((kinds >> (depth - 1)) & 1) != 0;
  // After a number the mark is a prime, as in 6′, unless the innermost open quote is of the same
  // kind. That exception lets "1984" close properly.
  if (is_numeric(c) && (!opened || *opened != double_)) return double_ ? "″" : "′";
  // A single quote after a letter is an apostrophe, as in don’t, unless a single quote is the
  // innermost open one; then the closing rule below decides. U+FFFC, the object replacement
  // character, counts as a letter here.
  if (!double_ && opened != std::optional<bool>(false) &&
      (u_hasBinaryProperty(UChar32(c), UCHAR_ALPHABETIC) || c == 0xFFFC))
    return "’";
  // An empty opened never equals a bool, so a match proves depth is at least 1 and the decrement
  // cannot wrap around.
  if (opened == double_ && !is_opening_context(c)) {
    --depth;
    // Drops the bits at and above the new depth: going from 3 to 2 keeps the mask 0b11.
    kinds &= depth == 0 ? 0u : (uint32_t(1) << depth) - 1;
    return quotes.close(double_);
  }
  // kinds is used as 32 one-bit slots, and a shift by 32 would be undefined. Deeper quotes still
  // get an opening mark but are not recorded.
  if (depth < 32) {
    if (double_)
      kinds |= uint32_t(1) << depth;
    else
      kinds &= ~(uint32_t(1) << depth);
    ++depth;
  }
  return quotes.open(double_);
}

LANYX_ELEMENT_DEFINE(SmartQuoteElem, LANYX_SMARTQUOTE_ELEM_FIELDS)
LANYX_ELEMENT_VTABLE(SmartQuoteElem, .name = "smartquote", .title = "Smartquote",
                     .docs = "A language-aware quote that reacts to its context.", .file = __FILE__,
                     .type_name = "SmartQuoteElem", .capabilities = kCaps);

}  // namespace lanyx_library::text
