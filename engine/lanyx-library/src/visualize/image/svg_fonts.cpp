// Fonts of SVG text: the resolver over the World's font book, and the pass
// that puts each text element's request to it.
#include "lanyx_library/visualize/svg_fonts.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string_view>
#include <tuple>
#include <unordered_set>

#include "svg_text.hpp"

namespace lanyx_library::visualize::svg {

// ---- Requests, variants and face records.

Stretch nearest_stretch(text::FontStretch stretch) {
  // Each bound is the midpoint between two neighbouring ratios of request_variant, in thousandths
  // and rounded up: 0.5 and 0.625 give 563, so 562 yields index 0 and 563 yields index 1. The
  // table must stay ascending, because the first bound above the value decides.
  static constexpr uint16_t kBelow[] = {563, 688, 813, 938, 1063, 1188, 1375, 1750};
  for (size_t i = 0; i < std::size(kBelow); ++i)
    if (stretch.value < kBelow[i]) return Stretch(i);
  return Stretch::UltraExpanded;
}

// The enumerators of Stretch index kRatio directly, so their order must match this table as well
// as kBelow and kStretchNames.
text::FontVariant request_variant(const FontRequest& request) {
  static constexpr double kRatio[] = {0.5, 0.625, 0.75, 0.875, 1.0, 1.125, 1.25, 1.5, 2.0};
  text::FontVariant v;
  v.weight = text::FontWeight::from_number(request.weight);
  v.style = request.style;
  v.stretch = text::FontStretch::from_ratio(kRatio[size_t(request.stretch)]);
  return v;
}

// An id is the position of its record, so it stays valid only as long as records are neither
// removed nor reordered.
FaceId FontDatabase::push(FaceRecord face) {
  faces_.push_back(std::move(face));
  return FaceId(faces_.size() - 1);
}

// ---- The resolver.

FontResolver::FontResolver(const text::FontBook& book, const TrackedWorld& world, std::vector<std::string> families)
    : book_(book), world_(world), families_(std::move(families)) {}

// Tries the requested families in order, then the resolver's own list. A family whose font cannot
// be loaded is passed over like one the book lacks. Requested names are lowercased before the
// lookup, while those in `families_` go to the book exactly as they were given.
std::optional<FaceId> FontResolver::select_font(const FontRequest& request, std::shared_ptr<FontDatabase>& db) {
  text::FontVariant variant = request_variant(request);
  for (const FamilyName& f : request.families) {
    if (f.generic) continue;
    if (auto index = book_.select(text::unicode_lower(f.name), variant))
      if (auto id = get_or_load(*index, db)) return id;
  }
  for (const std::string& f : families_) {
    if (auto index = book_.select(f, variant))
      if (auto id = get_or_load(*index, db)) return id;
  }
  return std::nullopt;
}

// The first excluded face, when this resolver loaded it, serves as the model: its info and variant
// steer the book towards a similar font. With an empty `exclude` the book gets no model and a
// default variant.
std::optional<FaceId> FontResolver::select_fallback(char32_t c, std::span<const FaceId> exclude,
                                                    std::shared_ptr<FontDatabase>& db) {
  const text::FontInfo* like = nullptr;
  text::FontVariant variant;
  if (!exclude.empty()) {
    if (auto it = from_id_.find(exclude.front()); it != from_id_.end()) {
      like = &it->second.info();
      variant = like->variant;
    }
  }
  char buf[4];
  int32_t n = 0;
  UBool error = false;
  // The macro sets `error` for values that have no UTF-8 form, such as surrogates, and these get
  // no face. U+20AC, for example, leaves n at 3.
  U8_APPEND(reinterpret_cast<uint8_t*>(buf), n, 4, UChar32(c), error);
  if (error) return std::nullopt;
  auto index = book_.select_fallback(like, variant, std::string_view(buf, size_t(n)));
  if (!index) return std::nullopt;
  auto id = get_or_load(*index, db);
  // The book may propose a face the caller already holds. Returning nothing then keeps the caller
  // from listing it twice.
  if (!id || std::find(exclude.begin(), exclude.end(), *id) != exclude.end()) return std::nullopt;
  return id;
}

// Loads a font the first time its book index is asked for and remembers the id. A known index
// returns without touching `db`, so one resolver must always be used with the same database
// handle. A failed load is not remembered and is tried again on the next request.
std::optional<FaceId> FontResolver::get_or_load(size_t index, std::shared_ptr<FontDatabase>& db) {
  if (auto it = to_id_.find(index); it != to_id_.end()) return it->second;
  std::optional<text::Font> font = world_font(world_, index);
  if (!font) return std::nullopt;
  if (!db) db = std::make_shared<FontDatabase>();
  // Copy on write: if somebody else still holds this database, the new face goes into a copy and
  // theirs stays as it was. The copy keeps the order of the records, so ids handed out earlier
  // still fit.
  if (db.use_count() > 1) db = std::make_shared<FontDatabase>(*db);
  const text::FontInfo& info = font->info();
  FaceId id = db->push(FaceRecord{info.family, info.variant.style, info.variant.weight.value,
                                  nearest_stretch(info.variant.stretch), info.has(text::MONOSPACE), font->data(),
                                  font->index()});
  // Each font enters the hash once, when it is first loaded, so the result of finish() depends on
  // which fonts were loaded and in what order.
  lanyx_utils::hash::DynSinkOf<lanyx_utils::hash::StableHasher> sink(hasher_);
  font->hash_into(sink);
  to_id_[index] = id;
  // The font is moved away last, because the record and the hash above still read from it.
  from_id_.insert_or_assign(id, std::move(*font));
  return id;
}

// The pointer leads into `from_id_` and is null for an id this resolver did not hand out.
const text::Font* FontResolver::font(FaceId id) const {
  auto it = from_id_.find(id);
  return it == from_id_.end() ? nullptr : &it->second;
}

lanyx_utils::u128 FontResolver::finish() const { return hasher_.finish128(); }

// fonts_for writes this name into the style attribute between double quotes without escaping, so
// it must contain neither quotes nor backslashes.
std::string face_family(FaceId id) { return "lanyx svg face " + std::to_string(id); }

// ---- What the text asks for: the font properties after the cascade.
//
// The four properties are read as the renderer reads them: from the
// presentation attributes, the document's style sheets (rules with type,
// class and id selectors, combined by descendant and child combinators)
// and the style attributes, with `!important`, inheritance and `inherit`.

namespace {

// The result is a view into the argument's own buffer; expand_font relies on that when it computes
// offsets from token pointers. The casts are needed because std::isspace is undefined for negative
// char values.
std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

std::string lower_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Splits at `sep` outside quotes and parentheses.
std::vector<std::string_view> split_top(std::string_view s, char sep) {
  // The pieces are views into `s`, and empty ones are kept: `a,,b` gives three. With a comma, `"A,
  // B", serif` gives two, since the first comma stands inside quotes.
  std::vector<std::string_view> out;
  size_t start = 0, depth = 0;
  char quote = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    // Inside quotes a backslash skips the character after it, so an escaped quote does not end the
    // string.
    if (quote) {
      if (c == '\\')
        ++i;
      else if (c == quote)
        quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')' && depth) {
      // A stray closing parenthesis is ignored at depth zero, where the unsigned counter would
      // otherwise wrap round and hide every later separator.
      --depth;
    } else if (c == sep && depth == 0) {
      out.push_back(s.substr(start, i - start));
      start = i + 1;
    }
  }
  out.push_back(s.substr(start));
  return out;
}

bool is_generic(std::string_view lower) {
  for (std::string_view g : {"serif", "sans-serif", "monospace", "cursive", "fantasy", "system-ui", "math", "emoji",
                             "fangsong", "ui-serif", "ui-sans-serif", "ui-monospace", "ui-rounded"})
    if (lower == g) return true;
  return false;
}

// One empty or badly quoted item rejects the whole list, and computed then keeps the inherited
// families. Only unquoted names can be generic: `serif` is, `"serif"` is an ordinary family name.
std::optional<std::vector<FamilyName>> parse_families(std::string_view value) {
  std::vector<FamilyName> out;
  for (std::string_view item : split_top(value, ',')) {
    item = trim(item);
    if (item.empty()) return std::nullopt;
    if (item.front() == '"' || item.front() == '\'') {
      if (item.size() < 2 || item.back() != item.front()) return std::nullopt;
      std::string name;
      for (size_t i = 1; i + 1 < item.size(); ++i) {
        // A backslash is dropped and the character after it taken literally, unless that character
        // is the closing quote of the item; then the backslash itself is kept.
        if (item[i] == '\\' && i + 2 < item.size()) ++i;
        name += item[i];
      }
      out.push_back({std::move(name), false});
      continue;
    }
    // Unquoted: identifiers joined by single spaces.
    std::string name;
    // Runs of whitespace collapse to one space, which is added only once another character
    // follows: `Times   New Roman` becomes `Times New Roman`.
    bool space = false;
    for (char c : item) {
      if (std::isspace(static_cast<unsigned char>(c))) {
        space = true;
        continue;
      }
      if (space && !name.empty()) name += ' ';
      space = false;
      name += c;
    }
    bool generic = is_generic(lower_ascii(name));
    out.push_back({std::move(name), generic});
  }
  return out;
}

// The values in force at one element, handed down by copy. The defaults are the initial values;
// null families mean that no list was set, and select_font then goes straight to the resolver's
// own families.
struct Props {
  // Shared by every element that inherits it: a list may be very long and
  // is handed down to each descendant.
  std::shared_ptr<const std::vector<FamilyName>> families;
  uint16_t weight = 400;
  text::FontStyle style = text::FontStyle::Normal;
  Stretch stretch = Stretch::Normal;
};

// The values index Declarations::props, and kProps is their count, so new properties belong before
// it.
enum Prop : uint8_t { kFamily, kWeight, kStyle, kStretch, kProps };

std::optional<uint16_t> parse_weight(std::string_view v, uint16_t parent) {
  std::string s = lower_ascii(trim(v));
  if (s == "normal") return 400;
  if (s == "bold") return 700;
  // Relative weights step from the parent's value: with a parent of 400 `bolder` gives 700 and
  // `lighter` 100, with 600 they give 900 and 400. A parent of 900 or more keeps its weight under
  // `bolder`.
  if (s == "bolder") return parent < 350 ? 400 : parent < 550 ? 700 : parent < 900 ? 900 : parent;
  if (s == "lighter") return parent < 550 ? 100 : parent < 750 ? 400 : 700;
  double n = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  // The number must use up the whole text, which is how expand_font tells the weight `700` from
  // the size `12px`. Writing the range test as a negated conjunction also rejects NaN.
  if (ec != std::errc() || end != s.data() + s.size() || !(n >= 1 && n <= 1000)) return std::nullopt;
  return uint16_t(std::lround(n));
}

std::optional<text::FontStyle> parse_style(std::string_view v) {
  std::string s = lower_ascii(trim(v));
  if (s == "normal") return text::FontStyle::Normal;
  if (s == "italic") return text::FontStyle::Italic;
  // An angle is accepted but dropped: `oblique 14deg` counts as plain oblique.
  if (s == "oblique" || s.starts_with("oblique ")) return text::FontStyle::Oblique;
  return std::nullopt;
}

// The position of a name is the numeric value of its Stretch, so this order must follow the
// enumeration.
constexpr std::string_view kStretchNames[] = {"ultra-condensed", "extra-condensed", "condensed",
                                              "semi-condensed",  "normal",          "semi-expanded",
                                              "expanded",        "extra-expanded",  "ultra-expanded"};

std::optional<Stretch> parse_stretch(std::string_view v) {
  std::string s = lower_ascii(trim(v));
  for (size_t i = 0; i < std::size(kStretchNames); ++i)
    if (s == kStretchNames[i]) return Stretch(i);
  // Percentages go to the nearest named width: `75%` becomes the ratio 0.75, which falls below the
  // bound 813 and gives index 2, `condensed`. A lone `%` has no number and is refused.
  if (s.size() > 1 && s.back() == '%') {
    double n = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size() - 1, n);
    if (ec == std::errc() && end == s.data() + s.size() - 1 && n >= 0)
      return nearest_stretch(text::FontStretch::from_ratio(n / 100.0));
  }
  return std::nullopt;
}

// One declaration with where it comes from, for the cascade: the later
// `rank` wins.
struct Declared {
  std::string value;
  // Arrays compare from the left, so level outweighs any number of ids, and ids any number of
  // classes. The levels are 0 for presentation attributes, 1 for sheet rules, 2 for the style
  // attribute, 3 for important rules and 4 for important declarations in the style attribute.
  std::array<uint32_t, 5> rank{};  // level, ids, classes, types, order
};

struct Declarations {
  std::array<std::optional<Declared>, kProps> props;

  void offer(Prop p, std::string value, std::array<uint32_t, 5> rank) {
    // Equal ranks let the newcomer win. Declarations of one block share a rank, so the last one
    // written there takes effect.
    if (!props[p] || props[p]->rank <= rank) props[p] = Declared{std::move(value), rank};
  }
};

// The `font` shorthand split into the four properties; the ones it leaves
// out are reset.
bool expand_font(std::string_view value, Declarations& d, std::array<uint32_t, 5> rank) {
  // For `italic bold 12px/1.5 Foo, serif` the loop stores the style and the weight, stops at the
  // token that starts with a digit and takes everything after it as families. Without a size or
  // families the result is false and `d` is untouched.
  std::vector<std::string_view> tokens;
  size_t i = 0;
  value = trim(value);
  while (i < value.size()) {
    while (i < value.size() && std::isspace(static_cast<unsigned char>(value[i]))) ++i;
    size_t start = i;
    while (i < value.size() && !std::isspace(static_cast<unsigned char>(value[i]))) ++i;
    if (i > start) tokens.push_back(value.substr(start, i - start));
  }
  std::string weight = "normal", style = "normal", stretch = "normal";
  auto size_keyword = [](std::string_view t) {
    for (std::string_view k :
         {"xx-small", "x-small", "small", "medium", "large", "x-large", "xx-large", "larger", "smaller"})
      if (t == k || (t.starts_with(k) && t[k.size()] == '/')) return true;
    return false;
  };
  for (size_t k = 0; k < tokens.size(); ++k) {
    std::string t = lower_ascii(tokens[k]);
    if (t == "normal" || t == "small-caps") continue;
    if (parse_style(t)) {
      style = t;
      continue;
    }
    // The 400 only serves to test whether the token is a weight. The text itself is stored, so
    // `bolder` is still resolved against the real parent in computed.
    if (parse_weight(t, 400)) {
      weight = t;
      continue;
    }
    if (parse_stretch(t)) {
      stretch = t;
      continue;
    }
    if (!(std::isdigit(static_cast<unsigned char>(t[0])) || t[0] == '.' || size_keyword(t))) return false;
    // The size, an optional line height, then the families.
    size_t at = size_t(tokens[k].data() - value.data()) + tokens[k].size();
    // The token is a view into `value`, so the pointer difference is its offset there; `value`
    // must not be trimmed again between the split and this point.
    std::string_view rest = trim(value.substr(at));
    // This handles a line height set apart from the size: in `12px / 1.5 Foo` the slash goes
    // first, then everything up to the next whitespace, which leaves `Foo`.
    if (tokens[k].find('/') == std::string_view::npos && rest.starts_with("/")) {
      rest = trim(rest.substr(1));
      size_t sp = rest.find_first_of(" \t\r\n");
      if (sp == std::string_view::npos) return false;
      rest = trim(rest.substr(sp));
    }
    // The list is checked before anything is offered, so a malformed shorthand sets none of the
    // four properties.
    if (rest.empty() || !parse_families(rest)) return false;
    d.offer(kFamily, std::string(rest), rank);
    d.offer(kWeight, weight, rank);
    d.offer(kStyle, style, rank);
    d.offer(kStretch, stretch, rank);
    return true;
  }
  return false;
}

void declare(std::string_view name, std::string_view value, Declarations& d, std::array<uint32_t, 5> rank) {
  std::string n = lower_ascii(trim(name));
  // The value keeps its case here because it may hold family names; the parsers lowercase the
  // keywords themselves.
  std::string v(trim(value));
  if (n == "font-family")
    d.offer(kFamily, v, rank);
  else if (n == "font-weight")
    d.offer(kWeight, v, rank);
  else if (n == "font-style")
    d.offer(kStyle, v, rank);
  else if (n == "font-stretch")
    d.offer(kStretch, v, rank);
  else if (n == "font")
    expand_font(v, d, rank);
}

// Declarations of a block or a style attribute; `level` for the normal
// ones, `level + 2` for the important ones.
void declare_block(std::string_view block, uint32_t level, std::array<uint32_t, 3> spec, uint32_t order,
                   Declarations& d) {
  // Splitting outside quotes and parentheses keeps a semicolon in a quoted name or a `url(...)`
  // from cutting a declaration in two.
  for (std::string_view decl : split_top(block, ';')) {
    size_t colon = decl.find(':');
    if (colon == std::string_view::npos) continue;
    std::string_view value = trim(decl.substr(colon + 1));
    bool important = false;
    // The last exclamation mark is examined and the spaces around it are trimmed, so `bold !
    // important` counts as important with the value `bold`.
    if (size_t bang = value.rfind('!');
        bang != std::string_view::npos && lower_ascii(trim(value.substr(bang + 1))) == "important") {
      important = true;
      value = trim(value.substr(0, bang));
    }
    declare(decl.substr(0, colon), value, d, {level + (important ? 2u : 0u), spec[0], spec[1], spec[2], order});
  }
}

// ---- Style sheets.

struct Compound {
  std::string type;  // empty for any
  std::vector<std::string> classes;
  std::string id;
  bool child = false;  // joined to the compound before by `>`
};

// A comma-separated selector list yields one Rule per selector, each with its own specificity.
// `offset` means nothing until set_text_fonts has numbered the rules of all sheets.
struct Rule {
  std::vector<Compound> selector;  // left to right
  Declarations declared;           // the font properties its block sets, ranked
  size_t offset = 0;               // where its compounds' marks start in a row
};

// Splits a selector into compounds from left to right: `svg > g .a` gives svg, then g with `child`
// set, then the class a. Selectors with syntax not handled here yield nothing, so their rule is
// never applied.
std::optional<std::vector<Compound>> parse_selector(std::string_view s) {
  std::vector<Compound> out;
  size_t i = 0;
  bool child = false;
  while (i < s.size()) {
    char c = s[i];
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
      continue;
    }
    if (c == '>') {
      // A `>` needs a compound before it and may not follow another `>`; the check after the loop
      // refuses one left dangling at the end.
      if (out.empty() || child) return std::nullopt;
      child = true;
      ++i;
      continue;
    }
    Compound comp;
    comp.child = child;
    child = false;
    bool any = false;
    auto ident = [&] {
      size_t start = i;
      // Bytes from 0x80 up count as part of a name, so the UTF-8 sequences in a non-ASCII class or
      // id stay whole.
      while (i < s.size() &&
             (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '-' || s[i] == '_' || uint8_t(s[i]) >= 0x80))
        ++i;
      return std::string(s.substr(start, i - start));
    };
    while (i < s.size() && !std::isspace(static_cast<unsigned char>(s[i])) && s[i] != '>') {
      if (s[i] == '*') {
        ++i;
      } else if (s[i] == '.') {
        ++i;
        std::string name = ident();
        if (name.empty()) return std::nullopt;
        comp.classes.push_back(std::move(name));
      } else if (s[i] == '#') {
        ++i;
        comp.id = ident();
        if (comp.id.empty()) return std::nullopt;
      } else if (std::isalpha(static_cast<unsigned char>(s[i])) || s[i] == '_') {
        // A type may only open a compound, so `*a` is refused.
        if (any) return std::nullopt;
        comp.type = ident();
      } else {
        return std::nullopt;  // attribute selectors, pseudo-classes, siblings
      }
      any = true;
    }
    out.push_back(std::move(comp));
  }
  if (out.empty() || child) return std::nullopt;
  return out;
}

std::string strip_comments(std::string_view css) {
  std::string out;
  size_t i = 0;
  while (i < css.size()) {
    size_t open = css.find("/*", i);
    if (open == std::string_view::npos) {
      out.append(css.substr(i));
      break;
    }
    out.append(css.substr(i, open - i));
    size_t close = css.find("*/", open + 2);
    // A comment that is never closed swallows the rest of the sheet.
    if (close == std::string_view::npos) break;
    i = close + 2;
  }
  return out;
}

void parse_sheet(std::string_view text, std::vector<Rule>& rules, uint32_t& order) {
  std::string css = strip_comments(text);
  // The views below point into the local `css`. Rules may outlive it because they own their
  // strings.
  std::string_view s = css;
  size_t i = 0;
  while (i < s.size()) {
    size_t open = s.find_first_of("{;", i);
    if (open == std::string_view::npos) return;
    std::string_view prelude = trim(s.substr(i, open - i));
    if (s[open] == ';') {  // an at-rule without a block
      i = open + 1;
      continue;
    }
    // Counts nested braces, so an at-rule that contains whole rules is skipped as one block.
    size_t depth = 1, k = open + 1;
    while (k < s.size() && depth) {
      if (s[k] == '{')
        ++depth;
      else if (s[k] == '}')
        --depth;
      ++k;
    }
    // After a closed block `k` is one past its brace, which is left out: in `a{b}` open is 1 and k
    // is 4, giving the single character `b`. If the sheet ends inside the block, everything up to
    // the end belongs to it.
    std::string_view block = s.substr(open + 1, (depth ? k : k - 1) - open - 1);
    i = k;
    if (prelude.starts_with("@")) continue;  // media queries, font faces
    for (std::string_view sel : split_top(prelude, ',')) {
      auto compounds = parse_selector(trim(sel));
      // Only the selector that cannot be read is left out; the others in the list still become
      // rules.
      if (!compounds) continue;
      Rule r;
      std::array<uint32_t, 3> spec{};
      // Adds up the specificity over all compounds: `svg > text.big` gives no ids, one class and
      // two types.
      for (const Compound& c : *compounds) {
        spec[0] += c.id.empty() ? 0 : 1;
        spec[1] += uint32_t(c.classes.size());
        spec[2] += c.type.empty() ? 0 : 1;
      }
      // The block is read once here, not at each element it matches; a
      // rule that sets no font property cannot change a face and is not
      // matched at all.
      declare_block(block, 1, spec, order++, r.declared);
      if (std::none_of(r.declared.props.begin(), r.declared.props.end(), [](const auto& p) { return p.has_value(); }))
        continue;
      r.selector = std::move(*compounds);
      rules.push_back(std::move(r));
    }
  }
}

// A missing attribute and an empty one both give an empty string; callers for whom the difference
// matters ask xmlHasProp first. xmlGetProp hands over an allocated copy, which is freed here.
std::string prop_text(xmlNodePtr n, const char* name) {
  xmlChar* v = xmlGetProp(n, reinterpret_cast<const xmlChar*>(name));
  std::string s = v ? reinterpret_cast<const char*>(v) : "";
  xmlFree(v);
  return s;
}

// What compounds look at in an element, read from it once: an element's
// class list may be long and is met by every compound of every rule.
struct ElementKeys {
  // `type` points into the node and `classes` into `class_text`, so the node must outlive this
  // object.
  std::string_view type;
  std::string id;
  std::unordered_set<std::string_view> classes;
  std::string class_text;

  explicit ElementKeys(xmlNodePtr n)
      : type(reinterpret_cast<const char*>(n->name)), id(prop_text(n, "id")), class_text(prop_text(n, "class")) {
    std::string_view s = class_text;
    size_t i = 0;
    while (i < s.size()) {
      while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
      size_t start = i;
      while (i < s.size() && !std::isspace(static_cast<unsigned char>(s[i]))) ++i;
      if (i > start) classes.insert(s.substr(start, i - start));
    }
  }
  // Copying is forbidden because the copied class views would still point into the text of the
  // source object.
  ElementKeys(const ElementKeys&) = delete;
  ElementKeys& operator=(const ElementKeys&) = delete;
};

// Every condition that is present must hold, compared with case; a compound made of `*` alone has
// none and matches any element.
bool matches_compound(const ElementKeys& n, const Compound& c) {
  if (!c.type.empty() && c.type != n.type) return false;
  if (!c.id.empty() && n.id != c.id) return false;
  for (const std::string& want : c.classes)
    if (!n.classes.contains(want)) return false;
  return true;
}

// The marks of one element for every rule: for each compound, whether the
// selector up to it can end at this element (`ends`) and whether it can
// end here or at an ancestor (`reached`). An element's marks follow from its
// parent's alone: a compound after a child combinator needs its predecessor
// to end at the parent, one after a descendant combinator needs it reached
// there. So each element costs one look at each compound, however deep it
// stands and however many ways a selector could be laid over its ancestors.
struct Marks {
  std::vector<uint8_t> ends, reached;
};

// `parent` and `out` must be different objects, since `out` is cleared first. Take svg, g, a and
// text, each inside the one before: with `g text`, g is still marked reached at a, so the selector
// ends at text. With `g > text` it would have to end at a itself, and the rule does not match.
void mark(const ElementKeys& n, const std::vector<Rule>& rules, const Marks& parent, Marks& out) {
  size_t total = parent.ends.size();
  out.ends.assign(total, 0);
  out.reached.assign(total, 0);
  for (const Rule& r : rules) {
    const size_t o = r.offset;
    for (size_t k = 0; k < r.selector.size(); ++k) {
      const Compound& c = r.selector[k];
      bool after = k == 0 || (c.child ? parent.ends[o + k - 1] : parent.reached[o + k - 1]);
      out.ends[o + k] = after && matches_compound(n, c);
      out.reached[o + k] = parent.reached[o + k] || out.ends[o + k];
    }
  }
}

// A link counts only inside text, as elsewhere it may wrap shapes.
bool is_text_element(std::string_view name, bool in_text) {
  return name == "text" || name == "tspan" || name == "textPath" || name == "tref" || (in_text && name == "a");
}

struct TextPass {
  // The rules must be complete and numbered, and the first row of marks in place, before walk
  // starts. Every use of `resolver` and `db` below happens under `lock`.
  std::vector<Rule> rules;
  std::mutex& lock;
  FontResolver& resolver;
  std::shared_ptr<FontDatabase>& db;
  std::vector<Marks> marks;  // one for each element from the root down, after the marks above the root

  Props computed(xmlNodePtr n, const Props& parent, const Marks& own) {
    Declarations d;
    for (const char* attr : {"font-family", "font-weight", "font-style", "font-stretch"})
      if (xmlHasProp(n, reinterpret_cast<const xmlChar*>(attr))) declare(attr, prop_text(n, attr), d, {0, 0, 0, 0, 0});
    for (const Rule& r : rules) {
      // A rule applies to this element when its last compound ends here.
      if (!own.ends[r.offset + r.selector.size() - 1]) continue;
      for (size_t k = 0; k < kProps; ++k)
        if (const auto& p = r.declared.props[k]) d.offer(Prop(k), p->value, p->rank);
    }
    if (xmlHasProp(n, reinterpret_cast<const xmlChar*>("style")))
      declare_block(prop_text(n, "style"), 2, {0, 0, 0}, 0, d);

    // Starting from the parent's values makes inheritance the default: a property that is
    // undeclared, or whose value cannot be parsed, stays as it was there.
    Props p = parent;
    // `inherit` and `unset` amount to the same for these properties, since all four inherit. The
    // original spelling is returned for the sake of family names.
    auto value = [&](Prop k) -> std::optional<std::string> {
      if (!d.props[k]) return std::nullopt;
      std::string v = lower_ascii(d.props[k]->value);
      if (v == "inherit" || v == "unset") return std::nullopt;
      return d.props[k]->value;
    };
    auto initial = [&](Prop k) { return d.props[k] && lower_ascii(d.props[k]->value) == "initial"; };
    if (initial(kFamily))
      p.families.reset();
    else if (auto v = value(kFamily))
      if (auto f = parse_families(*v)) p.families = std::make_shared<const std::vector<FamilyName>>(std::move(*f));
    if (initial(kWeight))
      p.weight = 400;
    else if (auto v = value(kWeight))
      if (auto w = parse_weight(*v, parent.weight)) p.weight = *w;
    if (initial(kStyle))
      p.style = text::FontStyle::Normal;
    else if (auto v = value(kStyle))
      if (auto s = parse_style(*v)) p.style = *s;
    if (initial(kStretch))
      p.stretch = Stretch::Normal;
    else if (auto v = value(kStretch))
      if (auto s = parse_stretch(*v)) p.stretch = *s;
    return p;
  }

  // The characters the element's own text holds.
  static std::u32string own_text(xmlNodePtr n) {
    std::u32string out;
    for (xmlNodePtr c = n->children; c; c = c->next) {
      // Only direct children are read. Text inside a nested tspan is handled when walk reaches
      // that element, with that element's own properties.
      if (c->type != XML_TEXT_NODE && c->type != XML_CDATA_SECTION_NODE && c->type != XML_ENTITY_REF_NODE) continue;
      xmlChar* t = xmlNodeGetContent(c);
      if (!t) continue;
      std::string_view s = reinterpret_cast<const char*>(t);
      int32_t i = 0, len = int32_t(s.size());
      while (i < len) {
        UChar32 ch = 0;
        // Malformed bytes come out as a negative value and are dropped.
        U8_NEXT(reinterpret_cast<const uint8_t*>(s.data()), i, len, ch);
        if (ch >= 0) out.push_back(char32_t(ch));
      }
      xmlFree(t);
    }
    return out;
  }

  // The face of a family list and variant, looked up once for all the
  // texts that share them.
  using RequestKey = std::tuple<std::shared_ptr<const std::vector<FamilyName>>, uint16_t, int, int>;
  // Lists are compared by address, not by content, which is cheap however long they are. Equal
  // lists parsed at two elements merely cost a second lookup. The key holds the pointer, so the
  // list stays alive and its address cannot pass to another list.
  std::map<RequestKey, std::optional<FaceId>> first_faces;

  std::optional<FaceId> first_face(const Props& p) {
    RequestKey key{p.families, p.weight, int(p.style), int(p.stretch)};
    if (auto it = first_faces.find(key); it != first_faces.end()) return it->second;
    FontRequest request{p.families ? *p.families : std::vector<FamilyName>{}, p.weight, p.style, p.stretch};
    std::optional<FaceId> id;
    {
      std::lock_guard guard(lock);
      id = resolver.select_font(request, db);
    }
    // A lookup without result is stored too and is not repeated.
    first_faces.emplace(std::move(key), id);
    return id;
  }

  void fonts_for(xmlNodePtr n, const Props& p) {
    std::u32string chars = own_text(n);
    if (chars.empty()) return;
    std::vector<FaceId> faces;
    if (auto id = first_face(p)) faces.push_back(*id);
    std::unordered_set<char32_t> asked;
    for (char32_t c : chars) {
      // Controls and invisible formatting characters need no face.
      if (c < 0x20 || (c >= 0x7F && c < 0xA0) || u_hasBinaryProperty(UChar32(c), UCHAR_DEFAULT_IGNORABLE_CODE_POINT))
        continue;
      // Each distinct character is looked at once per element.
      if (!asked.insert(c).second) continue;
      // The guard also covers the coverage test, because font() returns a pointer into the
      // resolver's own map.
      std::lock_guard guard(lock);
      bool covered = std::any_of(faces.begin(), faces.end(), [&](FaceId id) {
        const text::Font* f = resolver.font(id);
        return f && f->info().coverage.contains(uint32_t(c));
      });
      if (covered) continue;
      // The faces found so far are excluded, and the first of them is the model for the new one. A
      // face added here may cover later characters as well, so the list grows only when a
      // character needs it.
      if (auto id = resolver.select_fallback(c, faces, db)) faces.push_back(*id);
    }
    if (faces.empty()) return;
    std::string style = prop_text(n, "style");
    // Appended at the end so that it beats an earlier family of equal importance in the same
    // attribute. Faces 0 and 2 give `font-family:"lanyx svg face 0","lanyx svg face 2"`.
    style += style.empty() ? "font-family:" : ";font-family:";
    for (size_t i = 0; i < faces.size(); ++i) style += (i ? ",\"" : "\"") + face_family(faces[i]) + "\"";
    xmlSetProp(n, reinterpret_cast<const xmlChar*>("style"), reinterpret_cast<const xmlChar*>(style.c_str()));
  }

  void walk(xmlNodePtr n, const Props& parent, bool in_text, int depth) {
    for (; n; n = n->next) {
      if (n->type != XML_ELEMENT_NODE) continue;
      std::string_view name = reinterpret_cast<const char*>(n->name);
      // Depth d reads row d and writes row d + 1. Siblings reuse the same row, since mark
      // overwrites it entirely. The vector grows before any reference to a row is taken, as
      // growing may move the rows.
      if (marks.size() < size_t(depth) + 2) marks.emplace_back();
      {
        ElementKeys keys(n);
        mark(keys, rules, marks[size_t(depth)], marks[size_t(depth) + 1]);
      }
      // This must come before fonts_for, which rewrites the style attribute read here. Children
      // receive `p`, so they inherit the families the document asked for and not the generated
      // names.
      Props p = computed(n, parent, marks[size_t(depth) + 1]);
      bool text = is_text_element(name, in_text);
      if (text) fonts_for(n, p);
      // Deeper than any real drawing; the renderer's own limits come first.
      if (depth < 512) walk(n->children, p, in_text || text, depth + 1);
    }
  }
};

// Visits the elements in document order, which gives the rules of a later style element the higher
// order numbers.
void collect_sheets(xmlNodePtr n, std::vector<Rule>& rules, uint32_t& order, int depth) {
  for (; n; n = n->next) {
    if (n->type != XML_ELEMENT_NODE) continue;
    if (std::strcmp(reinterpret_cast<const char*>(n->name), "style") == 0) {
      xmlChar* t = xmlNodeGetContent(n);
      if (t) parse_sheet(reinterpret_cast<const char*>(t), rules, order);
      xmlFree(t);
    }
    if (depth < 512) collect_sheets(n->children, rules, order, depth + 1);
  }
}

}  // namespace

void set_text_fonts(xmlDocPtr doc, std::mutex& lock, FontResolver& resolver, std::shared_ptr<FontDatabase>& db) {
  xmlNodePtr root = xmlDocGetRootElement(doc);
  TextPass pass{{}, lock, resolver, db, {}, {}};
  uint32_t order = 0;
  // All sheets are read before any element is matched, because a style element may stand after the
  // text it applies to. For a document without a root both passes simply do nothing.
  collect_sheets(root, pass.rules, order, 0);
  size_t total = 0;
  for (Rule& r : pass.rules) {
    // Gives each rule its own stretch in a row of marks: rules with two and three compounds start
    // at 0 and 2, and a row has five entries.
    r.offset = total;
    total += r.selector.size();
  }
  // The row above the root is all zero, so at the root only the first compound of a selector can
  // match. mark takes the length of every further row from it.
  pass.marks.emplace_back();
  pass.marks[0].ends.assign(total, 0);
  pass.marks[0].reached.assign(total, 0);
  pass.walk(root, Props{}, false, 0);
}

}  // namespace lanyx_library::visualize::svg
