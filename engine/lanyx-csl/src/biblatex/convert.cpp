// BibLaTeX entries to the processor's record: types, inheritance, names,
// dates and the common fields.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "internal.hpp"
#include "lanyx_csl/iso_date.hpp"

namespace lanyx_csl::biblatex {

namespace detail {
namespace {

struct TypeFail {
  Error error;
};

[[noreturn]] void type_error(const RawField& f, std::string what) {
  throw TypeFail{Error{Error::Kind::Type, f.start, f.end, std::move(what)}};
}

std::string trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return std::string(s);
}

// The CSL type of an entry type (and, for articles, its subtype).
std::string csl_type(const std::string& type, const RawField* subtype) {
  static const std::unordered_map<std::string_view, std::string_view> kTypes = {
      {"article", "article-journal"},
      {"book", "book"},
      {"mvbook", "book"},
      {"inbook", "chapter"},
      {"bookinbook", "chapter"},
      {"suppbook", "chapter"},
      {"booklet", "pamphlet"},
      {"collection", "book"},
      {"mvcollection", "book"},
      {"incollection", "chapter"},
      {"suppcollection", "chapter"},
      {"dataset", "dataset"},
      {"manual", "report"},
      {"misc", "document"},
      {"online", "webpage"},
      {"electronic", "webpage"},
      {"www", "webpage"},
      {"patent", "patent"},
      {"periodical", "periodical"},
      {"suppperiodical", "article-journal"},
      {"proceedings", "book"},
      {"mvproceedings", "book"},
      {"inproceedings", "paper-conference"},
      {"conference", "paper-conference"},
      {"reference", "book"},
      {"mvreference", "book"},
      {"inreference", "entry"},
      {"report", "report"},
      {"techreport", "report"},
      {"software", "software"},
      {"thesis", "thesis"},
      {"mastersthesis", "thesis"},
      {"phdthesis", "thesis"},
      {"unpublished", "manuscript"},
      {"artwork", "graphic"},
      {"audio", "song"},
      {"image", "graphic"},
      {"jurisdiction", "legal_case"},
      {"legislation", "legislation"},
      {"legal", "treaty"},
      {"letter", "personal_communication"},
      {"movie", "motion_picture"},
      {"video", "motion_picture"},
      {"music", "song"},
      {"performance", "performance"},
      {"review", "review"},
      {"standard", "standard"},
  };
  auto it = kTypes.find(type);
  std::string out = it == kTypes.end() ? "document" : std::string(it->second);
  if (out == "article-journal" && subtype) {
    std::string sub = lower(trim(to_plain(subtype->value())));
    if (sub == "magazine") out = "article-magazine";
    if (sub == "newspaper") out = "article-newspaper";
  }
  return out;
}

// ---- Inheritance.

const std::set<std::string_view>& not_inherited() {
  static const std::set<std::string_view> s = {
      "ids",         "crossref",  "xref",           "entryset", "entrysubtype",   "execute",
      "label",       "options",   "presort",        "related",  "relatedoptions", "relatedstring",
      "relatedtype", "shorthand", "shorthandintro", "sortkey",  "sortname",       "sortshorthand",
      "sorttitle",   "sortyear",  "xdata"};
  return s;
}

bool is_multivolume(std::string_view t) { return t.size() > 2 && t.substr(0, 2) == "mv"; }
bool is_book_like(std::string_view t) {
  return t == "book" || t == "collection" || t == "proceedings" || t == "reference" || is_multivolume(t);
}

// The field name a child takes a parent's field under.
std::string mapped_name(const std::string& field, std::string_view parent, std::string_view child) {
  static const char* kTitles[] = {"title", "subtitle", "titleaddon", "shorttitle"};
  bool title_field = std::find(std::begin(kTitles), std::end(kTitles), field) != std::end(kTitles);
  if (title_field) {
    if (field == "shorttitle") return "";
    std::string suffix = field == "title" ? "title" : field == "subtitle" ? "subtitle" : "titleaddon";
    if (parent == "periodical") return field == "title" ? "journaltitle" : "journal" + suffix;
    if (is_multivolume(parent) && !is_multivolume(child)) return "main" + suffix;
    if (is_book_like(parent)) return "book" + suffix;
    return "";
  }
  if (field == "author" && is_book_like(parent) && (child == "inbook" || child == "bookinbook" || child == "suppbook"))
    return "bookauthor";
  return field;
}

// Inheritance runs in two passes, neither of them recursive. The first
// measures every entry's chain of parents (a file may chain all its
// entries, listed parent first or child first) and refuses a cycle, at the
// first entry in the file's order that has one. The second takes in the
// parents' fields shallowest first, so that each parent is whole before its
// children read it, and each entry takes every field name once. A child
// holds its parent's text, not a copy, so a parent's size counts once
// however many children it has; what is bounded is the number of fields
// taken in, refused at the entry that takes the file past it.
class Resolver {
 public:
  explicit Resolver(std::vector<RawEntry>& entries) : entries_(entries) {
    for (size_t i = 0; i < entries_.size(); ++i) {
      by_key_.emplace(lower(entries_[i].key), i);  // the first entry of a key is the parent
    }
  }

  void resolve_all() {
    measure_all();
    uint32_t deepest = 0;
    for (uint32_t d : depth_) deepest = std::max(deepest, d);
    std::vector<std::vector<size_t>> by_depth(entries_.empty() ? 0 : size_t(deepest) + 1);
    for (size_t i = 0; i < entries_.size(); ++i) by_depth[depth_[i]].push_back(i);
    for (const auto& level : by_depth)
      for (size_t i : level) take_in(i);
  }

 private:
  static constexpr uint32_t kUnmeasured = UINT32_MAX, kOnPath = UINT32_MAX - 1;

  // The parents of an entry: its xdata entries in the order listed, then
  // its crossref parent. Keys that name no entry are left out.
  std::vector<size_t> parents(size_t i) const {
    std::vector<size_t> out;
    const RawEntry& e = entries_[i];
    if (const RawField* x = e.get("xdata")) {
      const std::string& list = x->value();
      size_t s = 0;
      while (s <= list.size()) {
        size_t c = list.find(',', s);
        if (c == std::string::npos) c = list.size();
        std::string key = lower(trim(std::string_view(list).substr(s, c - s)));
        s = c + 1;
        if (key.empty()) continue;
        if (auto it = by_key_.find(key); it != by_key_.end()) out.push_back(it->second);
      }
    }
    if (const RawField* x = e.get("crossref")) {
      if (auto it = by_key_.find(lower(trim(x->value()))); it != by_key_.end()) out.push_back(it->second);
    }
    return out;
  }

  [[noreturn]] void refuse(size_t at, const char* what) const {
    const RawEntry& e = entries_[at];
    throw TypeFail{Error{Error::Kind::Type, e.start, e.end, what}};
  }

  // Refuses the file at the entry that reaches a bound, naming it by its key
  // (its first 64 bytes, cut at a character's start).
  [[noreturn]] void refuse_named(size_t at, const char* what) const {
    const RawEntry& e = entries_[at];
    size_t cut = std::min<size_t>(e.key.size(), 64);
    while (cut < e.key.size() && cut > 0 && (static_cast<unsigned char>(e.key[cut]) & 0xC0) == 0x80) cut--;
    std::string message =
        std::string(what) + " at entry \"" + e.key.substr(0, cut) + (cut < e.key.size() ? "...\"" : "\"");
    throw TypeFail{Error{Error::Kind::Type, e.start, e.end, std::move(message)}};
  }

  // The depth of every entry: 0 without parents, else one more than its
  // deepest parent.
  void measure_all() {
    depth_.assign(entries_.size(), kUnmeasured);
    parents_.assign(entries_.size(), {});
    struct Frame {
      size_t entry, next = 0;
    };
    std::vector<Frame> stack;
    for (size_t root = 0; root < entries_.size(); ++root) {
      if (depth_[root] != kUnmeasured) continue;
      depth_[root] = kOnPath;
      parents_[root] = parents(root);
      stack.push_back({root});
      while (!stack.empty()) {
        Frame& f = stack.back();
        const std::vector<size_t>& ps = parents_[f.entry];
        if (f.next < ps.size()) {
          size_t p = ps[f.next++];
          if (depth_[p] == kOnPath) refuse(root, "cyclic crossref or xdata inheritance");
          if (depth_[p] == kUnmeasured) {
            depth_[p] = kOnPath;
            parents_[p] = parents(p);
            stack.push_back({p});
          }
          continue;
        }
        uint32_t d = 0;
        for (size_t p : ps) d = std::max(d, depth_[p] + 1);
        depth_[f.entry] = d;
        stack.pop_back();
      }
    }
  }

  void take_in(size_t i) {
    RawEntry& e = entries_[i];
    // The names of the fields the entry has so far, looked up once each: a
    // parent of many fields is taken in in one pass, and a name a parent
    // gives twice (its own title and the one it took as a book title) comes
    // in once.
    std::unordered_set<std::string> have;
    for (auto& [name, f] : e.fields) have.insert(name);
    const RawField* cross = e.get("crossref");
    std::optional<size_t> crossref_parent;
    if (cross) {
      if (auto it = by_key_.find(lower(trim(cross->value()))); it != by_key_.end()) crossref_parent = it->second;
    }
    std::vector<std::pair<std::string, RawField>> add;
    for (size_t k = 0; k < parents_[i].size(); ++k) {
      RawEntry& parent = entries_[parents_[i][k]];
      // The crossref parent is the last one listed; xdata fields come in as
      // written, crossref fields under the names a child takes them by.
      bool by_crossref = crossref_parent && k + 1 == parents_[i].size();
      for (auto& [name, f] : parent.fields) {
        if (not_inherited().count(name)) continue;
        std::string to = by_crossref ? mapped_name(name, parent.type, e.type) : name;
        if (to.empty() || !have.insert(to).second) continue;
        if (++inherited_ > kMaxInheritedFields) refuse_named(i, "crossref or xdata inheritance too large");
        f.shared = true;
        add.emplace_back(std::move(to), f);
      }
    }
    for (auto& a : add) e.fields.push_back(std::move(a));
  }

  std::vector<RawEntry>& entries_;
  std::unordered_map<std::string, size_t> by_key_;
  std::vector<uint32_t> depth_;
  std::vector<std::vector<size_t>> parents_;
  size_t inherited_ = 0;
};

// ---- Names.

// Splits at level-0 occurrences of `sep` (a word between spaces, any case).
std::vector<std::string> split_names(std::string_view s) {
  std::vector<std::string> out;
  size_t depth = 0, start = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '{') depth++;
    if (c == '}' && depth) depth--;
    if (depth == 0 && std::isspace(static_cast<unsigned char>(c)) && i + 4 < s.size() &&
        std::tolower(static_cast<unsigned char>(s[i + 1])) == 'a' &&
        std::tolower(static_cast<unsigned char>(s[i + 2])) == 'n' &&
        std::tolower(static_cast<unsigned char>(s[i + 3])) == 'd' &&
        std::isspace(static_cast<unsigned char>(s[i + 4]))) {
      out.push_back(trim(s.substr(start, i - start)));
      start = i + 5;
      i += 3;
    }
  }
  out.push_back(trim(s.substr(start)));
  return out;
}

std::vector<std::string> split_level0(std::string_view s, char sep) {
  std::vector<std::string> out;
  size_t depth = 0, start = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '{') depth++;
    if (s[i] == '}' && depth) depth--;
    if (depth == 0 && s[i] == sep) {
      out.push_back(trim(s.substr(start, i - start)));
      start = i + 1;
    }
  }
  out.push_back(trim(s.substr(start)));
  return out;
}

std::vector<std::string> words(std::string_view s) {
  std::vector<std::string> out;
  size_t depth = 0;
  std::string cur;
  for (char c : s) {
    if (c == '{') depth++;
    if (c == '}' && depth) depth--;
    if (depth == 0 && (std::isspace(static_cast<unsigned char>(c)) || c == '~')) {
      if (!cur.empty()) out.push_back(std::move(cur));
      cur.clear();
      continue;
    }
    cur += c;
  }
  if (!cur.empty()) out.push_back(std::move(cur));
  return out;
}

// A word starts a particle when its first letter at brace level 0 is lower
// case ("van", "de", "della").
bool is_von(const std::string& w) {
  for (char c : w) {
    if (c == '{' || c == '}' || c == '\\') return false;
    if (std::isalpha(static_cast<unsigned char>(c))) return std::islower(static_cast<unsigned char>(c));
  }
  return false;
}

std::string join_plain(const std::vector<std::string>& ws, size_t from, size_t to) {
  std::string out;
  for (size_t i = from; i < to; ++i) {
    if (i > from) out += ' ';
    out += ws[i];
  }
  return trim(to_plain(out));
}

Name parse_name(const std::string& raw, const RawField& f) {
  Name n;
  // A name wholly in braces is kept as written: an institution.
  if (raw.size() >= 2 && raw.front() == '{' && raw.back() == '}') {
    size_t depth = 0;
    bool whole = true;
    for (size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] == '{') depth++;
      if (raw[i] == '}' && --depth == 0 && i + 1 < raw.size()) whole = false;
    }
    if (whole) {
      n.literal = trim(to_plain(raw));
      return n;
    }
  }
  std::vector<std::string> parts = split_level0(raw, ',');
  // The key-value form: family=..., given=..., prefix=..., suffix=...
  bool key_value = !parts.empty() && std::all_of(parts.begin(), parts.end(), [](const std::string& p) {
    size_t eq = p.find('=');
    if (eq == std::string::npos) return false;
    std::string k = lower(trim(p.substr(0, eq)));
    return k == "family" || k == "given" || k == "prefix" || k == "suffix" || k == "useprefix" || k == "given-i" ||
           k == "family-i" || k == "prefix-i" || k == "suffix-i";
  });
  if (key_value) {
    std::string prefix;
    bool use_prefix = false;
    for (const auto& p : parts) {
      size_t eq = p.find('=');
      std::string k = lower(trim(p.substr(0, eq)));
      std::string v = trim(to_plain(trim(p.substr(eq + 1))));
      if (k == "family") n.family = v;
      if (k == "given") n.given = v;
      if (k == "prefix") prefix = v;
      if (k == "suffix") n.suffix = v;
      if (k == "useprefix") use_prefix = lower(v) == "true";
    }
    (use_prefix ? n.non_dropping_particle : n.dropping_particle) = prefix;
    if (n.family.empty()) type_error(f, "name without family name");
    return n;
  }
  if (parts.size() > 3) type_error(f, "too many commas in name");
  std::vector<std::string> first;
  std::vector<std::string> lastpart;
  if (parts.size() == 1) {
    std::vector<std::string> ws = words(parts[0]);
    if (ws.empty()) type_error(f, "empty name");
    // "First von Last": the particle runs from the first lower-case word
    // to the last one before the final word.
    size_t von_start = ws.size() - 1, von_end = ws.size() - 1;
    for (size_t i = 0; i + 1 < ws.size(); ++i)
      if (is_von(ws[i])) {
        von_start = i;
        break;
      }
    if (von_start < ws.size() - 1) {
      von_end = von_start;
      for (size_t i = von_start; i + 1 < ws.size(); ++i)
        if (is_von(ws[i])) von_end = i + 1;
    }
    n.given = join_plain(ws, 0, von_start);
    n.non_dropping_particle = join_plain(ws, von_start, von_end);
    n.family = join_plain(ws, von_end, ws.size());
    return n;
  }
  // "von Last, First" and "von Last, Jr, First".
  std::vector<std::string> ws = words(parts[0]);
  if (ws.empty()) type_error(f, "name without family name");
  size_t von_end = 0;
  for (size_t i = 0; i + 1 < ws.size(); ++i)
    if (is_von(ws[i])) von_end = i + 1;
  n.non_dropping_particle = join_plain(ws, 0, von_end);
  n.family = join_plain(ws, von_end, ws.size());
  if (parts.size() == 3) {
    n.suffix = trim(to_plain(parts[1]));
    n.given = trim(to_plain(parts[2]));
  } else {
    n.given = trim(to_plain(parts[1]));
  }
  return n;
}

// ---- Fields.

// What the entries of one file make of the fields they share with others,
// made once: each of 10,000 children of a parent with a 70 KB abstract
// holds the one abstract, not a copy of it. A value is found by how it is
// made and the texts it is made of.
struct Shares {
  enum How : uint8_t {
    Text,
    Plain,
    LowerPlain,
    Number,
    Names,
    Date,
    Title,
    Publisher,
    Genre,
    Url,
    Eprint,
    Pages,
    PageFirst,
    YearMonth,
    Language
  };
  using Key = std::tuple<How, const void*, const void*, const void*>;
  struct NameList {
    Shared<std::vector<Name>> names;
    bool et_al = false;
  };
  std::map<Key, Shared<RichText>> texts;
  std::map<Key, Shared<std::string>> numbers;
  std::map<Key, NameList> names;
  std::map<Key, Shared<lanyx_csl::Date>> dates;

  // The value `make` gives for the fields, once for all the entries that
  // share one of them; a value no other entry can hold is made afresh.
  template <class V, class Make>
  static V get(std::map<Key, V>& memo, How how, std::initializer_list<const RawField*> fields, Make make) {
    const void* texts_of[3] = {};
    bool shared = false;
    size_t k = 0;
    for (const RawField* f : fields) {
      if (f) {
        shared |= f->shared;
        texts_of[k] = f->text.get();
      }
      k++;
    }
    if (!shared) return V(make());
    Key key{how, texts_of[0], texts_of[1], texts_of[2]};
    if (auto it = memo.find(key); it != memo.end()) return it->second;
    V v(make());
    memo.emplace(key, v);
    return v;
  }
};

struct Builder {
  const RawEntry& raw;
  Shares& shares;
  Entry e;

  const RawField* get(std::string_view name) const { return raw.get(name); }
  // A field as plain text, and in lower case: made once for a shared field,
  // whose children would otherwise each read it again.
  Shared<std::string> plain(const RawField* f) const {
    if (!f) return Shared<std::string>();
    return Shares::get(shares.numbers, Shares::Plain, {f}, [&] { return trim(to_plain(f->value())); });
  }
  Shared<std::string> lower_plain(const RawField* f) const {
    if (!f) return Shared<std::string>();
    return Shares::get(shares.numbers, Shares::LowerPlain, {f}, [&] { return lower(*plain(f)); });
  }
  Shared<RichText> rich(Shares::How how, const RawField* f) {
    return Shares::get(shares.texts, how, {f}, [&] { return to_rich(trim(f->value())); });
  }

  void text(const char* var, std::string_view field) {
    if (const RawField* f = get(field); f && !e.text(var)) e.ordinary[var] = rich(Shares::Text, f);
  }
  void number(const char* var, std::string_view field) {
    if (const RawField* f = get(field); f && !e.number(var))
      e.numbers[var] = Shares::get(shares.numbers, Shares::Number, {f}, [&] { return trim(to_plain(f->value())); });
  }
  void names(const char* var, std::string_view field) {
    const RawField* f = get(field);
    if (!f || e.name_list(var)) return;
    Shares::NameList list = Shares::get(shares.names, Shares::Names, {f}, [&] {
      std::vector<Name> out;
      bool et_al = false;
      for (const std::string& one : split_names(f->value())) {
        if (one.empty()) type_error(*f, "empty name");
        if (lower(one) == "others") {
          et_al = true;
          break;
        }
        out.push_back(parse_name(one, *f));
      }
      return Shares::NameList{std::move(out), et_al};
    });
    if (list.et_al) e.et_al.push_back(var);
    e.names[var] = list.names;
  }
  void date(const char* var, std::string_view field) {
    const RawField* f = get(field);
    if (!f) return;
    e.dates[var] = Shares::get(shares.dates, Shares::Date, {f}, [&] {
      // Dates are read as written: a "~" marks an approximate date here.
      std::string text;
      for (char c : f->value())
        if (c != '{' && c != '}') text += c;
      auto d = parse_iso_date(text);
      if (auto* err = std::get_if<std::string>(&d)) type_error(*f, *err);
      return std::get<lanyx_csl::Date>(std::move(d));
    });
  }
  // A title with its subtitle and addition.
  void title(const char* var, const std::string& main, const std::string& sub, const std::string& addon) {
    const RawField* f = get(main);
    if (!f || e.text(var)) return;
    const RawField* subtitle = get(sub);
    const RawField* addition = get(addon);
    e.ordinary[var] = Shares::get(shares.texts, Shares::Title, {f, subtitle, addition}, [&] {
      RichText t = to_rich(trim(f->value()));
      auto push = [&](const RawField* g, const char* sep) {
        if (!g) return;
        t.nodes.push_back({RichText::Text, sep, {}});
        RichText more = to_rich(trim(g->value()));
        for (auto& n : more.nodes) t.nodes.push_back(std::move(n));
      };
      push(subtitle, ": ");
      push(addition, ". ");
      return t;
    });
  }
  // The older year-and-month form.
  void year_month() {
    const RawField* y = get("year");
    if (!y || e.dates.count("issued")) return;
    const RawField* m = get("month");
    e.dates["issued"] = Shares::get(shares.dates, Shares::YearMonth, {y, m}, [&] {
      std::string year = trim(to_plain(y->value()));
      lanyx_csl::Date d;
      DateParts p;
      bool digits = !year.empty() && std::all_of(year.begin() + (year[0] == '-' ? 1 : 0), year.end(),
                                                 [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
      if (!digits || year.size() > 10 || year == "-") {
        d.literal = year;
        return d;
      }
      p.has_year = true;
      p.year = std::stoll(year);
      if (m) {
        std::string month = lower(trim(to_plain(m->value())));
        static const char* kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                        "jul", "aug", "sep", "oct", "nov", "dec"};
        int v = 0;
        if (!month.empty() &&
            std::all_of(month.begin(), month.end(),
                        [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }) &&
            month.size() <= 2) {
          v = std::stoi(month);
        } else {
          for (int k = 0; k < 12; k++)
            if (month.substr(0, 3) == kMonths[k]) v = k + 1;
        }
        if (v < 1 || v > 12) type_error(*m, "date out of range");
        p.month = v;
      }
      d.start = p;
      return d;
    });
  }
};

// The language of a `langid` as a BCP 47 tag.
std::string language_tag(const std::string& langid) {
  static const std::unordered_map<std::string_view, std::string_view> kLangs = {
      {"english", "en"},       {"american", "en-US"},    {"british", "en-GB"},      {"canadian", "en-CA"},
      {"australian", "en-AU"}, {"german", "de-DE"},      {"ngerman", "de-DE"},      {"austrian", "de-AT"},
      {"naustrian", "de-AT"},  {"swissgerman", "de-CH"}, {"nswissgerman", "de-CH"}, {"french", "fr-FR"},
      {"spanish", "es-ES"},    {"italian", "it-IT"},     {"dutch", "nl-NL"},        {"portuguese", "pt-PT"},
      {"brazilian", "pt-BR"},  {"russian", "ru-RU"},     {"polish", "pl-PL"},       {"czech", "cs-CZ"},
      {"swedish", "sv-SE"},    {"danish", "da-DK"},      {"norwegian", "nb-NO"},    {"finnish", "fi-FI"},
      {"greek", "el-GR"},      {"turkish", "tr-TR"},     {"japanese", "ja-JP"},     {"chinese", "zh-CN"},
      {"korean", "ko-KR"},     {"latin", "la"},          {"hungarian", "hu-HU"},    {"ukrainian", "uk-UA"},
  };
  auto it = kLangs.find(lower(langid));
  return it == kLangs.end() ? langid : std::string(it->second);
}

Entry convert(const RawEntry& raw, Shares& shares) {
  Builder b{raw, shares, {}};
  Entry& e = b.e;
  e.key = raw.key;
  e.type = csl_type(raw.type, raw.get("entrysubtype"));

  b.names("author", "author");
  b.names("editor", "editor");
  b.names("translator", "translator");
  b.names("container-author", "bookauthor");
  b.names("collection-editor", "editora");
  b.names("original-author", "origauthor");

  b.title("title", "title", "subtitle", "titleaddon");
  b.text("title-short", "shorttitle");
  b.title("container-title", "booktitle", "booksubtitle", "booktitleaddon");
  b.title("container-title", "journaltitle", "journalsubtitle", "journaltitleaddon");
  b.title("container-title", "journal", "journalsubtitle", "journaltitleaddon");
  b.text("container-title-short", "shortjournal");
  b.text("collection-title", "series");
  b.title("collection-title", "maintitle", "mainsubtitle", "maintitleaddon");
  b.text("event-title", "eventtitle");
  b.text("event-place", "venue");
  b.text("publisher-place", "location");
  b.text("publisher-place", "address");
  if (const RawField* p = b.get("publisher")) {
    e.ordinary["publisher"] = Shares::get(shares.texts, Shares::Publisher, {p}, [&] {
      std::string joined;
      for (const std::string& one : split_names(p->value())) joined += (joined.empty() ? "" : "; ") + one;
      return to_rich(joined);
    });
  }
  b.text("publisher", "institution");
  b.text("publisher", "school");
  b.text("publisher", "organization");
  b.text("medium", "howpublished");
  b.text("note", "note");
  b.text("note", "addendum");
  b.text("abstract", "abstract");
  b.text("annote", "annotation");
  b.text("keyword", "keywords");
  if (const RawField* t = b.get("type")) {
    // The format's keys for common kinds of work, as the words they stand for.
    static const std::unordered_map<std::string_view, std::string_view> kKinds = {{"phdthesis", "PhD thesis"},
                                                                                  {"mathesis", "Master's thesis"},
                                                                                  {"mastersthesis", "Master's thesis"},
                                                                                  {"bathesis", "Bachelor's thesis"},
                                                                                  {"techreport", "Technical report"},
                                                                                  {"resreport", "Research report"},
                                                                                  {"software", "Computer software"},
                                                                                  {"datacd", "Data CD"},
                                                                                  {"audiocd", "Audio CD"}};
    e.ordinary["genre"] = Shares::get(shares.texts, Shares::Genre, {t}, [&] {
      auto it = kKinds.find(lower(trim(to_plain(t->value()))));
      return it == kKinds.end() ? to_rich(trim(t->value())) : RichText::plain(std::string(it->second));
    });
  }
  b.text("version", "version");
  b.text("archive", "library");
  b.text("DOI", "doi");
  b.text("ISBN", "isbn");
  b.text("ISSN", "issn");
  if (const RawField* u = b.get("url"))
    e.ordinary["URL"] = Shares::get(shares.texts, Shares::Url, {u}, [&] { return RichText::plain(trim(u->value())); });
  if (const RawField* ep = b.get("eprint")) {
    const RawField* eprinttype = b.get("eprinttype");
    Shared<std::string> kind_text = b.lower_plain(eprinttype);
    const std::string& kind = *kind_text;
    auto id = [&] {
      return Shares::get(shares.texts, Shares::Eprint, {ep, eprinttype}, [&] {
        std::string plain = trim(to_plain(ep->value()));
        return RichText::plain(kind == "arxiv" ? "https://arxiv.org/abs/" + plain : plain);
      });
    };
    if (kind == "pubmed") {
      e.ordinary["PMID"] = id();
    } else if (kind == "pmcid") {
      e.ordinary["PMCID"] = id();
    } else if (kind == "arxiv" && !e.text("URL")) {
      e.ordinary["URL"] = id();
    } else if (kind == "doi" && !e.text("DOI")) {
      e.ordinary["DOI"] = id();
    }
  }
  if (raw.type == "mastersthesis" && !e.text("genre")) e.ordinary["genre"] = RichText::plain("Master's thesis");
  if (raw.type == "phdthesis" && !e.text("genre")) e.ordinary["genre"] = RichText::plain("PhD thesis");

  b.number("volume", "volume");
  b.number(e.type.rfind("article", 0) == 0 ? "issue" : "number", "number");
  b.number("issue", "issue");
  b.number("edition", "edition");
  b.number("chapter-number", "chapter");
  b.number("number-of-pages", "pagetotal");
  b.number("number-of-volumes", "volumes");
  if (const RawField* p = b.get("pages")) {
    Shared<std::string> page = Shares::get(shares.numbers, Shares::Pages, {p}, [&] {
      std::string written = trim(p->value());
      // The file writes a range with "--"; the processor formats ranges itself.
      std::string pages;
      pages.reserve(written.size());
      for (size_t at = 0; at < written.size();) {
        if (written.compare(at, 2, "--") == 0) {
          pages += '-';
          at += written.compare(at, 3, "---") == 0 ? 3 : 2;
        } else {
          pages += written[at++];
        }
      }
      return trim(to_plain(pages));
    });
    e.numbers["page"] = page;
    e.numbers["page-first"] = Shares::get(shares.numbers, Shares::PageFirst, {p}, [&] {
      const std::string& all = *page;
      size_t k = 0;
      while (k < all.size() && all[k] != '-' && all[k] != ',') k++;
      return trim(all.substr(0, k));
    });
  }
  if (const RawField* p = b.get("pagination")) {
    static const std::set<std::string> kPaginations = {"page",    "column",    "line", "verse",
                                                       "section", "paragraph", "none"};
    if (!kPaginations.count(*b.lower_plain(p))) type_error(*p, "unknown pagination");
  }

  b.date("issued", "date");
  b.year_month();
  b.date("accessed", "urldate");
  b.date("event-date", "eventdate");
  b.date("original-date", "origdate");

  const RawField* langid = b.get("langid");
  const RawField* language = b.get("language");
  Shared<std::string> tag = Shares::get(shares.numbers, Shares::Language, {langid, language}, [&] {
    Shared<std::string> id = b.plain(langid), named = b.plain(language);
    if (!id->empty()) return language_tag(*id);
    if (!named->empty()) return language_tag(split_names(*named).front());
    return std::string();
  });
  if (!tag->empty()) {
    e.ordinary["language"] =
        Shares::get(shares.texts, Shares::Language, {langid, language}, [&] { return RichText::plain(*tag); });
    // The item's own copy, for the case rules: a language tag is short, and
    // a longer value names no language they know.
    constexpr size_t kMaxLanguageTagBytes = 64;
    if (tag->size() <= kMaxLanguageTagBytes) e.language = *tag;
  }
  return e;
}

}  // namespace
}  // namespace detail

Result parse(std::string_view text) {
  auto scanned = detail::scan(text);
  if (auto* err = std::get_if<Error>(&scanned)) return std::vector<Error>{*err};
  auto& raw = std::get<std::vector<detail::RawEntry>>(scanned);
  try {
    detail::Resolver(raw).resolve_all();
    std::vector<Entry> out;
    detail::Shares shares;
    for (const auto& r : raw) {
      if (r.type == "xdata" || r.type == "set") continue;
      out.push_back(detail::convert(r, shares));
    }
    return out;
  } catch (const detail::TypeFail& f) {
    return std::vector<Error>{f.error};
  }
}

}  // namespace lanyx_csl::biblatex
