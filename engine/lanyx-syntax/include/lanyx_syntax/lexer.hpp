// The mode-switching lexer.
//
// Turns Lanyx text into tokens, one per `next`: a kind plus a ready node (a
// leaf holding the token's exact text, an error node for a malformed token,
// or a small inner node for raw elements and math field accesses). Trivia
// (spaces, comments) are tokens too, so the token texts always spell out the
// input. The parser sets the mode (markup, math, code) between tokens; the
// lexer never changes it. Malformed input never stops the lexer. A lexer is a
// small value (cheap to copy for lookahead) used by one thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lanyx_syntax/chars.hpp"
#include "lanyx_syntax/kind.hpp"
#include "lanyx_syntax/node.hpp"

namespace lanyx_syntax {

// The byte length of the URL at the start of `text`, and whether its
// brackets are balanced.
struct LinkPrefix {
  size_t len;
  bool balanced;
};
LinkPrefix link_prefix(std::string_view text);

class Lexer {
 public:
  Lexer(std::string_view text, SyntaxMode mode);

  SyntaxMode mode() const { return mode_; }
  void set_mode(SyntaxMode mode) { mode_ = mode; }
  size_t cursor() const { return pos_; }
  // Clamped to the text and moved back to a character boundary.
  void jump(size_t index);
  // True when the last token was whitespace holding a line break.
  bool newline() const { return newline_; }
  // Characters between the start of the line holding `index` and `index`.
  size_t column(size_t index) const;
  std::pair<SyntaxKind, SyntaxNode> next();
  // At the end, before White_Space, or before `//` or `/*`.
  bool space_or_end() const;

 private:
  static constexpr char32_t kEof = 0xFFFFFFFF;

  // Scanner primitives over the byte cursor.
  bool done() const { return pos_ >= s_.size(); }
  // ASCII, most of any text, decodes inline.
  char32_t peek() const {
    if (done()) return kEof;
    auto b = static_cast<unsigned char>(s_[pos_]);
    return b < 0x80 ? char32_t(b) : decode_at(s_, pos_).c;
  }
  char32_t peek_at(size_t offset_chars) const;
  char32_t eat() {
    if (done()) return kEof;
    auto b = static_cast<unsigned char>(s_[pos_]);
    if (b < 0x80) {
      pos_++;
      return b;
    }
    auto d = decode_at(s_, pos_);
    pos_ += d.len;
    return d.c;
  }
  bool eat_if(char32_t c);
  bool eat_if(std::string_view str);
  bool starts_with(std::string_view str) const { return s_.substr(pos_).substr(0, str.size()) == str; }
  template <typename P>
  void eat_while(P pred) {
    while (!done()) {
      auto b = static_cast<unsigned char>(s_[pos_]);
      if (b < 0x80) {
        if (!pred(char32_t(b))) break;
        pos_++;
        continue;
      }
      auto d = decode_at(s_, pos_);
      if (!pred(d.c)) break;
      pos_ += d.len;
    }
  }
  char32_t char_before(size_t index) const;

  void error(std::string message);
  void hint(std::string text);
  bool is_space(char32_t c) const;

  SyntaxKind whitespace(size_t start, char32_t c);
  void block_comment();

  // Markup.
  SyntaxKind markup(size_t start, char32_t c);
  SyntaxKind text();
  SyntaxKind backslash();
  SyntaxKind link();
  SyntaxKind numbering(size_t start);
  SyntaxKind label();
  SyntaxKind ref_marker();
  bool in_word(size_t start) const;

  // Raw elements return their own node.
  std::pair<SyntaxKind, SyntaxNode> raw(size_t start);

  // Math; identifiers and field accesses return their own node.
  std::optional<std::pair<SyntaxKind, SyntaxNode>> math(size_t start, char32_t c, SyntaxKind& kind);
  SyntaxKind math_text(size_t start, char32_t c);
  std::pair<SyntaxKind, SyntaxNode> math_ident_or_field(size_t start);

  // Code.
  SyntaxKind code(size_t start, char32_t c);
  SyntaxKind ident(size_t start);
  SyntaxKind number(size_t start, char32_t first);
  SyntaxKind string();
  SyntaxKind invalid_char_in_code(size_t start, char32_t c);

  std::string_view s_;
  size_t pos_ = 0;
  SyntaxMode mode_;
  bool newline_ = false;
  bool has_error_ = false;
  std::string error_message_;
  std::vector<std::string> error_hints_;
};

}  // namespace lanyx_syntax
