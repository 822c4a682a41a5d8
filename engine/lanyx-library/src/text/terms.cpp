// Translated terms: the bundle parser and the lookup with its fallbacks.
#include "lanyx_library/text/terms.hpp"

#include "lanyx_library/foundations/str.hpp"
#include "lanyx_library/text/settings.hpp"
#include "lanyx_utils/memo.hpp"
#include "lanyx_utils/panic.hpp"

namespace lanyx_library::text::lang {

namespace {

#include "terms.inc"

// Strips Unicode white space (the White_Space property) from both ends.
std::string_view strip(std::string_view s) {
  using foundations::str::is_white_space;
  using foundations::str::next_char;
  size_t start = 0;
  while (start < s.size()) {
    size_t next = start;
    // next_char moves its index past one code point, so start advances by whole characters and
    // stops before the first one that is not white space.
    if (!is_white_space(next_char(s, next))) break;
    start = next;
  }
  size_t end = s.size();
  while (end > start) {
    // Walks back over UTF-8 continuation bytes (10xxxxxx) to the lead byte, since next_char has to
    // start there. U+3000, stored as E3 80 80, takes two steps back.
    size_t last = end - 1;
    while (last > start && (uint8_t(s[last]) & 0xC0) == 0x80) --last;
    size_t p = last;
    if (!is_white_space(next_char(s, p))) break;
    end = last;
  }
  return s.substr(start, end - start);
}

lanyx_base::Unexpected<std::string> malformed(const char* what) {
  return {std::string("malformed translation file: ") + what};
}

}  // namespace

std::span<const LanguageBundle> language_bundles() { return kLanguageBundles; }

diag::StrResult<TermMap> parse_bundle_text(std::string_view text) {
  TermMap map;
  // Stripping the whole text first means a final newline leaves no empty last line. A blank line
  // between entries has no "=" and is reported as malformed.
  text = strip(text);
  while (!text.empty()) {
    size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (strip(line).starts_with('#')) continue;
    // The first "=" splits the line, so a term may contain more of them: "a = b = c" gives the key
    // "a" and the term "b = c".
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) return malformed("line without \"=\"");
    std::string_view key = strip(line.substr(0, eq));
    std::string_view term = strip(line.substr(eq + 1));
    if (term.empty()) return malformed("empty translation value");
    // emplace does not replace an existing entry, so a repeated key is an error and not a silent
    // override.
    if (!map.emplace(key, term).second) return malformed("duplicate key");
  }
  return map;
}

diag::StrResult<TermMap> parse_language_bundle(Lang lang, std::optional<Region> region) {
  using Out = diag::StrResult<TermMap>;
  static lanyx_utils::memo::Cache<Out, Lang, std::optional<Region>> cache("parse language bundle");
  return cache.call(
      [](Lang l, std::optional<Region> r) -> Out {
        std::string name(l.as_str());
        if (r) {
          name += '-';
          name += r->as_str();
        }
        for (const LanguageBundle& b : kLanguageBundles) {
          if (b.name == name) return parse_bundle_text(b.text);
        }
        // A language or region without a bundle is not an error. The empty map lets localized_str
        // go on to its next fallback.
        return TermMap();
      },
      lang, region);
}

namespace {
// The key is hashed as its bytes and a 0xFF end mark.
struct TermKey {
  // Holds a view, so the text behind it must live through the cache call. The byte 0xFF never
  // occurs in UTF-8, so the end mark cannot be mistaken for part of a key.
  std::string_view key;
  template <class H>
  void hash_into(H& h) const {
    h.write(reinterpret_cast<const uint8_t*>(key.data()), key.size());
    h.write_u8(0xFF);
  }
};

// Gives nullopt both when the bundle does not exist and when it lacks the key, so the caller
// treats the two alike.
std::optional<std::string_view> find(Lang lang, std::optional<Region> region,
                                     std::string_view key) {
  auto map = parse_language_bundle(lang, region);
  // Every built-in bundle parses: a failure is a broken build.
  if (!map) lanyx_utils::panic("a built-in translation bundle does not parse: " + map.error());
  auto it = map->find(key);
  if (it == map->end()) return std::nullopt;
  return it->second;
}
}  // namespace

// Looks in the bundle for language and region, then the language alone, then English. A key
// missing from a regional bundle therefore still finds the general term. English is the last
// resort, so a key it lacks ends in a panic. Results are cached by language, region and key.
std::string_view localized_str(Lang lang, std::optional<Region> region, std::string_view key) {
  static lanyx_utils::memo::Cache<std::string_view, Lang, std::optional<Region>, TermKey> cache(
      "localized str");
  return cache.call(
      [](Lang l, std::optional<Region> r, TermKey k) -> std::string_view {
        if (r) {
          if (auto t = find(l, r, k.key)) return *t;
        }
        if (auto t = find(l, std::nullopt, k.key)) return *t;
        if (auto t = find(Lang::english(), std::nullopt, k.key)) return *t;
        lanyx_utils::panic("no English term for the key \"" + std::string(k.key) + "\"");
      },
      lang, region, TermKey{key});
}

std::string_view LocalName::local_name_in(const foundations::StyleChain& styles) const {
  Locale locale = Locale::get_in(styles);
  return local_name(locale.lang, locale.region);
}

}  // namespace lanyx_library::text::lang
