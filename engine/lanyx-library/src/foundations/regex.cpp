// The regex value over RE2, and the translator from the language's syntax.
#include "lanyx_library/foundations/regex.hpp"

#include <fmt/format.h>
#include <re2/re2.h>
#include <unicode/uchar.h>
#include <unicode/uniset.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <memory>
#include <mutex>

#include "lanyx_library/foundations/repr.hpp"
#include "lanyx_library/foundations/str.hpp"
#include "lanyx_library/foundations/ty.hpp"

namespace lanyx_library::foundations {

namespace {

constexpr uint64_t kRegexTypeTag = 0x5265676578;  // a per-type word for the hash

// Unicode meanings of the shorthand classes; RE2's own are ASCII.
constexpr std::string_view kDigit = "\\p{Nd}";
constexpr std::string_view kWord = "\\p{L}\\p{M}\\p{Nd}\\p{Pc}";
constexpr std::string_view kSpace = "\\p{Z}\\t-\\r\\x{85}";

// Long property names and the `gc=` / `sc=` spellings, mapped to the short
// names RE2 knows. Script names RE2 takes as they are (`Hebrew`, `Arabic`).
struct PropName {
  std::string_view name;
  std::string_view short_name;
};
constexpr PropName kProps[] = {
    {"Letter", "L"}, {"Cased_Letter", "L"}, {"Uppercase_Letter", "Lu"}, {"Lowercase_Letter", "Ll"},
    {"Titlecase_Letter", "Lt"}, {"Modifier_Letter", "Lm"}, {"Other_Letter", "Lo"}, {"Mark", "M"},
    {"Combining_Mark", "M"}, {"Nonspacing_Mark", "Mn"}, {"Spacing_Mark", "Mc"}, {"Enclosing_Mark", "Me"},
    {"Number", "N"}, {"Decimal_Number", "Nd"}, {"Digit", "Nd"}, {"Letter_Number", "Nl"}, {"Other_Number", "No"},
    {"Punctuation", "P"}, {"Connector_Punctuation", "Pc"}, {"Dash_Punctuation", "Pd"},
    {"Open_Punctuation", "Ps"}, {"Close_Punctuation", "Pe"}, {"Initial_Punctuation", "Pi"},
    {"Final_Punctuation", "Pf"}, {"Other_Punctuation", "Po"}, {"Symbol", "S"}, {"Math_Symbol", "Sm"},
    {"Currency_Symbol", "Sc"}, {"Modifier_Symbol", "Sk"}, {"Other_Symbol", "So"}, {"Separator", "Z"},
    {"Space_Separator", "Zs"}, {"Line_Separator", "Zl"}, {"Paragraph_Separator", "Zp"}, {"Other", "C"},
    {"Control", "Cc"}, {"Format", "Cf"}, {"Surrogate", "Cs"}, {"Private_Use", "Co"}, {"Unassigned", "Cn"},
};

std::string normalised_prop(std::string_view name) {
  for (std::string_view prefix : {"Script=", "sc=", "General_Category=", "gc="}) {
    if (name.substr(0, prefix.size()) == prefix) {
      name.remove_prefix(prefix.size());
      break;
    }
  }
  for (const auto& p : kProps) {
    if (p.name == name) return std::string(p.short_name);
  }
  return std::string(name);
}

std::string parse_error(std::string_view pattern, size_t at, size_t len, std::string_view reason) {
  // The marker counts characters, not bytes, so it lines up under the pattern.
  auto chars = [&](size_t from, size_t to) {
    size_t n = 0;
    for (size_t i = from; i < to && i < pattern.size(); ++i) n += (uint8_t(pattern[i]) & 0xC0) != 0x80;
    return n;
  };
  size_t lead = chars(0, at);
  size_t width = std::max<size_t>(1, chars(at, at + len));
  return fmt::format("regex parse error:\n    {}\n    {}{}\nerror: {}", pattern, std::string(lead, ' '),
                     std::string(width, '^'), reason);
}

constexpr std::string_view kLookAround = "look-around, including look-ahead and look-behind, is not supported";
constexpr std::string_view kBackref = "backreferences are not supported";

// ---- Bracket classes with a negated shorthand.
//
// RE2 cannot put a negated class inside another, so `[\W]` or `[^\W\d]`
// would keep RE2's ASCII meaning. Such a class is worked out here as a set
// of code points and written as explicit ranges.

// The Unicode meaning of a shorthand letter (d, w, s), as a set.
icu::UnicodeSet shorthand_set(char letter) {
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeSet set;
  if (letter == 'd') {
    set.applyPattern(icu::UnicodeString(u"[\\p{Nd}]"), status);
  } else if (letter == 'w') {
    set.applyPattern(icu::UnicodeString(u"[\\p{L}\\p{M}\\p{Nd}\\p{Pc}]"), status);
  } else {
    set.applyPattern(icu::UnicodeString(u"[\\p{Z}\\u0009-\\u000D\\u0085]"), status);
  }
  return set;
}

// RE2's ASCII POSIX classes.
std::optional<icu::UnicodeSet> posix_set(std::string_view name) {
  struct Posix {
    std::string_view name, ranges;
  };
  static constexpr Posix kPosix[] = {
      {"alnum", "09AZaz"},
      {"alpha", "AZaz"},
      {"ascii", "\x00\x7f"},
      {"blank", "\t\t  "},
      {"cntrl", "\x00\x1f\x7f\x7f"},
      {"digit", "09"},
      {"graph", "!~"},
      {"lower", "az"},
      {"print", " ~"},
      {"punct", "!/:@[`{~"},
      {"space", "\t\r  "},
      {"upper", "AZ"},
      {"word", "09AZaz__"},
      {"xdigit", "09AFaf"},
  };
  for (const Posix& p : kPosix) {
    if (p.name != name) continue;
    icu::UnicodeSet set;
    for (size_t i = 0; i + 1 < p.ranges.size(); i += 2)
      set.add(UChar32(uint8_t(p.ranges[i])), UChar32(uint8_t(p.ranges[i + 1])));
    return set;
  }
  return std::nullopt;
}

// A Unicode property by the name RE2 takes, when RE2 knows it.
std::optional<icu::UnicodeSet> property_set(const std::string& name) {
  re2::RE2::Options opts;
  opts.set_log_errors(false);
  if (name.empty() || !re2::RE2("\\p{" + name + "}", opts).ok()) return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeSet set;
  std::string pat = name == "Any" ? "[\\u0000-\\U0010FFFF]" : "[\\p{" + name + "}]";
  set.applyPattern(icu::UnicodeString::fromUTF8(pat), status);
  if (U_FAILURE(status)) return std::nullopt;
  return set;
}

// The class `p[open..]` as a set and its negation, with `end` just past its
// closing bracket; nothing when it holds what is left to RE2 as written.
struct ParsedClass {
  icu::UnicodeSet set;
  bool negated = false;
  size_t end = 0;
};
std::optional<ParsedClass> parse_class(std::string_view p, size_t open) {
  ParsedClass out;
  size_t i = open + 1;
  if (i < p.size() && p[i] == '^') out.negated = true, ++i;
  bool first = true;
  auto decode = [&](size_t at, size_t* len) {
    UChar32 c = 0;
    int32_t k = int32_t(at);
    U8_NEXT(reinterpret_cast<const uint8_t*>(p.data()), k, int32_t(p.size()), c);
    *len = size_t(k) - at;
    return c;
  };
  // One item: a single code point (for ranges) or a set.
  auto item = [&](UChar32* single, icu::UnicodeSet* set) -> bool {
    *single = -1;
    if (p[i] == '[' && i + 1 < p.size() && p[i + 1] == ':') {
      size_t close = p.find(":]", i + 2);
      if (close == std::string_view::npos) return false;
      std::string_view name = p.substr(i + 2, close - i - 2);
      bool neg = !name.empty() && name[0] == '^';
      auto s = posix_set(neg ? name.substr(1) : name);
      if (!s) return false;
      if (neg) s->complement();
      *set = *s;
      i = close + 2;
      return true;
    }
    if (p[i] != '\\') {
      size_t len = 0;
      *single = decode(i, &len);
      i += len;
      return *single >= 0;
    }
    if (i + 1 >= p.size()) return false;
    char e = p[i + 1];
    switch (e) {
      case 'd':
      case 'w':
      case 's':
        *set = shorthand_set(e);
        i += 2;
        return true;
      case 'D':
      case 'W':
      case 'S':
        *set = shorthand_set(char(e - 'A' + 'a'));
        set->complement();
        i += 2;
        return true;
      case 'p':
      case 'P': {
        std::string name;
        if (i + 2 < p.size() && p[i + 2] == '{') {
          size_t close = p.find('}', i + 3);
          if (close == std::string_view::npos) return false;
          name = normalised_prop(p.substr(i + 3, close - i - 3));
          i = close + 1;
        } else if (i + 2 < p.size()) {
          name = std::string(1, p[i + 2]);
          i += 3;
        } else {
          return false;
        }
        bool neg = e == 'P';
        if (!name.empty() && name[0] == '^') neg = !neg, name.erase(0, 1);
        auto s = property_set(name);
        if (!s) return false;
        if (neg) s->complement();
        *set = *s;
        return true;
      }
      case 'x': {
        size_t start = i + 2, stop;
        if (start < p.size() && p[start] == '{') {
          stop = p.find('}', start);
          if (stop == std::string_view::npos) return false;
          ++start;
        } else {
          stop = std::min(start + 2, p.size());
        }
        std::string_view hex = p.substr(start, stop - start);
        if (hex.empty() || hex.size() > 8) return false;
        uint32_t v = 0;
        for (char h : hex) {
          int d = std::isdigit(static_cast<unsigned char>(h)) ? h - '0'
                  : (h >= 'a' && h <= 'f')                    ? h - 'a' + 10
                  : (h >= 'A' && h <= 'F')                    ? h - 'A' + 10
                                                              : -1;
          if (d < 0) return false;
          v = v * 16 + uint32_t(d);
        }
        if (v > 0x10FFFF) return false;
        *single = UChar32(v);
        i = p[i + 2] == '{' ? stop + 1 : stop;
        return true;
      }
      case 'a':
        *single = 7;
        i += 2;
        return true;
      case 'f':
        *single = 12;
        i += 2;
        return true;
      case 't':
        *single = 9;
        i += 2;
        return true;
      case 'n':
        *single = 10;
        i += 2;
        return true;
      case 'r':
        *single = 13;
        i += 2;
        return true;
      case 'v':
        *single = 11;
        i += 2;
        return true;
      default:
        if (std::isalnum(static_cast<unsigned char>(e))) return false;
        {
          size_t len = 0;
          *single = decode(i + 1, &len);
          i += 1 + len;
          return *single >= 0;
        }
    }
  };
  while (i < p.size()) {
    if (p[i] == ']' && !first) {
      out.end = i + 1;
      // Surrogates are no characters of UTF-8 text.
      out.set.remove(0xD800, 0xDFFF);
      return out;
    }
    first = false;
    UChar32 lo;
    icu::UnicodeSet set;
    if (!item(&lo, &set)) return std::nullopt;
    if (lo < 0) {
      out.set.addAll(set);
      continue;
    }
    if (i + 1 < p.size() && p[i] == '-' && p[i + 1] != ']') {
      ++i;
      UChar32 hi;
      if (!item(&hi, &set) || hi < lo) return std::nullopt;
      out.set.add(lo, hi);
    } else {
      out.set.add(lo);
    }
  }
  return std::nullopt;
}

// Whether the class at `open` holds a negated shorthand (\D, \W, \S).
bool has_negated_shorthand(std::string_view p, size_t open) {
  size_t i = open + 1;
  if (i < p.size() && p[i] == '^') ++i;
  if (i < p.size() && p[i] == ']') ++i;
  while (i < p.size() && p[i] != ']') {
    if (p[i] == '\\' && i + 1 < p.size()) {
      if (p[i + 1] == 'D' || p[i + 1] == 'W' || p[i + 1] == 'S') return true;
      i += 2;
      continue;
    }
    if (p[i] == '[' && i + 1 < p.size() && p[i + 1] == ':') {
      size_t close = p.find(":]", i + 2);
      if (close != std::string_view::npos) {
        i = close + 2;
        continue;
      }
    }
    ++i;
  }
  return false;
}

std::string class_of(const ParsedClass& c) {
  std::string out = c.negated ? "[^" : "[";
  int32_t n = c.set.getRangeCount();
  if (n == 0) {
    // No character at all: a class that matches nothing (or, negated, any).
    return c.negated ? "[\\x{0}-\\x{10FFFF}]" : "[^\\x{0}-\\x{10FFFF}]";
  }
  for (int32_t r = 0; r < n; ++r) {
    UChar32 lo = c.set.getRangeStart(r), hi = c.set.getRangeEnd(r);
    out += fmt::format("\\x{{{:X}}}", uint32_t(lo));
    if (hi != lo) out += fmt::format("-\\x{{{:X}}}", uint32_t(hi));
  }
  return out + "]";
}

// ---- Unicode word boundaries.
//
// RE2's \b and \B look at ASCII bytes only. A pattern with a word boundary
// therefore runs over a copy of the text in which every character stands
// between two marker bytes that say what it is: an ASCII letter for a word
// character, a newline for a newline (so that multi-line anchors still see
// it), and 0x01 for anything else. At the edge between two characters RE2's
// own \b then sees exactly the Unicode word boundary. The pattern's atoms
// are rewritten to step over the markers, and a search starts only where a
// character begins.

constexpr char kWordMark = 'A', kLineMark = '\n', kOtherMark = '\x01';
constexpr std::string_view kMarks = "[\\x01\\nA]";

// The pattern (in RE2's syntax) with every atom stepping over its markers,
// behind a lazy prefix that keeps the search on character starts. The
// pattern's groups are numbered one up: group 1 is the whole match.
std::string with_marked_atoms(std::string_view p) {
  std::string out = "(?s:(?:" + std::string(kMarks) + "." + std::string(kMarks) + ")*?)(";
  auto atom = [&](std::string_view a) {
    out += "(?:";
    out += kMarks;
    out += a;
    out += kMarks;
    out += ')';
  };
  auto repetition_end = [&](size_t at) -> size_t {
    // `{n}`, `{n,}` or `{n,m}` at `at`; npos when `{` is a plain character.
    size_t k = at + 1, digits = 0;
    while (k < p.size() && std::isdigit(static_cast<unsigned char>(p[k]))) ++k, ++digits;
    if (!digits) return std::string_view::npos;
    if (k < p.size() && p[k] == ',') {
      ++k;
      while (k < p.size() && std::isdigit(static_cast<unsigned char>(p[k]))) ++k;
    }
    return k < p.size() && p[k] == '}' ? k + 1 : std::string_view::npos;
  };
  size_t i = 0;
  while (i < p.size()) {
    char c = p[i];
    if (c == '\\' && i + 1 < p.size()) {
      char e = p[i + 1];
      if (e == 'b' || e == 'B' || e == 'A' || e == 'z') {
        out.append(p.substr(i, 2));
        i += 2;
      } else if (e == 'Q') {
        size_t stop = p.find("\\E", i + 2);
        std::string_view quoted =
            p.substr(i + 2, stop == std::string_view::npos ? std::string_view::npos : stop - i - 2);
        for (size_t k = 0; k < quoted.size();) {
          UChar32 cp = 0;
          int32_t at = int32_t(k);
          U8_NEXT(reinterpret_cast<const uint8_t*>(quoted.data()), at, int32_t(quoted.size()), cp);
          atom(fmt::format("\\x{{{:X}}}", uint32_t(cp < 0 ? 0xFFFD : cp)));
          k = size_t(at);
        }
        i = stop == std::string_view::npos ? p.size() : stop + 2;
      } else if ((e == 'p' || e == 'P' || e == 'x') && i + 2 < p.size()) {
        size_t stop = p[i + 2] == '{' ? p.find('}', i + 2) : i + (e == 'x' ? 3 : 2);
        stop = stop == std::string_view::npos ? p.size() : std::min(stop + 1, p.size());
        atom(p.substr(i, stop - i));
        i = stop;
      } else {
        size_t n = 1 + str::char_len_at(p, i + 1);
        atom(p.substr(i, n));
        i += n;
      }
      continue;
    }
    if (c == '[') {
      size_t k = i + 1;
      if (k < p.size() && p[k] == '^') ++k;
      if (k < p.size() && p[k] == ']') ++k;
      while (k < p.size() && p[k] != ']') {
        if (p[k] == '\\') {
          k += 2;
          continue;
        }
        if (p[k] == '[' && k + 1 < p.size() && p[k + 1] == ':') {
          size_t close = p.find(":]", k + 2);
          if (close != std::string_view::npos) {
            k = close + 2;
            continue;
          }
        }
        ++k;
      }
      k = std::min(k + 1, p.size());
      atom(p.substr(i, k - i));
      i = k;
      continue;
    }
    if (c == '(') {
      // The group's opening, with its name or flags.
      size_t k = i + 1;
      if (k < p.size() && p[k] == '?') {
        size_t stop = p.find_first_of(":)>", k);
        k = stop == std::string_view::npos ? p.size() : stop + 1;
      }
      out.append(p.substr(i, k - i));
      i = k;
      continue;
    }
    if (c == '{') {
      size_t stop = repetition_end(i);
      if (stop != std::string_view::npos) {
        out.append(p.substr(i, stop - i));
        i = stop;
        continue;
      }
    }
    if (c == ')' || c == '|' || c == '*' || c == '+' || c == '?' || c == '^' || c == '$') {
      out += c;
      ++i;
      continue;
    }
    size_t n = str::char_len_at(p, i);
    atom(p.substr(i, n));
    i += n;
  }
  return out + ")";
}

}  // namespace

// A text with each character between its two markers, and where each
// character starts in the text and in the copy.
struct MarkedText {
  std::string text;
  std::vector<size_t> starts;  // byte offset of each character, then the length

  explicit MarkedText(std::string_view s) {
    text.reserve(s.size() * 3);
    starts.reserve(s.size() + 1);
    int32_t i = 0, n = int32_t(s.size());
    while (i < n) {
      starts.push_back(size_t(i));
      int32_t from = i;
      UChar32 c = 0;
      U8_NEXT(reinterpret_cast<const uint8_t*>(s.data()), i, n, c);
      char mark = c == '\n' ? kLineMark : is_word(c) ? kWordMark : kOtherMark;
      text += mark;
      text.append(s.data() + from, size_t(i - from));
      text += mark;
    }
    starts.push_back(s.size());
  }

  static bool is_word(UChar32 c) {
    if (c < 0) return false;
    switch (u_charType(c)) {
      case U_UPPERCASE_LETTER:
      case U_LOWERCASE_LETTER:
      case U_TITLECASE_LETTER:
      case U_MODIFIER_LETTER:
      case U_OTHER_LETTER:
      case U_NON_SPACING_MARK:
      case U_ENCLOSING_MARK:
      case U_COMBINING_SPACING_MARK:
      case U_DECIMAL_DIGIT_NUMBER:
      case U_CONNECTOR_PUNCTUATION:
        return true;
      default:
        return false;
    }
  }
  // The copy's offset of a character start of the text (or of the first
  // character start after `at`).
  size_t marked(size_t at) const {
    size_t k = size_t(std::lower_bound(starts.begin(), starts.end(), at) - starts.begin());
    return starts[k] + 2 * k;
  }
  // The text's offset of a character start of the copy.
  size_t plain(size_t at) const {
    size_t lo = 0, hi = starts.size() - 1;
    while (lo < hi) {
      size_t mid = (lo + hi) / 2;
      if (starts[mid] + 2 * mid < at)
        lo = mid + 1;
      else
        hi = mid;
    }
    return starts[lo];
  }
};

RegexText::RegexText(std::string_view text) : text_(text) {}
RegexText::~RegexText() = default;

const MarkedText& RegexText::marked() const {
  if (!marked_) marked_ = std::make_unique<MarkedText>(text_);
  return *marked_;
}

diag::HintedResult<std::string> translate_regex(std::string_view p, bool* word_boundaries) {
  if (word_boundaries) *word_boundaries = false;
  std::string out;
  out.reserve(p.size() + 16);
  bool in_class = false;
  size_t i = 0;
  while (i < p.size()) {
    char c = p[i];
    if (c == '\\') {
      if (i + 1 >= p.size()) {
        out += c;
        ++i;
        continue;
      }
      char e = p[i + 1];
      auto shorthand = [&](std::string_view body, bool negated) {
        if (in_class) {
          // A class with a negated shorthand was written out as a whole
          // (below) unless RE2 is to refuse it: keep it as written then.
          if (negated) {
            out += '\\';
            out += e;
          } else {
            out += body;
          }
        } else {
          out += negated ? "[^" : "[";
          out += body;
          out += ']';
        }
      };
      switch (e) {
        case 'd': shorthand(kDigit, false); i += 2; continue;
        case 'D': shorthand(kDigit, true); i += 2; continue;
        case 'w': shorthand(kWord, false); i += 2; continue;
        case 'W': shorthand(kWord, true); i += 2; continue;
        case 's': shorthand(kSpace, false); i += 2; continue;
        case 'S': shorthand(kSpace, true); i += 2; continue;
        case 'b':
        case 'B':
          if (!in_class && word_boundaries) *word_boundaries = true;
          break;
        case 'k':
          if (!in_class && i + 2 < p.size() && (p[i + 2] == '<' || p[i + 2] == '{')) {
            return lanyx_base::fail(HintedString(parse_error(p, i, 2, kBackref)));
          }
          break;
        case 'p': case 'P':
          if (i + 2 < p.size() && p[i + 2] == '{') {
            size_t close = p.find('}', i + 3);
            if (close != std::string_view::npos) {
              out += '\\';
              out += e;
              out += '{';
              out += normalised_prop(p.substr(i + 3, close - i - 3));
              out += '}';
              i = close + 1;
              continue;
            }
          }
          break;
        default:
          if (!in_class && e >= '1' && e <= '9') return lanyx_base::fail(HintedString(parse_error(p, i, 2, kBackref)));
          break;
      }
      size_t n = 1 + str::char_len_at(p, i + 1);
      out.append(p.substr(i, n));
      i += n;
      continue;
    }
    if (in_class) {
      if (c == '[' && i + 1 < p.size() && p[i + 1] == ':') {
        // A POSIX class such as [:alpha:] stays as it is.
        size_t close = p.find(":]", i + 2);
        if (close != std::string_view::npos) {
          out.append(p.substr(i, close + 2 - i));
          i = close + 2;
          continue;
        }
      }
      if (c == ']') in_class = false;
      out += c;
      ++i;
      continue;
    }
    if (c == '[') {
      if (has_negated_shorthand(p, i)) {
        if (auto parsed = parse_class(p, i)) {
          out += class_of(*parsed);
          i = parsed->end;
          continue;
        }
      }
      in_class = true;
      out += c;
      ++i;
      // A `]` right after the opening (or after `^`) is a literal.
      if (i < p.size() && p[i] == '^') out += p[i++];
      if (i < p.size() && p[i] == ']') out += p[i++];
      continue;
    }
    if (c == '(' && i + 1 < p.size() && p[i + 1] == '?') {
      std::string_view rest = p.substr(i + 2);
      if (rest.substr(0, 1) == "=" || rest.substr(0, 1) == "!") return lanyx_base::fail(HintedString(parse_error(p, i, 3, kLookAround)));
      if (rest.substr(0, 2) == "<=" || rest.substr(0, 2) == "<!") return lanyx_base::fail(HintedString(parse_error(p, i, 4, kLookAround)));
      if (rest.substr(0, 1) == "<") {
        out += "(?P<";
        i += 3;
        continue;
      }
    }
    out += c;
    ++i;
  }
  return out;
}

class RegexObject : public Bounds {
 public:
  RegexObject(Str pattern, std::string translated, std::unique_ptr<re2::RE2> re, bool marked)
      : pattern_(std::move(pattern)), translated_(std::move(translated)), re_(std::move(re)), marked_(marked) {}
  const Str& pattern() const { return pattern_; }
  const re2::RE2& re() const { return *re_; }
  // The expression held to the end of the text, compiled on first use (most
  // expressions are never asked); none when it does not compile.
  const re2::RE2* at_end() const {
    std::call_once(at_end_once_, [this] {
      re2::RE2::Options opts = re_->options();
      auto re = std::make_unique<re2::RE2>("(?:" + translated_ + ")\\z", opts);
      if (re->ok()) at_end_ = std::move(re);
    });
    return at_end_.get();
  }
  // Whether the expression runs over marked text (it has word boundaries).
  bool marked() const { return marked_; }

  std::string debug() const override { return "Regex(Regex(" + repr_str(pattern_) + "))"; }
  Str repr() const override { return Str("regex(" + repr_str(pattern_) + ")"); }
  const void* type_identity() const override { return &kIdentity; }
  bool dyn_eq(const Bounds& other) const override {
    return other.type_identity() == &kIdentity && static_cast<const RegexObject&>(other).pattern_ == pattern_;
  }
  Type dyn_ty() const override { return Type(&types::kRegex); }
  void dyn_hash(DynSink& h) const override {
    h.write_u64(uint64_t(kRegexTypeTag));
    h.write_str(pattern_.view());
  }

  static inline const char kIdentity = 0;

 private:
  Str pattern_;
  std::string translated_;
  std::unique_ptr<re2::RE2> re_;
  bool marked_ = false;
  mutable std::once_flag at_end_once_;
  mutable std::unique_ptr<re2::RE2> at_end_;
};

namespace {

std::string reason_of(const re2::RE2& re) {
  switch (re.error_code()) {
    case re2::RE2::ErrorMissingParen: return "unclosed group";
    case re2::RE2::ErrorUnexpectedParen: return "unopened group";
    case re2::RE2::ErrorMissingBracket: return "unclosed character class";
    case re2::RE2::ErrorRepeatArgument: return "repetition operator missing expression";
    case re2::RE2::ErrorBadEscape: return "unrecognized escape sequence";
    case re2::RE2::ErrorTrailingBackslash: return "incomplete escape sequence, reached end of pattern prematurely";
    case re2::RE2::ErrorBadCharRange: return "invalid character class range";
    case re2::RE2::ErrorBadCharClass: return "invalid character class";
    case re2::RE2::ErrorRepeatSize: return "invalid repetition count";
    case re2::RE2::ErrorRepeatOp: return "invalid repetition operator";
    case re2::RE2::ErrorBadPerlOp: return "unrecognized flag or group";
    case re2::RE2::ErrorBadNamedCapture: return "invalid capture group name";
    case re2::RE2::ErrorBadUTF8: return "invalid UTF-8";
    default: return re.error();
  }
}

}  // namespace

diag::StrResult<Regex> Regex::create(std::string_view pattern) {
  bool boundaries = false;
  auto translated = translate_regex(pattern, &boundaries);
  if (!translated) return translated.error().message();
  re2::RE2::Options opts;
  opts.set_log_errors(false);
  opts.set_encoding(re2::RE2::Options::EncodingUTF8);
  auto re = std::make_unique<re2::RE2>(*translated, opts);
  if (re->ok() && boundaries) re = std::make_unique<re2::RE2>(with_marked_atoms(*translated), opts);
  if (!re->ok()) {
    if (re->error_code() == re2::RE2::ErrorPatternTooLarge) {
      return fmt::format("Compiled regex exceeds size limit of {} bytes.", opts.max_mem());
    }
    // Place the marker where RE2's offending fragment stands in the pattern
    // as written, or under the whole pattern when it was rewritten.
    std::string_view arg = re->error_arg();
    size_t at = arg.empty() ? std::string_view::npos : pattern.find(arg);
    if (at == std::string_view::npos) return parse_error(pattern, 0, pattern.size(), reason_of(*re));
    return parse_error(pattern, at, arg.size(), reason_of(*re));
  }
  return Regex(Arc<Bounds>(new RegexObject(Str(pattern), std::move(*translated), std::move(re), boundaries)));
}

const RegexObject& Regex::obj() const { return static_cast<const RegexObject&>(*obj_); }

const Str& Regex::pattern() const { return obj().pattern(); }
size_t Regex::groups() const { return size_t(obj().re().NumberOfCapturingGroups()) - (obj().marked() ? 1 : 0); }

namespace {

// The capture spans of the leftmost match at or after `from`: over the text
// itself, or over its marked copy (then mapped back, group 1 of the
// expression being the match).
std::optional<Captures> search(const RegexObject& o, std::string_view text, const MarkedText* marked, size_t from,
                               size_t groups) {
  if (from > text.size()) return std::nullopt;
  std::vector<re2::StringPiece> pieces(groups);
  if (!marked) {
    if (!o.re().Match(re2::StringPiece(text.data(), text.size()), from, text.size(), re2::RE2::UNANCHORED,
                      pieces.data(), int(groups)))
      return std::nullopt;
  } else {
    pieces.resize(groups + 1);
    const std::string& t = marked->text;
    if (!o.re().Match(re2::StringPiece(t.data(), t.size()), marked->marked(from), t.size(), re2::RE2::ANCHOR_START,
                      pieces.data(), int(groups + 1)))
      return std::nullopt;
    pieces.erase(pieces.begin());
  }
  const char* base = marked ? marked->text.data() : text.data();
  Captures caps(groups);
  for (size_t i = 0; i < groups; ++i) {
    if (pieces[i].data() == nullptr) continue;
    size_t start = size_t(pieces[i].data() - base), end = start + pieces[i].size();
    if (marked) start = marked->plain(start), end = marked->plain(end);
    caps[i] = MatchSpan{start, end};
  }
  return caps;
}

}  // namespace

bool Regex::is_match(std::string_view text) const {
  if (obj().marked()) return is_match(RegexText(text));
  return obj().re().Match(re2::StringPiece(text.data(), text.size()), 0, text.size(), re2::RE2::UNANCHORED, nullptr, 0);
}

bool Regex::is_match(const RegexText& text) const {
  if (!obj().marked()) return is_match(text.view());
  return search(obj(), text.view(), &text.marked(), 0, 0).has_value();
}

std::optional<MatchSpan> Regex::find_at(std::string_view text, size_t from) const {
  return find_at(RegexText(text), from);
}

std::optional<MatchSpan> Regex::find_at(const RegexText& text, size_t from) const {
  auto caps = search(obj(), text.view(), obj().marked() ? &text.marked() : nullptr, from, 1);
  if (!caps) return std::nullopt;
  return (*caps)[0];
}

std::optional<size_t> Regex::earliest_end_match(const RegexText& prepared) const {
  // A match that ends at the end and starts at s is a match of the held
  // expression, whose leftmost one therefore starts at or before s. Over a
  // marked copy the end of the text is not where the expression sees it, so
  // those patterns search from the start.
  const re2::RE2* held = obj().marked() ? nullptr : obj().at_end();
  if (!held) return 0;
  std::string_view text = prepared.view();
  re2::StringPiece whole;
  if (!held->Match(re2::StringPiece(text.data(), text.size()), 0, text.size(), re2::RE2::UNANCHORED, &whole, 1))
    return std::nullopt;
  return size_t(whole.data() - text.data());
}

std::optional<Captures> Regex::captures_at(std::string_view text, size_t from) const {
  return captures_at(RegexText(text), from);
}

std::optional<Captures> Regex::captures_at(const RegexText& text, size_t from) const {
  return search(obj(), text.view(), obj().marked() ? &text.marked() : nullptr, from, groups() + 1);
}

void Regex::for_each(std::string_view text, const std::function<bool(const Captures&)>& visit) const {
  for_each(RegexText(text), visit);
}

void Regex::for_each(const RegexText& prepared, const std::function<bool(const Captures&)>& visit) const {
  std::string_view text = prepared.view();
  const MarkedText* marked = obj().marked() ? &prepared.marked() : nullptr;
  size_t pos = 0;
  std::optional<size_t> last_end;
  while (pos <= text.size()) {
    auto caps = search(obj(), text, marked, pos, groups() + 1);
    if (!caps) return;
    MatchSpan m = *(*caps)[0];
    if (m.start == m.end && last_end == m.end) {
      if (pos >= text.size()) return;
      pos = m.end + str::char_len_at(text, m.end);
      continue;
    }
    if (!visit(*caps)) return;
    last_end = m.end;
    pos = m.end;
  }
}

Value Regex::into_value() const { return Value::dyn(obj_); }

bool Regex::castable(const Value& v) { return v.is(Kind::Dyn) && v.as_dyn()->type_identity() == &RegexObject::kIdentity; }

CastInfo Regex::input() { return CastInfo::type(types::kRegex); }

HintedResult<Regex> Regex::from_value(const Value& v) {
  if (!castable(v)) return input().error(v);
  return Regex(v.as_dyn());
}

std::string Regex::repr() const { return obj_->repr().to_string(); }

}  // namespace lanyx_library::foundations
