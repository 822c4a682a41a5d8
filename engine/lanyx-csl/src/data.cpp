// Reading entries from a JSON-like tree.
#include "lanyx_csl/data.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace lanyx_csl {
namespace {

// Arrays, objects and nulls give an empty string, which the callers below handle just like a
// missing value.
std::string scalar_text(const DataNode& n) {
  if (n.kind == DataNode::String || n.kind == DataNode::Number) return n.scalar;
  if (n.kind == DataNode::Bool) return n.boolean ? "true" : "false";
  return {};
}

// Only a true return makes `out` usable: from_chars stores the digits it could read even when
// trailing text then fails the call, so "20th" leaves 20 behind and returns false.
bool parse_int(std::string_view s, int64_t& out) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  // A fraction is cut off, not rounded: "2000.0" and "2000.9" both give 2000, while ".5" leaves
  // nothing to parse and fails.
  size_t dot = s.find('.');
  if (dot != std::string_view::npos) s = s.substr(0, dot);
  if (s.empty() || s.size() > 12) return false;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  // The whole text must be consumed, so "2000/2001" is refused rather than read as 2000.
  return ec == std::errc() && p == s.data() + s.size();
}

// Looks at the first byte alone. Bytes from 0x80 up belong to multi-byte UTF-8 characters, which
// islower cannot judge, so a word starting with one is never taken for a particle.
bool is_lower_word(std::string_view w) {
  if (w.empty()) return false;
  unsigned char c = (unsigned char)w[0];
  if (c >= 0x80) return false;
  return std::islower(c) || c == '\'';
}

// The returned views point into the caller's text, which must stay unchanged until they have been
// joined. Runs of spaces yield no empty words.
std::vector<std::string_view> words(std::string_view s) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && s[i] == ' ') i++;
    size_t j = i;
    while (j < s.size() && s[j] != ' ') j++;
    if (j > i) out.push_back(s.substr(i, j - i));
    i = j;
  }
  return out;
}

// Joins the half-open range from `from` up to but not including `to`, building a new string. That
// lets a caller assign the result to the very string the words point into.
std::string join(const std::vector<std::string_view>& ws, size_t from, size_t to) {
  std::string out;
  for (size_t k = from; k < to; k++) {
    if (!out.empty()) out += ' ';
    out += ws[k];
  }
  return out;
}

// Particles written into the family or given name ("van Gogh", "Jean de")
// are split off, as CSL-JSON producers commonly leave them there.
void parse_particles(Name& n) {
  // A particle the data supplies itself wins, and the family name is then left as it is.
  if (n.non_dropping_particle.empty()) {
    auto ws = words(n.family);
    // The last word stays in the family name even when it is lower-case. "van der Berg" stops at k
    // = 2, giving the particle "van der" and the family name "Berg".
    size_t k = 0;
    while (k + 1 < ws.size() && is_lower_word(ws[k])) k++;
    if (k > 0) {
      n.non_dropping_particle = join(ws, 0, k);
      // "de’ Frinkle": the space after an apostrophe particle stays.
      std::string_view np = n.non_dropping_particle;
      // The typographic apostrophe takes three bytes in UTF-8, hence the comparison of the last
      // three.
      if (np.size() >= 3 && np.substr(np.size() - 3) == "\xe2\x80\x99") n.non_dropping_particle += ' ';
      n.family = join(ws, k, ws.size());
    } else if (!ws.empty() && n.family.find('-') != std::string::npos && n.family.find('-') <= 3 &&
               std::islower((unsigned char)n.family[0]) && n.family.find('-') + 1 < n.family.size() &&
               std::isupper((unsigned char)n.family[n.family.find('-') + 1])) {
      // "al-One": a particle joined by a hyphen.
      size_t h = n.family.find('-');
      // The hyphen goes with the particle: "al-One" has h = 2 and becomes "al-" and "One".
      n.non_dropping_particle = n.family.substr(0, h + 1);
      n.family = n.family.substr(h + 1);
    } else if (!ws.empty()) {
      // "d'Alembert", "dell’Acqua": a particle of lower-case letters glued
      // to the name by an apostrophe, straight or typographic (the reader
      // has made straight ones typographic by now).
      std::string_view f = n.family;
      // npos is the largest size_t, so min picks whichever apostrophe is present, or the earlier
      // of the two.
      size_t apo = std::min(f.find('\''), f.find("\xe2\x80\x99"));
      size_t apo_len = apo != std::string_view::npos && f[apo] == '\'' ? 1 : 3;
      // One to four bytes may stand before the apostrophe, and the loop below requires them to be
      // a to z. "dell’Acqua" has it at 4 and splits into "dell’" and "Acqua"; "O’Brien" fails on
      // its capital and stays whole.
      bool lower = apo != std::string_view::npos && apo > 0 && apo <= 4;
      for (size_t k = 0; lower && k < apo; k++) lower = f[k] >= 'a' && f[k] <= 'z';
      if (lower && apo + apo_len < f.size()) {
        n.non_dropping_particle = std::string(f.substr(0, apo + apo_len));
        n.family = std::string(f.substr(apo + apo_len));
      }
    }
  }
  if (n.dropping_particle.empty()) {
    std::string_view g = n.given;
    // Text after a comma in the given name is the suffix: "John, Jr." becomes "John" and "Jr.". An
    // exclamation mark straight after the comma, as in "John,! Jr.", also sets comma_suffix.
    size_t comma = g.find(',');
    if (comma != std::string_view::npos && n.suffix.empty()) {
      std::string_view suf = g.substr(comma + 1);
      while (!suf.empty() && suf.front() == ' ') suf.remove_prefix(1);
      if (!suf.empty() && suf.front() == '!') {
        suf.remove_prefix(1);
        while (!suf.empty() && suf.front() == ' ') suf.remove_prefix(1);
        n.comma_suffix = true;
      }
      n.suffix = std::string(suf);
      n.given = std::string(g.substr(0, comma));
      // `g` pointed into the old n.given, so it must be taken again after the assignment and
      // before it is split into words.
      g = n.given;
    }
    auto ws = words(g);
    // Counts back from the end but never past the first word, so a given name written wholly in
    // lower case keeps at least one word. "Jean de" ends with k = 1: given name "Jean", dropping
    // particle "de".
    size_t k = ws.size();
    while (k > 1 && is_lower_word(ws[k - 1])) k--;
    if (k < ws.size()) {
      n.dropping_particle = join(ws, k, ws.size());
      n.given = join(ws, 0, k);
    }
  }
}

Name read_name(const DataNode& o) {
  Name n;
  if (o.kind == DataNode::String) {
    n.literal = o.scalar;
    return n;
  }
  auto str = [&](const char* key) {
    const DataNode* v = o.get(key);
    return v ? scalar_text(*v) : std::string();
  };
  n.family = str("family");
  n.given = str("given");
  n.suffix = str("suffix");
  n.dropping_particle = str("dropping-particle");
  n.non_dropping_particle = str("non-dropping-particle");
  n.literal = str("literal");
  // Accepts true as a boolean, or non-empty scalar text other than "0" and "false", since data may
  // carry flags as strings or numbers.
  auto flag = [&](const char* key) {
    const DataNode* v = o.get(key);
    return v && ((v->kind == DataNode::Bool && v->boolean) ||
                 (v->kind != DataNode::Bool && !v->scalar.empty() && v->scalar != "0" && v->scalar != "false"));
  };
  // Must come before parse_particles, whose test for a particle ending in an apostrophe matches
  // the typographic form alone.
  for (std::string* part : {&n.family, &n.given, &n.dropping_particle, &n.non_dropping_particle, &n.literal}) {
    if (part->find('\'') == std::string::npos) continue;
    std::string typographic;
    for (char ch : *part)
      if (ch == '\'')
        typographic += "\xe2\x80\x99";
      else
        typographic += ch;
    *part = std::move(typographic);
  }
  n.comma_suffix = flag("comma-suffix");
  n.static_ordering = flag("static-ordering");
  // An institution's name moves to the literal, which also keeps it from being split into
  // particles below.
  if (flag("isInstitution") && n.given.empty() && n.literal.empty()) {
    n.literal = n.family;
    n.family.clear();
  }
  // A family name in double quotes is kept whole, as written.
  if (n.family.size() >= 2 && n.family.front() == '"' && n.family.back() == '"') {
    // Returning here skips the particle split, so a quoted "van Gogh" stays one family name
    // without its quotes.
    n.family = n.family.substr(1, n.family.size() - 2);
    return n;
  }
  const DataNode* parse = o.get("parse-names");
  // Splitting is on by default; just an explicit false, as a boolean or as text, turns it off.
  bool parse_names = !(parse && ((parse->kind == DataNode::Bool && !parse->boolean) || parse->scalar == "false"));
  if (parse_names && n.literal.empty()) parse_particles(n);
  return n;
}

// Without a readable year there is no date at all, while an unusable month or day is dropped and
// the rest kept.
std::optional<DateParts> read_parts(const DataNode& a) {
  if (a.kind != DataNode::Array || a.items.empty()) return std::nullopt;
  DateParts p;
  int64_t v = 0;
  if (!parse_int(scalar_text(a.items[0]), v)) return std::nullopt;
  p.year = v;
  p.has_year = true;
  if (a.items.size() > 1 && parse_int(scalar_text(a.items[1]), v)) {
    if (v >= 1 && v <= 12)
      p.month = int(v);
    else if (v >= 21 && v <= 24)
      p.month = int(v - 8);  // seasons: 13 to 16
    // Months 13 to 20 and past 24 are no month.
  }
  // A day needs a calendar month, so one given beside a season (13 to 16) is ignored.
  if (p.month >= 1 && p.month <= 12 && a.items.size() > 2 && parse_int(scalar_text(a.items[2]), v) && v >= 1 && v <= 31)
    p.day = int(v);
  return p;
}

// "raw" dates: "2000", "2000-05", "2000-05-03", with "/" between the ends
// of a range.
std::optional<DateParts> raw_parts(std::string_view s) {
  DateParts p;
  int64_t v = 0;
  // The search starts at 1 so that a leading minus is read as the year's sign: "-50-03" is year
  // -50, month 3.
  size_t a = s.find('-', 1);
  if (!parse_int(s.substr(0, a), v)) return std::nullopt;
  p.year = v;
  p.has_year = true;
  if (a != std::string_view::npos) {
    std::string_view rest = s.substr(a + 1);
    size_t b = rest.find('-');
    if (parse_int(rest.substr(0, b), v) && v >= 1 && v <= 12) p.month = int(v);
    // For "2000-05-03", `rest` is "05-03" and b is 2, giving month 5 and day 3. If the month was
    // out of range the day is dropped too, so "2000-13-03" is just the year 2000.
    if (b != std::string_view::npos && parse_int(rest.substr(b + 1), v) && v >= 1 && v <= 31 && p.month) p.day = int(v);
  }
  return p;
}

Date read_date(const DataNode& o) {
  Date d;
  if (o.kind == DataNode::String || o.kind == DataNode::Number) {
    if (auto p = raw_parts(o.scalar))
      d.start = p;
    else
      d.literal = o.scalar;
    return d;
  }
  if (o.kind != DataNode::Object) return d;
  if (const DataNode* dp = o.get("date-parts"); dp && dp->kind == DataNode::Array) {
    if (!dp->items.empty()) d.start = read_parts(dp->items[0]);
    // A second item of [0] is kept as an end of year 0, which render_date shows as an open range
    // and date_sort_key places after closed ones.
    if (dp->items.size() > 1) d.end = read_parts(dp->items[1]);
    if (d.end && !d.end->has_year) d.end.reset();
  }
  // The raw text is a fallback, consulted when date-parts gave no start.
  if (!d.start) {
    if (const DataNode* raw = o.get("raw")) {
      std::string r = scalar_text(*raw);
      size_t slash = r.find('/');
      d.start = raw_parts(r.substr(0, slash));
      // An unreadable end, as in "2000/", leaves a single date. An unreadable start keeps the
      // whole text as the literal.
      if (slash != std::string::npos) d.end = raw_parts(r.substr(slash + 1));
      if (!d.start) d.literal = r;
    }
  }
  // An explicit literal replaces one taken from the raw text; render_date prints it when there is
  // no start.
  if (const DataNode* lit = o.get("literal")) d.literal = scalar_text(*lit);
  if (const DataNode* s = o.get("season")) {
    int64_t v = 0;
    if (parse_int(scalar_text(*s), v) && v >= 1 && v <= 4)
      d.season = int(v);
    else {
      // Data written by hand names the season as a title would ("Winter").
      std::string t = scalar_text(*s);
      for (char& ch : t)
        if (ch >= 'A' && ch <= 'Z') ch = char(ch - 'A' + 'a');
      // The order matters: index plus one is the season number, so "Winter" is lowered to
      // "winter", found at 3 and stored as 4. Other words leave the season unset.
      const char* names[] = {"spring", "summer", "autumn", "winter"};
      for (int k = 0; k < 4; k++)
        if (t == names[k]) d.season = k + 1;
    }
  }
  if (const DataNode* c = o.get("circa"))
    d.circa = (c->kind == DataNode::Bool && c->boolean) ||
              (c->kind != DataNode::Bool && !c->scalar.empty() && c->scalar != "0" && c->scalar != "false");
  return d;
}

}  // namespace

std::optional<Entry> read_entry(const DataNode& object, std::string* error) {
  if (object.kind != DataNode::Object) {
    if (error) *error = "an entry must be an object";
    return std::nullopt;
  }
  Entry e;
  for (auto& [key, value] : object.fields) {
    // A copy, so that the renaming below changes the variable the value is stored under and not
    // the input. It has to happen before variable_kind is asked.
    std::string var = key;
    if (var == "id") {
      e.key = scalar_text(value);
      continue;
    }
    if (var == "type") {
      e.type = scalar_text(value);
      continue;
    }
    if (var == "language") {
      e.language = scalar_text(value);
      // Stored a second time as an ordinary variable, besides the entry's own language field.
      e.ordinary[var] = RichText::plain(e.language);
      continue;
    }
    if (var == "journalAbbreviation") var = "container-title-short";
    if (var == "shortTitle") var = "title-short";
    switch (variable_kind(var)) {
      case VarKind::Name:
        if (value.kind == DataNode::Array) {
          // Starts from the names already stored, so a variable that occurs twice collects both
          // lists, whereas dates and numbers are overwritten by the later one.
          std::vector<Name> list = e.names[var];
          for (auto& n : value.items)
            if (n.kind == DataNode::Object || n.kind == DataNode::String) list.push_back(read_name(n));
          e.names[var] = std::move(list);
        }
        break;
      case VarKind::Date:
        e.dates[var] = read_date(value);
        break;
      case VarKind::Number:
        if (value.kind == DataNode::String || value.kind == DataNode::Number) e.numbers[var] = value.scalar;
        break;
      default:
        if (value.kind == DataNode::String || value.kind == DataNode::Number)
          e.ordinary[var] = RichText::parse(value.scalar, false, true);
        break;
    }
  }
  // The first page, for styles that ask for it alone.
  if (!e.number("page-first"))
    if (auto* p = e.number("page")) {
      // 0xe2 is the first byte of the en dash in UTF-8, so "123–145" stops there and gives "123",
      // as "123-145" does.
      size_t k = 0;
      while (k < p->size() && ((*p)[k] != '-' && (*p)[k] != ',' && (*p)[k] != '&' && (unsigned char)(*p)[k] != 0xe2))
        k++;
      std::string first = p->substr(0, k);
      while (!first.empty() && first.back() == ' ') first.pop_back();
      // A page text that starts with a separator has no first page, and the variable stays unset.
      if (!first.empty()) e.numbers["page-first"] = first;
    }
  // The short forms of container titles, for styles that ask for them.
  if (!e.text("container-title-short")) {
    if (auto* j = e.text("journalAbbreviation")) e.ordinary["container-title-short"] = *j;
  }
  return e;
}

// All or nothing: the first entry that cannot be read ends the call, with read_entry's message in
// `error` if the caller passed one.
std::optional<std::vector<Entry>> read_entries(const DataNode& array, std::string* error) {
  if (array.kind != DataNode::Array) {
    if (error) *error = "the data must be an array of entries";
    return std::nullopt;
  }
  std::vector<Entry> out;
  for (auto& item : array.items) {
    auto e = read_entry(item, error);
    if (!e) return std::nullopt;
    out.push_back(std::move(*e));
  }
  return out;
}

}  // namespace lanyx_csl
