// Numbers: the number element, numeric tests, ordinals, roman numerals,
// ranges and plural labels. Values stay digit strings throughout, so a
// number of any length prints as written; forms past their range fall back
// to the digits.
#include <algorithm>
#include <cctype>

#include "render.hpp"

namespace lanyx_csl::detail {
namespace {

constexpr const char* kNumberEnDash = "\xe2\x80\x93";

bool is_digit(char ch) { return ch >= '0' && ch <= '9'; }
bool is_alpha(char ch) { return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z'); }

// A numeric token: optional letters, digits, optional letters ("L2", "2nd").
bool numeric_token(std::string_view t) {
  size_t i = 0;
  while (i < t.size() && is_alpha(t[i])) i++;
  size_t d = i;
  while (i < t.size() && is_digit(t[i])) i++;
  if (i == d) return false;
  while (i < t.size() && is_alpha(t[i])) i++;
  return i == t.size();
}

struct Piece {
  std::string text;
  bool sep;
};

// Splits into numbers and the separators between them ("-", ",", "&").
std::vector<Piece> split_numbers(std::string_view s) {
  std::vector<Piece> out;
  size_t i = 0;
  while (i < s.size()) {
    size_t j = i;
    bool sep = false;
    if (s[i] == '-' || s[i] == ',' || s[i] == '&' || s[i] == ' ')
      sep = true;
    else if (s.substr(i, 3) == kNumberEnDash)
      sep = true;
    if (sep) {
      while (j < s.size() &&
             (s[j] == '-' || s[j] == ',' || s[j] == '&' || s[j] == ' ' || s.substr(j, 3) == kNumberEnDash))
        j += s.substr(j, 3) == kNumberEnDash ? 3 : 1;
    } else {
      while (j < s.size() &&
             !(s[j] == '-' || s[j] == ',' || s[j] == '&' || s[j] == ' ' || s.substr(j, 3) == kNumberEnDash))
        j++;
    }
    out.push_back({std::string(s.substr(i, j - i)), sep});
    i = j;
  }
  return out;
}

std::string clean_sep(const std::string& s) {
  std::string t;
  for (char ch : s)
    if (ch != ' ') t += ch;
  if (t == "-" || t == kNumberEnDash || t == "--") return kNumberEnDash;
  if (t == ",") return ", ";
  if (t == "&") return " & ";
  if (t.empty()) return " ";
  return s;
}

std::string digits_of(std::string_view t) {
  std::string d;
  for (char ch : t)
    if (is_digit(ch)) d += ch;
  return d;
}

}  // namespace

bool is_numeric(std::string_view s) {
  auto pieces = split_numbers(s);
  if (pieces.empty() || pieces.front().sep || pieces.back().sep) return false;
  for (auto& p : pieces) {
    // Numbers are joined by a comma, a hyphen or an ampersand; a space
    // alone joins words ("12 34" is not a list of numbers).
    if (p.sep ? p.text.find_first_not_of(' ') == std::string::npos : !numeric_token(p.text)) return false;
  }
  return true;
}

bool is_roman(std::string_view s);

bool value_is_plural(std::string_view value) {
  if (value.find("\\-") != std::string_view::npos) return false;
  auto pieces = split_numbers(value);
  // Plural means two numbers or more ("1-3", "i-ix", "A1, A5"); words
  // joined by a hyphen ("Michaelson-Morely") are one name, not a range.
  int numbers = 0;
  for (auto& p : pieces) {
    if (p.sep) continue;
    std::string lower;
    for (char ch : p.text) lower += char(std::tolower((unsigned char)ch));
    if (numeric_token(p.text) || is_roman(lower)) numbers++;
  }
  if (numbers < 2) return false;
  for (auto& p : pieces)
    if (p.sep && p.text.find_first_not_of(' ') != std::string::npos) return true;
  return false;
}

std::string normalise_number_range(std::string_view value, const LocaleChain&) {
  if (value.find("\\-") != std::string_view::npos) return unescape_hyphens(value);
  if (!is_numeric(value)) return std::string(value);
  std::string out;
  for (auto& p : split_numbers(value)) out += p.sep ? clean_sep(p.text) : p.text;
  return out;
}

std::string ordinal(const LocaleChain& loc, std::string_view number, std::string_view gender, bool long_form) {
  // A number with a prefix or suffix ("2E", "L2", "2nd") is never made an
  // ordinal: it already reads as the data means it.
  std::string d = digits_of(number);
  if (d.empty() || d != number || d.size() > 9) return std::string(number);
  long n = std::stol(d);
  if (long_form && n >= 1 && n <= 10) {
    char key[32];
    std::snprintf(key, sizeof key, "long-ordinal-%02ld", n);
    if (const Term* t = loc.term(key, TermForm::Long, gender)) return t->single;
  }
  // Ordinal terms are a set: the first locale of the chain that defines
  // any of them gives them all.
  LocaleChain ords;
  for (auto* l : loc.chain) {
    auto it = l->terms.lower_bound("ordinal");
    if (it != l->terms.end() && it->first.rfind("ordinal", 0) == 0) {
      ords.chain.push_back(l);
      break;
    }
  }
  if (ords.chain.empty()) ords.chain = loc.chain;
  auto defined = [&](const std::string& name) {
    for (auto* l : ords.chain)
      if (l->terms.count(name + "\x1flong")) return true;
    return false;
  };
  // A set with "ordinal-01" to "ordinal-04" and no "ordinal" is the older
  // scheme: -01, -02 and -03 for numbers ending in 1, 2 and 3 (but not 11,
  // 12 and 13), -04 for every other number.
  if (!defined("ordinal") && defined("ordinal-01") && defined("ordinal-02") && defined("ordinal-03") &&
      defined("ordinal-04")) {
    long last = n % 10, last_two = n % 100;
    long code = last >= 1 && last <= 3 && (last_two < 11 || last_two > 13) ? last : 4;
    char key[32];
    std::snprintf(key, sizeof key, "ordinal-%02ld", code);
    if (const Term* t = ords.term(key, TermForm::Long, gender)) return std::string(number) + t->single;
    return std::string(number);
  }
  auto find = [&](const std::string& key, std::string_view match_default, long value) -> const Term* {
    const Term* t = ords.term(key, TermForm::Long, gender);
    if (!t) return nullptr;
    std::string_view match = t->match.empty() ? match_default : std::string_view(t->match);
    int code = std::stoi(key.substr(8));
    if (match == "last-digit") return value % 10 == code ? t : nullptr;
    if (match == "last-two-digits") return value % 100 == code ? t : nullptr;
    return value == code ? t : nullptr;
  };
  char key[32];
  std::snprintf(key, sizeof key, "ordinal-%02ld", n % 100);
  if (n % 100 >= 10)
    if (const Term* t = find(key, "last-two-digits", n)) return std::string(number) + t->single;
  std::snprintf(key, sizeof key, "ordinal-%02ld", n % 10);
  if (const Term* t = find(key, "last-digit", n)) return std::string(number) + t->single;
  if (const Term* t = ords.term("ordinal", TermForm::Long, gender)) return std::string(number) + t->single;
  return std::string(number);
}

std::string roman(std::string_view number) {
  std::string d = digits_of(number);
  if (d.empty() || d.size() > 4 || d != number) return std::string(number);
  int n = std::stoi(d);
  if (n <= 0 || n >= 4000) return std::string(number);
  static const std::pair<int, const char*> kTable[] = {{1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"},
                                                       {90, "xc"},  {50, "l"},   {40, "xl"}, {10, "x"},   {9, "ix"},
                                                       {5, "v"},    {4, "iv"},   {1, "i"}};
  std::string out;
  for (auto& [v, s] : kTable)
    while (n >= v) {
      out += s;
      n -= v;
    }
  return out;
}

namespace {

// One range "a-b" in a page-range format. Ranges whose two ends carry
// different prefixes ("A1-B5") are left as written.
std::string format_range(const std::string& a, const std::string& b, std::string_view format) {
  // The prefix is all before the trailing digits ("8n" of "8n11564").
  size_t pa = a.size(), pb = b.size();
  while (pa > 0 && is_digit(a[pa - 1])) pa--;
  while (pb > 0 && is_digit(b[pb - 1])) pb--;
  std::string prefix_a = a.substr(0, pa), prefix_b = b.substr(0, pb);
  std::string da = a.substr(pa), db = b.substr(pb);
  bool plain = !da.empty() && !db.empty() && da.find_first_not_of("0123456789") == std::string::npos &&
               db.find_first_not_of("0123456789") == std::string::npos;
  if (!plain) return a + kNumberEnDash + b;
  if (prefix_a != prefix_b) return a + "-" + b;
  // Expand first: "321-8" becomes "321-328".
  std::string full = db;
  if (db.size() < da.size()) full = da.substr(0, da.size() - db.size()) + db;
  // Without a format a range keeps its ends as written: only the dash is
  // the range's own.
  if (format.empty()) return a + kNumberEnDash + b;
  if (format == "expanded") return a + kNumberEnDash + prefix_a + full;
  if (full.size() != da.size()) return a + kNumberEnDash + prefix_a + full;
  size_t same = 0;
  while (same < da.size() && da[same] == full[same]) same++;
  std::string minimal = full.substr(std::min(same, full.size() - 1));
  if (format == "minimal") return a + kNumberEnDash + minimal;
  if (format == "minimal-two") {
    if (minimal.size() < 2 && full.size() >= 2) minimal = full.substr(full.size() - 2);
    return a + kNumberEnDash + minimal;
  }
  // chicago-15 and chicago-16 (and "chicago", the 1.0.1 name of chicago-15).
  long first = da.size() <= 9 ? std::stol(da) : 0;
  if (da.size() > 9) return a + kNumberEnDash + minimal;
  if (first < 100 || first % 100 == 0) return a + kNumberEnDash + full;
  if (format == "chicago-16") {
    if (first % 100 < 10) return a + kNumberEnDash + minimal;
    if (minimal.size() < 2) minimal = full.substr(full.size() - 2);
    return a + kNumberEnDash + minimal;
  }
  if (first % 100 < 10) return a + kNumberEnDash + minimal;
  if (da.size() == 4 && minimal.size() >= 3) return a + kNumberEnDash + full;
  if (minimal.size() < 2) minimal = full.substr(full.size() - 2);
  return a + kNumberEnDash + minimal;
}

}  // namespace

std::string unescape_hyphens(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (size_t i = 0; i < value.size(); i++)
    if (!(value[i] == '\\' && i + 1 < value.size() && value[i + 1] == '-')) out += value[i];
  return out;
}

std::string locator_dashes(std::string_view raw, std::string rendered) {
  // A value that escapes a hyphen ("3\-B") means its hyphens as written.
  if (raw.find("\\-") != std::string_view::npos) return rendered;
  std::string out;
  out.reserve(rendered.size());
  for (char ch : rendered) {
    if (ch == '-')
      out += kNumberEnDash;
    else
      out += ch;
  }
  return out;
}

bool is_roman(std::string_view s) {
  return !s.empty() && s.size() < 16 && s.find_first_not_of("ivxlcdm") == std::string_view::npos;
}

std::string format_page_range(std::string_view value, std::string_view format, const LocaleChain& loc) {
  // "\\-" is a hyphen the data means as written, not a range.
  if (value.find("\\-") != std::string_view::npos) return unescape_hyphens(value);
  // Roman page numbers ("xxv-xxviii") are ranged as they are.
  size_t dash = value.find('-');
  if (dash != std::string_view::npos && is_roman(value.substr(0, dash)) && is_roman(value.substr(dash + 1)))
    return std::string(value.substr(0, dash)) + kNumberEnDash + std::string(value.substr(dash + 1));
  // Ranges are read piece by piece between commas and ampersands; a range
  // whose ends both end in digits takes the format, anything else stays.
  auto trim = [](std::string_view t) {
    while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
    while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
    return t;
  };
  std::string delim = loc.term_text("page-range-delimiter", TermForm::Long, false);
  std::string out;
  size_t i = 0;
  while (i <= value.size()) {
    size_t j = value.find_first_of(",&", i);
    if (j == std::string_view::npos) j = value.size();
    std::string_view piece = trim(value.substr(i, j - i));
    size_t d = piece.find(kNumberEnDash);
    size_t dlen = 3;
    if (d == std::string_view::npos) {
      d = piece.find('-');
      dlen = 1;
      while (d != std::string_view::npos && d + dlen < piece.size() && piece[d + dlen] == '-') dlen++;
    }
    if (d != std::string_view::npos) {
      std::string a(trim(piece.substr(0, d))), b(trim(piece.substr(d + dlen)));
      if (!a.empty() && !b.empty() && is_digit(a.back()) && is_digit(b.back())) {
        std::string r = format_range(a, b, format);
        if (!delim.empty() && delim != kNumberEnDash) {
          size_t at = r.find(kNumberEnDash);
          if (at != std::string::npos) r.replace(at, 3, delim);
        }
        out += r;
      } else {
        out += piece;
      }
    } else {
      out += piece;
    }
    if (j >= value.size()) break;
    out += value[j] == ',' ? ", " : " & ";
    i = j + 1;
  }
  return out;
}

namespace {

std::string number_value(Cite& c, const std::string& var) {
  if (var == "locator") return c.locator && !c.locator->is_custom() ? c.locator->value : std::string();
  return variable_text(c, var, TermForm::Long);
}

std::string term_gender(Cite& c, const std::string& var) {
  std::string term_name = var == "locator" && c.locator ? c.locator->type : var;
  if (const Term* t = c.locale->term(term_name, TermForm::Long)) return t->gender;
  return {};
}

}  // namespace

Node render_number(Cite& c, const Element& e, Track& t) {
  t.called++;
  std::string v = number_value(c, e.variable);
  if (v.empty()) return Node{};
  t.found++;
  if (v.find("\\-") != std::string::npos || !is_numeric(v))
    return Node::leaf(e.variable == "locator" ? locator_dashes(v, unescape_hyphens(v)) : unescape_hyphens(v));
  std::string gender = term_gender(c, e.variable);
  std::string out;
  for (auto& p : split_numbers(v)) {
    if (p.sep) {
      out += clean_sep(p.text);
      continue;
    }
    if (e.number_form == "ordinal")
      out += ordinal(*c.locale, p.text, gender, false);
    else if (e.number_form == "long-ordinal")
      out += ordinal(*c.locale, p.text, gender, true);
    else if (e.number_form == "roman")
      out += roman(p.text);
    else
      out += p.text;
  }
  Node n = Node::leaf(out);
  if (e.variable == "citation-number") {
    Node wrap;
    wrap.children.push_back(std::move(n));
    wrap.meta = MetaTag{MetaTag::CitationNumber, 0};
    return wrap;
  }
  return n;
}

namespace {

// The locator types whose labels a value may write itself ("vol. 1, fol.
// 186").
constexpr std::string_view kLocatorTerms[] = {
    "act",       "appendix",   "article-locator", "book",      "canon",         "chapter", "column",
    "elocation", "equation",   "figure",          "folio",     "issue",         "line",    "note",
    "opus",      "page",       "paragraph",       "part",      "rule",          "scene",   "section",
    "sub-verbo", "supplement", "table",           "timestamp", "title-locator", "verse",   "volume"};

std::string ascii_lower(std::string_view w) {
  std::string out(w);
  for (char& ch : out) ch = char(std::tolower((unsigned char)ch));
  return out;
}

// Where the first label the value writes itself starts; npos for none.
size_t own_label_at(std::string_view value, const LocaleChain& loc) {
  // Digits alone carry no label: most values end the search here.
  bool letters = false;
  for (char ch : value)
    if (is_alpha(ch) || (unsigned char)ch >= 0x80) letters = true;
  if (!letters) return std::string_view::npos;
  const auto& words = loc.label_words();
  size_t i = 0;
  while (i < value.size()) {
    while (i < value.size() && (value[i] == ' ' || value[i] == ',' || value[i] == ';' || value[i] == '&')) i++;
    size_t j = value.find(' ', i);
    if (j == std::string_view::npos) break;
    // A label stands before what it labels: a word, then a space and more.
    if (j + 1 < value.size() && value[j + 1] != ' ' && words.count(ascii_lower(value.substr(i, j - i)))) return i;
    i = j;
  }
  return std::string_view::npos;
}

}  // namespace

const std::unordered_set<std::string>& LocaleChain::label_words() const {
  if (label_words_cache) return *label_words_cache;
  std::unordered_set<std::string> words;
  for (std::string_view name : kLocatorTerms)
    for (TermForm f : {TermForm::Short, TermForm::Symbol})
      if (const Term* t = term(name, f))
        for (const std::string* w : {&t->single, &t->multiple})
          if (!w->empty()) words.insert(ascii_lower(*w));
  return label_words_cache.emplace(std::move(words));
}

std::string label_for(Cite& c, std::string_view variable, TermForm form, Plural plural, std::string_view value) {
  // A value that opens with a label of its own needs none before it; one
  // that holds labels further on counts its number up to the first.
  if (size_t own = own_label_at(value, *c.locale); own != std::string_view::npos) {
    if (own == 0) return {};
    value = value.substr(0, own);
  }
  std::string term = std::string(variable);
  if (variable == "locator") {
    if (!c.locator || c.locator->is_custom()) return {};
    term = c.locator->type;
    // The locator's term is "sub-verbo"; styles written for older locales
    // define it as "sub verbo".
    if (term == "sub verbo" || term == "sub-verbo")
      term = c.locale->has_term("sub-verbo", form) ? "sub-verbo" : "sub verbo";
  }
  bool many = false;
  if (plural == Plural::Always)
    many = true;
  else if (plural == Plural::Never)
    many = false;
  else if (variable == "number-of-pages" || variable == "number-of-volumes") {
    // Plural when the number is higher than 1 ("01" is one).
    std::string d = digits_of(value);
    d.erase(0, std::min(d.find_first_not_of('0'), d.size()));
    many = d.size() > 1 || (d.size() == 1 && d != "1");
  } else {
    many = value_is_plural(value);
    // "213 and 235" in the locale's words, or with its own sign for "&".
    for (TermForm f : {TermForm::Long, TermForm::Symbol}) {
      std::string and_term = c.locale->term_text("and", f, false);
      if (!many && !and_term.empty() && value.find(" " + and_term + " ") != std::string_view::npos) many = true;
    }
  }
  return c.locale->term_text(term, form, many);
}

Node render_label(Cite& c, const Element& e, Track&) {
  std::string value = number_value(c, e.variable);
  if (value.empty()) return Node{};
  return Node::leaf(label_for(c, e.variable, e.form, e.plural, value));
}

}  // namespace lanyx_csl::detail
