// Code and math token rules.
#include <cctype>
#include <cstdint>

#include "lanyx_syntax/lexer.hpp"
#include "math_class.hpp"

namespace lanyx_syntax {
namespace {

bool ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }
bool ascii_alnum(char32_t c) { return c < 128 && std::isalnum(int(c)); }

std::string char_text(char32_t c) {
  std::string out;
  push_utf8(out, c);
  return out;
}

struct Keyword {
  std::string_view text;
  SyntaxKind kind;
};
// ident() filters by length and first letter before it searches here, so a keyword outside two to
// eight letters, or without a lowercase first letter, also needs that filter changed.
constexpr Keyword kKeywords[] = {
    {"none", SyntaxKind::None},       {"auto", SyntaxKind::Auto},
    {"true", SyntaxKind::Bool},       {"false", SyntaxKind::Bool},
    {"not", SyntaxKind::Not},         {"and", SyntaxKind::And},
    {"or", SyntaxKind::Or},           {"let", SyntaxKind::Let},
    {"set", SyntaxKind::Set},         {"show", SyntaxKind::Show},
    {"context", SyntaxKind::Context}, {"if", SyntaxKind::If},
    {"else", SyntaxKind::Else},       {"for", SyntaxKind::For},
    {"in", SyntaxKind::In},           {"while", SyntaxKind::While},
    {"break", SyntaxKind::Break},     {"continue", SyntaxKind::Continue},
    {"return", SyntaxKind::Return},   {"import", SyntaxKind::Import},
    {"include", SyntaxKind::Include}, {"as", SyntaxKind::As},
};

// The accepted number suffixes. The percent sign is among them, so `50%` is one Numeric token.
bool is_unit(std::string_view s) {
  return s == "pt" || s == "mm" || s == "cm" || s == "in" || s == "em" || s == "fr" ||
         s == "deg" || s == "rad" || s == "%";
}

}  // namespace

// The character c is already consumed. Two-character operators are tried before their
// one-character forms, so `+=` does not split into Plus and Eq.
SyntaxKind Lexer::code(size_t start, char32_t c) {
  switch (c) {
    case '!':
      if (eat_if(U'=')) return SyntaxKind::ExclEq;
      return invalid_char_in_code(start, c);
    case '"': return string();
    case '$': return SyntaxKind::Dollar;
    case '(': return SyntaxKind::LeftParen;
    case ')': return SyntaxKind::RightParen;
    case '[': return SyntaxKind::LeftBracket;
    case ']': return SyntaxKind::RightBracket;
    case '{': return SyntaxKind::LeftBrace;
    case '}': return SyntaxKind::RightBrace;
    case ',': return SyntaxKind::Comma;
    case ';': return SyntaxKind::Semicolon;
    case ':': return SyntaxKind::Colon;
    case '*': return eat_if(U'=') ? SyntaxKind::StarEq : SyntaxKind::Star;
    case '+': return eat_if(U'=') ? SyntaxKind::PlusEq : SyntaxKind::Plus;
    case '-':
    // U+2212 is the typographic minus sign; it acts like the ASCII hyphen, also before `=`.
    case 0x2212: return eat_if(U'=') ? SyntaxKind::HyphEq : SyntaxKind::Minus;
    case '/': return eat_if(U'=') ? SyntaxKind::SlashEq : SyntaxKind::Slash;
    case '=':
      if (eat_if(U'>')) return SyntaxKind::Arrow;
      if (eat_if(U'=')) return SyntaxKind::EqEq;
      return SyntaxKind::Eq;
    case '<':
      // Labels win over comparison: `a < b` gives Lt, but the `<` in `a <b` starts a label.
      if (!done() && is_id_continue(peek())) return label();
      return eat_if(U'=') ? SyntaxKind::LtEq : SyntaxKind::Lt;
    case '>': return eat_if(U'=') ? SyntaxKind::GtEq : SyntaxKind::Gt;
    case '.':
      // Covers numbers without a leading digit, such as `.5`; number() learns from the dot in c
      // that it is a float.
      if (!done() && ascii_digit(peek())) return number(start, c);
      return eat_if(U'.') ? SyntaxKind::Dots : SyntaxKind::Dot;
    default:
      if (ascii_digit(c)) return number(start, c);
      if (is_id_start(c)) return ident(start);
      return invalid_char_in_code(start, c);
  }
}

// The hyphen is a name character, so `a-b` is one identifier and subtraction needs a space before
// the minus.
SyntaxKind Lexer::ident(size_t start) {
  eat_while([](char32_t c) {
    if (c < 0x80)
      return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
             c == '-';
    return is_id_continue(c);
  });
  std::string_view id = s_.substr(start, pos_ - start);
  std::string_view before = s_.substr(0, start);
  // After a dot or `@` a keyword is an ordinary name, so `x.in` ends in an Ident. Two dots are a
  // spread and not an access, so `..none` still yields the keyword.
  bool after_access = (!before.empty() && (before.back() == '.' || before.back() == '@')) &&
                      !(before.size() >= 2 && before.substr(before.size() - 2) == "..");
  // Every keyword is two to eight lowercase ASCII letters.
  if (!after_access && id.size() >= 2 && id.size() <= 8 && id[0] >= 'a' && id[0] <= 'z')
    for (const auto& k : kKeywords)
      if (k.text.size() == id.size() && k.text[0] == id[0] && k.text == id) return k.kind;
  return id == "_" ? SyntaxKind::Underscore : SyntaxKind::Ident;
}

// Consumes digits, exponent and suffix first and validates afterwards, so a malformed number
// becomes one error token instead of several pieces.
SyntaxKind Lexer::number(size_t start, char32_t first) {
  int base = 10;
  if (first == '0') {
    if (eat_if(U'x')) base = 16;
    else if (eat_if(U'o')) base = 8;
    else if (eat_if(U'b')) base = 2;
  }
  // Hexadecimal takes all letters, so `0x1g` is reported as a whole. Binary and octal take all
  // decimal digits for the same reason; `0b12` fails in the digit check below.
  if (base == 16) eat_while(ascii_alnum);
  else eat_while(ascii_digit);

  bool is_float = false;
  if (base == 10) {
    if (first == '.') {
      is_float = true;
    } else if (!starts_with("..") && peek() == '.') {
      // Two dots were ruled out, so `1..2` keeps its Dots token. A dot before a name is left alone
      // too: `1.foo` is an Int, a Dot and an Ident, while `1.` is a Float.
      char32_t after = peek_at(1);
      if (after == kEof || !is_id_start(after)) {
        eat();
        eat_while(ascii_digit);
        is_float = true;
      }
    }
    // The `em` test keeps the unit in `2em` from being read as an exponent, which `2e3` has.
    if (!starts_with("em") && (peek() == 'e' || peek() == 'E')) {
      eat();
      is_float = true;
      // At most one sign is taken; if there is none, both attempts leave the position unchanged.
      if (!eat_if(U'+')) eat_if(U'-');
      eat_while(ascii_digit);
    }
  }
  std::string_view number = s_.substr(start, pos_ - start);
  size_t suffix_start = pos_;
  // Takes the whole run, known unit or not, so `5px` is a single token with a single error.
  eat_while([](char32_t c) { return ascii_alnum(c) || c == '%'; });
  std::string_view suffix = s_.substr(suffix_start, pos_ - suffix_start);

  // Both messages are held back because error() clears hints: when the number is also wrong, that
  // error has to be raised first and this one attached to it.
  std::optional<std::string> suffix_error;
  if (!suffix.empty() && !is_unit(suffix))
    suffix_error = "invalid number suffix: `" + std::string(suffix) + "`";

  std::optional<std::string> number_error;
  if (base == 10) {
    if (is_float) {
      // The scan above guarantees the rest of the shape, so only an exponent without digits, as in
      // `2e` or `2e+`, can be wrong.
      size_t e = number.find_first_of("eE");
      if (e != std::string_view::npos) {
        std::string_view exp = number.substr(e + 1);
        if (!exp.empty() && (exp[0] == '+' || exp[0] == '-')) exp.remove_prefix(1);
        if (exp.empty())
          number_error = "invalid floating point number: `" + std::string(number) + "`";
      }
    }
  } else {
    const char* name = base == 2 ? "binary" : base == 8 ? "octal" : "hexadecimal";
    // Skips the two-character base prefix; a bare `0x` leaves nothing and gets its own message.
    std::string_view digits = number.substr(2);
    if (digits.empty()) {
      number_error = std::string("expected a") + (base == 8 ? "n" : "") + " " + name + " number";
    } else {
      bool ok = true;
      uint64_t v = 0;
      for (char ch : digits) {
        int dv = std::isdigit(static_cast<unsigned char>(ch)) ? ch - '0'
                 : std::isalpha(static_cast<unsigned char>(ch)) ? std::tolower(ch) - 'a' + 10
                                                                 : 99;
        // Checks before multiplying, so v never exceeds INT64_MAX: `0x7FFFFFFFFFFFFFFF` is
        // accepted and `0x8000000000000000` refused. A digit too large for the base is caught
        // first.
        if (dv >= base || v > (uint64_t(INT64_MAX) - uint64_t(dv)) / uint64_t(base)) {
          ok = false;
          break;
        }
        v = v * uint64_t(base) + uint64_t(dv);
      }
      if (!ok) {
        number_error = "invalid " + std::string(name) + " number: `" + std::string(number) + "`";
      } else if (!suffix.empty()) {
        number_error = std::string(name) + " numbers cannot have a suffix";
        // Offers the decimal value with the same unit: `0b11pt` suggests `3pt`. With an unknown
        // suffix, the earlier message stays and becomes the hint.
        if (is_unit(suffix))
          suffix_error = "try using a decimal number: `" + std::to_string(v) + std::string(suffix) + "`";
      }
    }
  }

  if (number_error) {
    error(*number_error);
    if (suffix_error) hint(*suffix_error);
    return SyntaxKind::Error;
  }
  if (suffix_error) {
    error(*suffix_error);
    return SyntaxKind::Error;
  }
  if (!suffix.empty()) return SyntaxKind::Numeric;
  return is_float ? SyntaxKind::Float : SyntaxKind::Int;
}

// Starts after the opening quote and only finds the end; escape sequences are not checked here.
// Line breaks are allowed inside.
SyntaxKind Lexer::string() {
  bool escaped = false;
  while (!done()) {
    char32_t c = eat();
    if (c == '"' && !escaped) return SyntaxKind::Str;
    // A backslash that is itself escaped does not escape what follows, so the quote after `\\`
    // closes the string.
    escaped = c == '\\' && !escaped;
  }
  error("unclosed string");
  return SyntaxKind::Error;
}

SyntaxKind Lexer::invalid_char_in_code(size_t start, char32_t c) {
  std::string char_message = "the character `" + char_text(c) + "` is not valid in code";
  // Tested first, so after a hash the advice is about the hash, even for characters that have a
  // hint of their own below.
  if (char_before(start) == '#') {
    error(char_message);
    hint("the preceding hash is causing this to parse in code mode");
    hint("try escaping the preceding hash: `\\#`");
  } else if (c == '!') {
    error(char_message);
    hint("in Lanyx, `not` is used for negation");
    hint("or did you mean to write `!=` for not-equal?");
  } else if (c == '#') {
    error(char_message);
    hint("you are already in code mode");
    hint("try removing the `#`");
  } else if (c == '&' && eat_if(U'&')) {
    // The second character was consumed by the condition, so the error node covers the whole
    // operator.
    error("`&&` is not valid in code");
    hint("in Lanyx, `and` is used for logical AND");
  } else if (c == '|' && eat_if(U'|')) {
    error("`||` is not valid in code");
    hint("in Lanyx, `or` is used for logical OR");
  } else if (c == '~' && eat_if(U'=')) {
    error("`~=` is not valid in code");
    hint("in Lanyx, `!=` is used for not-equal");
  } else {
    error(char_message);
  }
  return SyntaxKind::Error;
}

// ---- Math --------------------------------------------------------------------

std::optional<std::pair<SyntaxKind, SyntaxNode>> Lexer::math(size_t start, char32_t c,
                                                             SyntaxKind& kind) {
  // Stops at the first tail that matches, so a longer tail must precede its own prefixes. For
  // `<==>`, `==>` has to come before `==` and `=`.
  auto first_of = [&](std::initializer_list<std::string_view> tails) {
    for (auto t : tails)
      if (eat_if(t)) return true;
    return false;
  };
  // Cases that return an empty optional have set kind, and next() makes the leaf. Cases that break
  // found no longer form, and the lone character goes on to the general rule.
  switch (c) {
    case '!': kind = eat_if(U'=') ? SyntaxKind::MathShorthand : SyntaxKind::Bang; return std::nullopt;
    case '*': kind = SyntaxKind::MathShorthand; return std::nullopt;
    // The result is ignored because a lone `-` has the same kind as the arrows; the call only
    // lengthens the token.
    case '-': first_of({">>", ">", "->"}); kind = SyntaxKind::MathShorthand; return std::nullopt;
    case '~': first_of({"~>", ">"}); kind = SyntaxKind::MathShorthand; return std::nullopt;
    case '.': kind = eat_if("..") ? SyntaxKind::MathShorthand : SyntaxKind::Dot; return std::nullopt;
    case ':':
      if (first_of({"=", ":="})) { kind = SyntaxKind::MathShorthand; return std::nullopt; }
      break;
    case '<':
      if (first_of({"==>", "-->", "--", "-<", "->", "<-", "<<", "=>", "==", "~~", "-", "~", "<", "="})) {
        kind = SyntaxKind::MathShorthand;
        return std::nullopt;
      }
      break;
    case '=':
      if (first_of({"=>", ":", ">"})) { kind = SyntaxKind::MathShorthand; return std::nullopt; }
      break;
    case '>':
      if (first_of({"->", ">>", ">", "="})) { kind = SyntaxKind::MathShorthand; return std::nullopt; }
      break;
    case '|':
      if (first_of({"->", "=>"})) { kind = SyntaxKind::MathShorthand; return std::nullopt; }
      // `|]` and `[|` are two-character delimiters and get the same kinds as single closing and
      // opening characters.
      if (eat_if(U']')) { kind = SyntaxKind::RightBrace; return std::nullopt; }
      if (eat_if(U'|')) { kind = SyntaxKind::MathShorthand; return std::nullopt; }
      break;
    case '[':
      if (eat_if(U'|')) { kind = SyntaxKind::LeftBrace; return std::nullopt; }
      break;
    case '\\': kind = backslash(); return std::nullopt;
    case '"': kind = string(); return std::nullopt;
    case '#': kind = SyntaxKind::Hash; return std::nullopt;
    case '$': kind = SyntaxKind::Dollar; return std::nullopt;
    case '&': kind = SyntaxKind::MathAlignPoint; return std::nullopt;
    case '\'':
      // A run of primes is one token, so `f'''` has one MathPrimes after the letter.
      eat_while([](char32_t x) { return x == '\''; });
      kind = SyntaxKind::MathPrimes;
      return std::nullopt;
    case '(': kind = SyntaxKind::LeftParen; return std::nullopt;
    case ')': kind = SyntaxKind::RightParen; return std::nullopt;
    case ',': kind = SyntaxKind::Comma; return std::nullopt;
    case ';': kind = SyntaxKind::Semicolon; return std::nullopt;
    case '/': kind = SyntaxKind::Slash; return std::nullopt;
    case '^': kind = SyntaxKind::Hat; return std::nullopt;
    case '_': kind = SyntaxKind::Underscore; return std::nullopt;
    // The square, cube and fourth root signs share one kind; the token text tells them apart.
    case 0x221A:
    case 0x221B:
    case 0x221C: kind = SyntaxKind::Root; return std::nullopt;
    default: break;
  }
  // The general rule.
  if (detail::math_class_is_opening(c)) { kind = SyntaxKind::LeftBrace; return std::nullopt; }
  if (detail::math_class_is_closing(c)) { kind = SyntaxKind::RightBrace; return std::nullopt; }
  // An identifier needs at least two characters here, so `xy` is looked at as a name while a
  // single `x` goes to math_text().
  if (is_math_id_start(c) && !done() && is_math_id_continue(peek())) {
    eat_while(is_math_id_continue);
    // A letter with combining marks can be several code points yet one visible character, and is
    // then text like any single letter.
    if (is_single_grapheme(s_.substr(start, pos_ - start))) {
      kind = SyntaxKind::MathText;
      return std::nullopt;
    }
    return math_ident_or_field(start);
  }
  kind = math_text(start, c);
  return std::nullopt;
}

SyntaxKind Lexer::math_text(size_t start, char32_t c) {
  if (is_numeric(c)) {
    eat_while(is_numeric);
    // The dot joins the number only when a digit follows: `3.14` is one token, while `3.` leaves
    // the dot for the next.
    if (peek() == '.' && peek_at(1) != kEof && is_numeric(peek_at(1))) {
      eat();
      eat_while(is_numeric);
    }
  } else {
    // The character c may be only the first code point of a grapheme, so the end is measured again
    // from start to keep the cluster together.
    pos_ = start + first_grapheme_len(s_.substr(start));
  }
  return SyntaxKind::MathText;
}

// Wraps the node so far on each round, so accesses nest to the left: `ab.c.d` is an access to `d`
// on the access `ab.c`. A dot without a name start after it is left for the next token.
std::pair<SyntaxKind, SyntaxNode> Lexer::math_ident_or_field(size_t start) {
  SyntaxKind kind = SyntaxKind::MathIdent;
  SyntaxNode node = SyntaxNode::leaf_of(kind, s_.substr(start, pos_ - start));
  while (peek() == '.' && peek_at(1) != kEof && is_math_id_start(peek_at(1))) {
    eat();
    size_t field_start = pos_;
    // The first character has already passed the start test; consuming it separately allows
    // one-letter fields.
    eat();
    eat_while(is_math_id_continue);
    std::vector<SyntaxNode> children{
        std::move(node), SyntaxNode::leaf(SyntaxKind::Dot, "."),
        SyntaxNode::leaf_of(SyntaxKind::MathIdent, s_.substr(field_start, pos_ - field_start))};
    node = SyntaxNode::inner(SyntaxKind::MathFieldAccess, std::move(children));
    kind = SyntaxKind::MathFieldAccess;
  }
  return {kind, std::move(node)};
}

}  // namespace lanyx_syntax
