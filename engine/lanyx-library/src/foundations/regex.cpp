// The regex value over RE2, and the translator from the language's syntax.
#include "lanyx_library/foundations/regex.hpp"

#include <re2/re2.h>

#include <fmt/format.h>

#include <memory>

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

}  // namespace

diag::HintedResult<std::string> translate_regex(std::string_view p) {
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
          // A negated class cannot nest inside another class in RE2: keep its
          // own (ASCII) meaning there.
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
  RegexObject(Str pattern, std::unique_ptr<re2::RE2> re) : pattern_(std::move(pattern)), re_(std::move(re)) {}
  const Str& pattern() const { return pattern_; }
  const re2::RE2& re() const { return *re_; }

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
  std::unique_ptr<re2::RE2> re_;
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
  auto translated = translate_regex(pattern);
  if (!translated) return translated.error().message();
  re2::RE2::Options opts;
  opts.set_log_errors(false);
  opts.set_encoding(re2::RE2::Options::EncodingUTF8);
  auto re = std::make_unique<re2::RE2>(*translated, opts);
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
  return Regex(Arc<Bounds>(new RegexObject(Str(pattern), std::move(re))));
}

const RegexObject& Regex::obj() const { return static_cast<const RegexObject&>(*obj_); }

const Str& Regex::pattern() const { return obj().pattern(); }
size_t Regex::groups() const { return size_t(obj().re().NumberOfCapturingGroups()); }

bool Regex::is_match(std::string_view text) const {
  return obj().re().Match(re2::StringPiece(text.data(), text.size()), 0, text.size(), re2::RE2::UNANCHORED, nullptr, 0);
}

std::optional<MatchSpan> Regex::find_at(std::string_view text, size_t from) const {
  re2::StringPiece m;
  if (from > text.size()) return std::nullopt;
  if (!obj().re().Match(re2::StringPiece(text.data(), text.size()), from, text.size(), re2::RE2::UNANCHORED, &m, 1)) {
    return std::nullopt;
  }
  size_t start = size_t(m.data() - text.data());
  return MatchSpan{start, start + m.size()};
}

std::optional<Captures> Regex::captures_at(std::string_view text, size_t from) const {
  if (from > text.size()) return std::nullopt;
  size_t n = groups() + 1;
  std::vector<re2::StringPiece> pieces(n);
  if (!obj().re().Match(re2::StringPiece(text.data(), text.size()), from, text.size(), re2::RE2::UNANCHORED,
                        pieces.data(), int(n))) {
    return std::nullopt;
  }
  Captures caps(n);
  for (size_t i = 0; i < n; ++i) {
    if (pieces[i].data() == nullptr) continue;
    size_t start = size_t(pieces[i].data() - text.data());
    caps[i] = MatchSpan{start, start + pieces[i].size()};
  }
  return caps;
}

void Regex::for_each(std::string_view text, const std::function<bool(const Captures&)>& visit) const {
  size_t pos = 0;
  std::optional<size_t> last_end;
  while (pos <= text.size()) {
    auto caps = captures_at(text, pos);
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
