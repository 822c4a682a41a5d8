// Scope selectors scored against a scope stack, the style a theme gives a
// stack, and TextMate themes read from property lists.
#include <plist/plist.h>

#include <algorithm>

#include "syntax.hpp"

namespace lanyx_library::text::grammar {

namespace {

// The largest theme file read, in bytes (the reader takes 32-bit lengths).
constexpr size_t kThemeSizeLimit = size_t(16) << 20;

// Matches whole components only: `string` matches `string` and `string.quoted` but not `strings`,
// because the character after the prefix must be a dot. The size test comes first so that this
// character is read only when it exists.
bool prefix_of(std::string_view atom, std::string_view scope) {
  return scope.size() >= atom.size() && scope.substr(0, atom.size()) == atom &&
         (scope.size() == atom.size() || scope[atom.size()] == '.');
}

// Counts dots plus one, so `string.quoted.double` gives 3.
size_t components(std::string_view atom) { return size_t(std::count(atom.begin(), atom.end(), '.')) + 1; }

// How specifically a path matches the stack: the stack depth at which its
// last atom matched, that atom's length in components, then the path's
// length. Atoms match from the last one backwards, each as deep as it can
// above the one after it.
std::optional<std::array<size_t, 3>> path_score(const std::vector<std::string>& path,
                                                std::span<const std::string> stack) {
  // An empty path matches any stack with the lowest score. A selector made only of exclusions
  // relies on this.
  if (path.empty()) return std::array<size_t, 3>{0, 0, 0};
  // `limit` is the number of stack entries, counted from the bottom, still open to the next atom.
  // With the stack `source.c`, `string.quoted.c`, `punctuation.c` and the path `string
  // punctuation`, the last atom matches at depth 3, `limit` drops to 2, `string` matches at depth
  // 2, and the score is {3, 1, 2}.
  size_t limit = stack.size(), deepest = 0;
  for (size_t k = path.size(); k-- > 0;) {
    size_t i = limit;
    while (i > 0 && !prefix_of(path[k], stack[i - 1])) --i;
    if (i == 0) return std::nullopt;
    if (k == path.size() - 1) deepest = i;
    // The entry just matched is left out, so two atoms never share one scope.
    limit = i - 1;
  }
  return std::array<size_t, 3>{deepest, components(path.back()), path.size()};
}

// Owns the parsed tree and frees it on every return path. The nodes read from it are borrowed, so
// anything kept must be copied out before the owner goes.
struct Plist {
  plist_t p = nullptr;
  ~Plist() {
    if (p) plist_free(p);
  }
};

lanyx_base::Unexpected<std::string> fail(std::string s) { return lanyx_base::Unexpected<std::string>{std::move(s)}; }

// A string node's text; none for a missing node or one of another type.
// Read in place: libplist's copying read asserts on a string that holds a
// NUL, which a binary property list can give; such a string is an error.
diag::StrResult<std::optional<std::string>> string_of(plist_t node) {
  if (!node || plist_get_node_type(node) != PLIST_STRING) return std::optional<std::string>();
  uint64_t length = 0;
  const char* s = plist_get_string_ptr(node, &length);
  if (!s) return std::optional<std::string>();
  std::string out(s, size_t(length));
  if (out.find('\0') != std::string::npos) return fail("a string of the theme holds a NUL character");
  return std::optional<std::string>(std::move(out));
}

// Words combine, so `bold italic` sets both bits. The plain words add nothing, and text without
// words gives a present 0 instead of an empty optional, which lets a rule clear the style set by a
// weaker one.
diag::StrResult<std::optional<uint8_t>> font_style(const std::string& text) {
  uint8_t out = 0;
  for (const std::string& word : split_scopes(text)) {
    if (word == "bold")
      out |= kBold;
    else if (word == "italic")
      out |= kItalic;
    else if (word == "underline")
      out |= kUnderline;
    else if (word == "regular" || word == "normal" || word == "none")
      continue;
    else
      return fail("unknown font style `" + word + "`");
  }
  return std::optional<uint8_t>(out);
}

// Expects a dictionary node, which the caller has checked. A missing key, or a value that is not a
// string, leaves its field empty, meaning the rule has no say on it; a string that cannot be
// parsed fails the whole theme.
diag::StrResult<StyleModifier> modifier(plist_t settings) {
  StyleModifier out;
  auto colour = [&](const char* key, std::optional<Rgba>& slot) -> diag::StrResult<std::monostate> {
    auto read = string_of(plist_dict_get_item(settings, key));
    if (!read) return fail(std::move(read).error());
    const std::optional<std::string>& s = *read;
    if (!s) return std::monostate{};
    auto c = parse_hex_color(*s);
    if (!c) return fail("invalid colour `" + *s + "`");
    slot = c;
    return std::monostate{};
  };
  if (auto r = colour("foreground", out.foreground); !r) return fail(std::move(r).error());
  if (auto r = colour("background", out.background); !r) return fail(std::move(r).error());
  auto style = string_of(plist_dict_get_item(settings, "fontStyle"));
  if (!style) return fail(std::move(style).error());
  if (const std::optional<std::string>& s = *style) {
    auto f = font_style(*s);
    if (!f) return fail(std::move(f).error());
    out.font_style = *f;
  }
  return out;
}

}  // namespace

std::optional<Rgba> parse_hex_color(std::string_view s) {
  if (s.empty() || s[0] != '#') return std::nullopt;
  s.remove_prefix(1);
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  // Every digit is checked before any is used, so the -1 of `nibble` cannot reach the arithmetic
  // below.
  for (char c : s)
    if (nibble(c) < 0) return std::nullopt;
  // Alpha starts opaque and is replaced only when a fourth channel is given.
  Rgba out{0, 0, 0, 255};
  if (s.size() == 3 || s.size() == 4) {
    // Multiplying by 17 repeats the digit: `#f80` gives 255, 136, 0, the same as `#ff8800`.
    for (size_t i = 0; i < s.size(); ++i) out[i] = uint8_t(nibble(s[i]) * 17);
    return out;
  }
  if (s.size() == 6 || s.size() == 8) {
    for (size_t i = 0; i < s.size() / 2; ++i) out[i] = uint8_t(nibble(s[2 * i]) * 16 + nibble(s[2 * i + 1]));
    return out;
  }
  return std::nullopt;
}

ScopeSelectors parse_selectors(std::string_view text) {
  ScopeSelectors out;
  size_t start = 0;
  // A separator at the very end leaves `start` equal to the size, which `substr` still accepts;
  // the empty alternative is then dropped.
  while (start <= text.size()) {
    size_t comma = text.find_first_of(",|", start);
    std::string_view alt = text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    ScopeSelector sel;
    std::vector<std::string>* into = &sel.path;
    for (std::string word : split_scopes(alt)) {
      std::erase_if(word, [](char c) { return c == '(' || c == ')'; });
      if (word.starts_with("-")) {
        // A minus opens a new exclusion path, and the words after it join that path until the next
        // minus: `a b -c d` gives the path `a b` and one exclusion `c d`. The pointer is taken
        // afresh each time, since growing the vector may move its elements.
        into = &sel.excludes.emplace_back();
        word.erase(0, 1);
      }
      if (!word.empty()) into->push_back(std::move(word));
    }
    // A minus with no word after it leaves an empty path, which would match every stack and so
    // rule out the whole selector.
    std::erase_if(sel.excludes, [](const auto& e) { return e.empty(); });
    if (!sel.path.empty() || !sel.excludes.empty()) out.push_back(std::move(sel));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return out;
}

// The best score among the alternatives, or none if no alternative matches. None differs from {0,
// 0, 0}, which is a real match by an empty path. Arrays compare from the first element, so depth
// outranks atom length, and that outranks path length.
std::optional<std::array<size_t, 3>> match_score(const ScopeSelectors& selectors, std::span<const std::string> stack) {
  std::optional<std::array<size_t, 3>> best;
  for (const ScopeSelector& sel : selectors) {
    auto s = path_score(sel.path, stack);
    if (!s) continue;
    if (std::any_of(sel.excludes.begin(), sel.excludes.end(),
                    [&](const auto& e) { return path_score(e, stack).has_value(); }))
      continue;
    if (!best || *s > *best) best = s;
  }
  return best;
}

PieceStyle style_for(const Theme& theme, std::span<const std::string> stack) {
  struct Hit {
    std::array<size_t, 3> score;
    size_t index;
  };
  std::vector<Hit> hits;
  for (size_t i = 0; i < theme.items.size(); ++i)
    if (auto s = match_score(theme.items[i].scope, stack)) hits.push_back({*s, i});
  // Weakest first, so that stronger rules overwrite weaker ones below. The sort must be stable:
  // among equal scores the later theme item is applied last and wins.
  std::stable_sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) { return a.score < b.score; });
  PieceStyle out;
  if (theme.foreground) out.foreground = *theme.foreground;
  if (theme.background) out.background = *theme.background;
  for (const Hit& h : hits) {
    const StyleModifier& m = theme.items[h.index].style;
    // Each property is settled on its own, so a strong rule that sets only a foreground keeps the
    // background of a weaker one.
    if (m.foreground) out.foreground = *m.foreground;
    if (m.background) out.background = *m.background;
    if (m.font_style) out.font_style = *m.font_style;
  }
  return out;
}

diag::StrResult<Theme> read_theme(std::span<const uint8_t> data) {
  if (data.size() > kThemeSizeLimit) return fail("the file is larger than 16 MiB");
  Plist root;
  // The size check above keeps the cast to 32 bits exact. The outcome is judged by `root.p`, which
  // stays null for empty data as well.
  if (!data.empty()) plist_from_memory(reinterpret_cast<const char*>(data.data()), uint32_t(data.size()), &root.p);
  if (!root.p) return fail("the data is not a property list");
  if (plist_get_node_type(root.p) != PLIST_DICT) return fail("the theme is not a dictionary");
  Theme theme;
  auto name = string_of(plist_dict_get_item(root.p, "name"));
  if (!name) return fail(std::move(name).error());
  if (*name) theme.name = **name;
  plist_t settings = plist_dict_get_item(root.p, "settings");
  if (!settings || plist_get_node_type(settings) != PLIST_ARRAY) return fail("the theme has no `settings` array");
  uint32_t n = plist_array_get_size(settings);
  for (uint32_t i = 0; i < n; ++i) {
    plist_t item = plist_array_get_item(settings, i);
    if (plist_get_node_type(item) != PLIST_DICT) return fail("a settings entry is not a dictionary");
    plist_t inner = plist_dict_get_item(item, "settings");
    if (!inner || plist_get_node_type(inner) != PLIST_DICT)
      return fail("a settings entry has no `settings` dictionary");
    auto m = modifier(inner);
    if (!m) return fail(std::move(m).error());
    plist_t scope = plist_dict_get_item(item, "scope");
    if (!scope) {
      // The entry without a scope holds the theme's own colours.
      if (m->foreground) theme.foreground = m->foreground;
      // Only the colours present are stored, so a later entry without a scope replaces just those
      // it names.
      if (m->background) theme.background = m->background;
      continue;
    }
    auto text = string_of(scope);
    if (!text) return fail(std::move(text).error());
    if (!*text) return fail("the scope of a settings entry is not a string");
    // Items keep the file's order, which `style_for` uses to settle ties.
    theme.items.push_back({parse_selectors(**text), *m});
  }
  return theme;
}

}  // namespace lanyx_library::text::grammar
