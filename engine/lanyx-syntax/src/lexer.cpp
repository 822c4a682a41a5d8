// The lexer's frame (trivia, comments, the error path, mode dispatch) and
// the markup token rules.
#include <cctype>
#include <cstdint>

#include "lanyx_syntax/lexer.hpp"

namespace lanyx_syntax {

Lexer::Lexer(std::string_view text, SyntaxMode mode) : s_(text), mode_(mode) {}

// An index past the end is clamped to the end, and one inside a multi-byte character moves back to
// its start, so decoding always resumes on a whole character.
void Lexer::jump(size_t index) { pos_ = floor_char_boundary(s_, index < s_.size() ? index : s_.size()); }


// Counts characters, not bytes: 0 is the next unread character. Gives kEof when the text ends
// first.
char32_t Lexer::peek_at(size_t n) const {
  size_t p = pos_;
  for (size_t i = 0; i < n; i++) {
    if (p >= s_.size()) return kEof;
    p += decode_at(s_, p).len;
  }
  return p >= s_.size() ? kEof : decode_at(s_, p).c;
}

bool Lexer::eat_if(char32_t c) {
  if (!done() && peek() == c) {
    eat();
    return true;
  }
  return false;
}

// Consumes the text only on a full match and otherwise leaves the position alone, so callers can
// try several alternatives in turn.
bool Lexer::eat_if(std::string_view str) {
  if (starts_with(str)) {
    pos_ += str.size();
    return true;
  }
  return false;
}

char32_t Lexer::char_before(size_t index) const {
  return index == 0 ? kEof : decode_before(s_, index).c;
}

// Counts characters back to the previous newline or the start of the text. In "ab\ncd", index 4
// gives 1, because only `c` lies between the newline and the index.
size_t Lexer::column(size_t index) const {
  size_t i = floor_char_boundary(s_, index < s_.size() ? index : s_.size());
  size_t count = 0;
  while (i > 0) {
    auto d = decode_before(s_, i);
    if (is_newline(d.c)) break;
    i -= d.len;
    count++;
  }
  return count;
}

// Only records the error; next() builds the node once the token's extent is known. Older hints are
// dropped, so hint() has to be called after error().
void Lexer::error(std::string message) {
  has_error_ = true;
  error_message_ = std::move(message);
  error_hints_.clear();
}

void Lexer::hint(std::string text) {
  if (has_error_) error_hints_.push_back(std::move(text));
}

bool Lexer::is_space(char32_t c) const {
  // Both rules agree on ASCII: the space, tab and the four line breaks.
  if (c < 0x80) return c == ' ' || (c >= 0x09 && c <= 0x0D);
  // In markup, non-ASCII whitespace that is not a newline is no Space token; it falls through to
  // the text rules.
  if (mode_ == SyntaxMode::Markup) return is_newline(c);
  return is_whitespace(c);
}

bool Lexer::space_or_end() const {
  if (done()) return true;
  if (is_whitespace(peek())) return true;
  return starts_with("//") || starts_with("/*");
}

// The token is whatever lies between the starting position and pos_ when a rule returns; most
// rules just advance pos_ and name a kind. Whitespace and comments are tried before the mode's own
// rules, so they work alike in each mode. At the end of the text it returns End without moving.
std::pair<SyntaxKind, SyntaxNode> Lexer::next() {
  newline_ = false;
  size_t start = pos_;
  if (done()) return {SyntaxKind::End, SyntaxNode::leaf_of(SyntaxKind::End, {})};
  char32_t c = eat();
  SyntaxKind kind;
  if (is_space(c)) {
    kind = whitespace(start, c);
  } else if (c == '#' && start == 0 && eat_if(U'!')) {
    // Only possible at offset 0; elsewhere the `!` is not consumed and the hash goes to the mode's
    // rules. The newline is left for the next token.
    eat_while([](char32_t x) { return !is_newline(x); });
    kind = SyntaxKind::Shebang;
  } else if (c == '/' && eat_if(U'/')) {
    eat_while([](char32_t x) { return !is_newline(x); });
    kind = SyntaxKind::LineComment;
  } else if (c == '/' && eat_if(U'*')) {
    block_comment();
    kind = SyntaxKind::BlockComment;
  } else if (c == '*' && eat_if(U'/')) {
    error("unexpected end of block comment");
    hint("consider escaping the `*` with a backslash or opening the block comment with `/*`");
    kind = SyntaxKind::Error;
  } else if (c == '`' && mode_ != SyntaxMode::Math) {
    // raw() returns a finished node, so it skips the leaf and error handling below. In math a
    // backtick is left to the math rules.
    return raw(start);
  } else if (mode_ == SyntaxMode::Markup) {
    kind = markup(start, c);
  } else if (mode_ == SyntaxMode::Math) {
    // A returned node is already complete. Otherwise math() has set kind and the token is finished
    // below like the others.
    if (auto own = math(start, c, kind)) return std::move(*own);
  } else {
    kind = code(start, c);
  }

  std::string_view text = s_.substr(start, pos_ - start);
  // A recorded error overrides the kind the rule returned. The flag and hints are cleared here so
  // they cannot leak into the next token.
  if (has_error_) {
    has_error_ = false;
    SyntaxNode node = SyntaxNode::error(std::move(error_message_), std::string(text));
    for (auto& h : error_hints_) node.hint(std::move(h));
    error_hints_.clear();
    return {SyntaxKind::Error, std::move(node)};
  }
  return {kind, SyntaxNode::leaf_of(kind, text)};
}

SyntaxKind Lexer::whitespace(size_t start, char32_t c) {
  size_t before = pos_;
  eat_while([this](char32_t x) { return is_space(x); });
  size_t newlines = 0;
  // A lone space cannot contain a newline, so this common case skips the scan.
  if (!(c == ' ' && pos_ == before)) {
    std::string_view t = s_.substr(start, pos_ - start);
    for (size_t i = 0; i < t.size();) {
      auto d = decode_at(t, i);
      i += d.len;
      if (is_newline(d.c)) {
        newlines++;
        // A carriage return and line feed pair is one newline: "\r\n" gives Space in markup, while
        // "\r\n\r\n" counts two and gives Parbreak.
        if (d.c == '\r' && i < t.size() && t[i] == '\n') i++;
      }
    }
  }
  newline_ = newlines > 0;
  if (mode_ == SyntaxMode::Markup && newlines >= 2) return SyntaxKind::Parbreak;
  return SyntaxKind::Space;
}

void Lexer::block_comment() {
  size_t depth = 1;
  char32_t prev = kEof;
  while (!done()) {
    char32_t c = eat();
    if (prev == '/' && c == '*') {
      depth++;
      prev = kEof;
    } else if (prev == '*' && c == '/') {
      depth--;
      if (depth == 0) return;
      prev = kEof;
    } else {
      prev = c;
    }
  }
}

// ---- Markup ----------------------------------------------------------------

SyntaxKind Lexer::markup(size_t start, char32_t c) {
  switch (c) {
    case '\\': return backslash();
    case 'h':
      // The `h` is already consumed, so only the rest of the scheme is compared.
      if (eat_if("ttp://") || eat_if("ttps://")) return link();
      return text();
    case '~': return SyntaxKind::Shorthand;
    case '-':
      // The longest form goes first; otherwise `---` would be split after two dashes.
      if (eat_if("--")) return SyntaxKind::Shorthand;
      if (eat_if(U'-') || eat_if(U'?')) return SyntaxKind::Shorthand;
      // A dash before a digit becomes a shorthand of its own, and the number is lexed separately.
      if (!done() && is_numeric(peek())) return SyntaxKind::Shorthand;
      if (space_or_end()) return SyntaxKind::ListMarker;
      return text();
    case '.':
      if (eat_if("..")) return SyntaxKind::Shorthand;
      return text();
    // Between two word characters, as in `snake_case`, the character is plain text and not a
    // delimiter.
    case '*': return in_word(start) ? text() : SyntaxKind::Star;
    case '_': return in_word(start) ? text() : SyntaxKind::Underscore;
    case '#': return SyntaxKind::Hash;
    case '[': return SyntaxKind::LeftBracket;
    case ']': return SyntaxKind::RightBracket;
    case '$': return SyntaxKind::Dollar;
    case '\'':
    case '"': return SyntaxKind::SmartQuote;
    case '=':
      // The whole run is consumed before the check: `== A` starts a heading, while `==A` continues
      // as text.
      eat_while([](char32_t x) { return x == '='; });
      if (space_or_end()) return SyntaxKind::HeadingMarker;
      return text();
    case '+':
      if (space_or_end()) return SyntaxKind::EnumMarker;
      return text();
    case '/':
      if (space_or_end()) return SyntaxKind::TermMarker;
      return text();
    case ':': return SyntaxKind::Colon;
    case '<':
      if (!done() && is_id_continue(peek())) return label();
      return text();
    case '@':
      if (!done() && is_id_continue(peek())) return ref_marker();
      return text();
    default:
      if (c >= '0' && c <= '9') return numbering(start);
      return text();
  }
}

namespace {
// ASCII characters that end a markup text run.
constexpr bool kTextStop[128] = {
    // clang-format off
    0,0,0,0,0,0,0,0,0,1,1,1,1,1,0,0, 0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,
    1,0,1,1,1,0,0,1,0,0,1,0,0,1,1,1, 0,0,0,0,0,0,0,0,0,0,1,0,1,0,1,0,
    1,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0, 0,0,0,0,0,0,0,0,0,0,0,1,1,1,0,1,
    1,0,0,0,0,0,0,0,1,0,0,0,0,0,0,0, 0,0,0,0,0,0,0,0,0,0,0,0,0,0,1,0,
    // clang-format on
};
// A character handled in the switch of text() must be marked in the table, or the fast scan passes
// over it and its case is not reached.
bool stops_text(char32_t c) { return c < 128 ? kTextStop[c] : is_whitespace(c); }
}  // namespace

// Extends a run as far as possible: at each stop character it checks whether another token could
// begin there and, if not, swallows it and goes on. "a b" is thus one Text token, while the double
// space in "a  b" ends the first.
SyntaxKind Lexer::text() {
  while (true) {
    eat_while([](char32_t c) { return !stops_text(c); });
    if (done()) break;
    char32_t c = peek();
    char32_t after = peek_at(1);
    size_t save = pos_;
    // With the character consumed, starts_with() tests what follows it. The position is restored
    // if the character is not swallowed.
    eat();  // tentatively swallow the stop character
    bool swallow = false;
    switch (c) {
      case ' ': swallow = after != kEof && is_alphanumeric(after); break;
      case '/': swallow = after != '/' && after != '*'; break;
      case '-': swallow = after != '-' && after != '?'; break;
      case '.': swallow = !starts_with(".."); break;
      case 'h': swallow = !starts_with("ttp://") && !starts_with("ttps://"); break;
      case '@': swallow = after == kEof || !is_valid_in_label_literal(after); break;
      default: break;
    }
    if (!swallow) {
      pos_ = save;
      break;
    }
  }
  return SyntaxKind::Text;
}

// Must be called right after the marker is consumed, because the character after it is read from
// the current position. The start or end of the text counts as no word character.
bool Lexer::in_word(size_t start) const {
  char32_t before = char_before(start);
  char32_t after = peek();
  return before != kEof && after != kEof && is_word_char(before) && is_word_char(after);
}

SyntaxKind Lexer::backslash() {
  if (eat_if("u{")) {
    size_t hex_start = pos_;
    eat_while([](char32_t c) { return c < 128 && std::isalnum(int(c)); });
    std::string code(s_.substr(hex_start, pos_ - hex_start));
    if (!eat_if(U'}')) {
      error("unclosed Unicode escape sequence");
      return SyntaxKind::Error;
    }
    bool ok = !code.empty();
    uint64_t v = 0;
    for (char ch : code) {
      if (!std::isxdigit(static_cast<unsigned char>(ch))) ok = false;
      else v = v * 16 + uint64_t(std::isdigit(static_cast<unsigned char>(ch)) ? ch - '0' : (std::tolower(ch) - 'a' + 10));
      if (v > 0x10FFFF) ok = false;  // also keeps the sum from overflowing
    }
    if (ok && v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF)) return SyntaxKind::Escape;
    error("invalid Unicode codepoint: " + code);
    return SyntaxKind::Error;
  }
  // The whitespace itself is not consumed and becomes the next token.
  if (done() || is_whitespace(peek())) return SyntaxKind::Linebreak;
  eat();
  return SyntaxKind::Escape;
}

LinkPrefix link_prefix(std::string_view text) {
  std::vector<char32_t> brackets;
  size_t pos = 0;
  auto url_char = [](char32_t c) {
    if (c >= 128) return false;
    if (std::isalnum(int(c))) return true;
    constexpr std::string_view kPunct = "!#$%&'*+,-./:;=?@_~";
    return kPunct.find(char(c)) != std::string_view::npos;
  };
  while (pos < text.size()) {
    auto d = decode_at(text, pos);
    char32_t c = d.c;
    if (url_char(c)) {
      pos += d.len;
    } else if (c == '(' || c == '[') {
      brackets.push_back(c);
      pos += d.len;
    } else if (c == ')' || c == ']') {
      char32_t open = c == ')' ? '(' : '[';
      if (brackets.empty()) break;
      char32_t top = brackets.back();
      brackets.pop_back();
      if (top != open) break;
      pos += d.len;
    } else {
      break;
    }
  }
  // Trailing punctuation belongs to the sentence: `a.b.` gives length 3. Stepping back by bytes
  // works because only ASCII characters were accepted.
  while (pos > 0) {
    char last = text[pos - 1];
    if (last == '!' || last == '\'' || last == ',' || last == '.' || last == ':' || last == ';' ||
        last == '?')
      pos--;
    else
      break;
  }
  return {pos, brackets.empty()};
}

SyntaxKind Lexer::link() {
  auto prefix = link_prefix(s_.substr(pos_));
  pos_ += prefix.len;
  if (!prefix.balanced) {
    error("automatic links cannot contain unbalanced brackets, use the `link` function instead");
    return SyntaxKind::Error;
  }
  return SyntaxKind::Link;
}

SyntaxKind Lexer::numbering(size_t start) {
  eat_while([](char32_t c) { return c >= '0' && c <= '9'; });
  std::string_view digits = s_.substr(start, pos_ - start);
  if (eat_if(U'.')) {
    // The largest 64-bit value has 20 digits, so 20 digits cannot overflow the 128-bit sum and the
    // exact limit is tested afterwards. 18446744073709551615 passes and the next number is text.
    bool fits = digits.size() <= 20;
    if (fits) {
      unsigned __int128 v = 0;
      for (char ch : digits) v = v * 10 + unsigned(ch - '0');
      fits = v <= UINT64_MAX;
    }
    if (space_or_end() && fits) return SyntaxKind::EnumMarker;
  }
  // A dot may already have been consumed, as in `12.5`; the text run continues after it.
  return text();
}

SyntaxKind Lexer::label() {
  eat_while(is_valid_in_label_literal);
  if (eat_if(U'>')) return SyntaxKind::Label;
  error("unclosed label");
  return SyntaxKind::Error;
}

// Trailing dots and colons are given back, so `@fig.` yields the marker `@fig` and the full stop
// remains text.
SyntaxKind Lexer::ref_marker() {
  eat_while(is_valid_in_label_literal);
  while (pos_ > 0 && (s_[pos_ - 1] == '.' || s_[pos_ - 1] == ':')) pos_--;
  return SyntaxKind::RefMarker;
}

}  // namespace lanyx_syntax
