// Raw elements: runs of backticks delimiting verbatim text. One backtick
// makes inline raw text, three or more a block with a language tag, common
// indentation removed and blank first and last lines trimmed.
#include "lanyx_syntax/lexer.hpp"

namespace lanyx_syntax {
namespace {

// Counts characters, not bytes, because blocky_body later strips the same number of decoded
// characters from a line.
size_t leading_whitespace_chars(std::string_view line) {
  size_t count = 0;
  for (size_t i = 0; i < line.size();) {
    auto d = decode_at(line, i);
    if (!is_whitespace(d.c)) break;
    count++;
    i += d.len;
  }
  return count;
}

// An empty line counts as blank, since the loop finds nothing to reject.
bool is_blank(std::string_view line) {
  for (size_t i = 0; i < line.size();) {
    auto d = decode_at(line, i);
    if (!is_whitespace(d.c)) return false;
    i += d.len;
  }
  return true;
}

std::string_view trim_end_whitespace(std::string_view line) {
  while (!line.empty()) {
    auto d = decode_before(line, line.size());
    if (!is_whitespace(d.c)) break;
    line.remove_suffix(d.len);
  }
  return line;
}

// With n line breaks this gives n + 1 Text leaves and a RawTrimmed leaf between neighbours. A Text
// leaf may be empty, and the leaves joined give back inner exactly.
void inline_body(std::string_view inner, std::vector<SyntaxNode>& nodes) {
  size_t line_start = 0;
  for (size_t i = 0; i < inner.size();) {
    auto d = decode_at(inner, i);
    if (is_newline(d.c)) {
      nodes.push_back(SyntaxNode::leaf(SyntaxKind::Text, std::string(inner.substr(line_start, i - line_start))));
      size_t brk = i;
      i += d.len;
      // A carriage return followed by a line feed is one break, so "a\r\nb" gives Text "a", a
      // RawTrimmed leaf of two bytes and Text "b".
      if (d.c == '\r' && i < inner.size() && inner[i] == '\n') i++;
      nodes.push_back(SyntaxNode::leaf(SyntaxKind::RawTrimmed, std::string(inner.substr(brk, i - brk))));
      line_start = i;
    } else {
      i += d.len;
    }
  }
  nodes.push_back(SyntaxNode::leaf(SyntaxKind::Text, std::string(inner.substr(line_start))));
}

struct RawWarning {
  enum { None, LangMismatch, NoLangMismatch, Empty } kind = None;
  std::string_view lang;
  size_t tag_len = 0;
};

RawWarning blocky_body(std::string_view inner, std::vector<SyntaxNode>& nodes) {
  size_t cur = 0, pending = 0;
  // Emits everything from pending up to cur, so the leaves cover inner without gaps. Moving cur
  // without a push is how text gets folded into the next leaf.
  auto push = [&](SyntaxKind kind) {
    nodes.push_back(SyntaxNode::leaf(kind, std::string(inner.substr(pending, cur - pending))));
    pending = cur;
  };

  // The tag candidate runs to the first whitespace or backtick, which can be further than the
  // identifier that becomes the RawLang leaf.
  size_t tag_end = 0;
  while (tag_end < inner.size()) {
    auto d = decode_at(inner, tag_end);
    if (d.c == '`' || is_whitespace(d.c)) break;
    tag_end += d.len;
  }
  RawWarning warning;
  warning.tag_len = tag_end;
  bool mismatch = false;
  std::string_view lang;
  if (tag_end > 0) {
    auto first = decode_at(inner, 0);
    if (is_id_start(first.c)) {
      cur = first.len;
      while (cur < inner.size()) {
        auto d = decode_at(inner, cur);
        if (!is_id_continue(d.c)) break;
        cur += d.len;
      }
      lang = inner.substr(0, cur);
      push(SyntaxKind::RawLang);
      // If the identifier stops early there is a mismatch. For "a+b x" the candidate is 3 bytes
      // and the identifier 1, so "+b" stays in the raw text.
      mismatch = cur < tag_end;
    } else {
      mismatch = true;
    }
  }

  std::string_view rest = inner.substr(cur);
  std::vector<std::string_view> lines = split_newlines(rest);
  auto offset_of = [&](std::string_view line) { return size_t(line.data() - inner.data()); };

  // The common indentation ignores the first line and blank lines, except that the last line
  // counts even when blank. With lines indented by 4 and a closing line indented by 2, the dedent
  // is 2 and two spaces remain in the text.
  size_t dedent = SIZE_MAX;
  for (size_t i = 1; i < lines.size(); i++)
    if (!is_blank(lines[i]) || i + 1 == lines.size())
      dedent = std::min(dedent, leading_whitespace_chars(lines[i]));
  if (lines.size() == 1) dedent = leading_whitespace_chars(lines[0]);

  // This must follow the dedent computation, which still needs the indentation of a blank last
  // line.
  std::string_view& last = lines.back();
  if (is_blank(last)) {
    lines.pop_back();
  } else if (!trim_end_whitespace(last).empty() && trim_end_whitespace(last).back() == '`' &&
             last.back() == ' ') {
    // One space after a final backtick is dropped, so verbatim text can end in a backtick without
    // touching the closing delimiter.
    last.remove_suffix(1);
  }

  if (!lines.empty()) {
    std::string_view first = lines[0];
    if (is_blank(first)) {
      // No push here: the blank first line joins the next RawTrimmed leaf, together with the break
      // and indentation that follow it.
      cur = offset_of(first) + first.size();
    } else {
      if (first[0] == ' ') {
        cur = offset_of(first) + 1;
        push(SyntaxKind::RawTrimmed);
      }
      cur = offset_of(first) + first.size();
      push(SyntaxKind::Text);
    }
    for (size_t i = 1; i < lines.size(); i++) {
      std::string_view line = lines[i];
      // The break before this line, then up to `dedent` characters of it.
      cur = offset_of(line);
      // A line shorter than the dedent stops at its own end, and its Text leaf is then empty.
      size_t eaten = 0, in_line = 0;
      while (eaten < dedent && in_line < line.size()) {
        in_line += decode_at(line, in_line).len;
        eaten++;
      }
      cur += in_line;
      push(SyntaxKind::RawTrimmed);
      cur = offset_of(line) + line.size();
      push(SyntaxKind::Text);
    }
  }
  // What is left is the dropped last line with its break, or the single space removed after a
  // final backtick.
  if (cur < inner.size()) {
    cur = inner.size();
    push(SyntaxKind::RawTrimmed);
  }

  // The Empty warning means that the tag took up all of inner, as when "abc" stands alone between
  // the delimiters. A mismatch takes precedence over it.
  warning.lang = lang;
  if (mismatch) warning.kind = lang.empty() ? RawWarning::NoLangMismatch : RawWarning::LangMismatch;
  else if (!lang.empty() && lang.size() == inner.size()) warning.kind = RawWarning::Empty;
  return warning;
}

}  // namespace

// Expects the lexer to stand inside or just past the opening run that begins at start. Consumes
// through the closing run and returns the finished node with its kind.
std::pair<SyntaxKind, SyntaxNode> Lexer::raw(size_t start) {
  eat_while([](char32_t c) { return c == '`'; });
  size_t backticks = pos_ - start;
  auto delim = [](std::string_view t) { return SyntaxNode::leaf(SyntaxKind::RawDelim, std::string(t)); };
  // Two backticks are an opening and a closing delimiter with nothing between, so no Text leaf is
  // made and no closing run is searched for.
  if (backticks == 2) {
    std::vector<SyntaxNode> nodes{delim("`"), delim("`")};
    return {SyntaxKind::Raw, SyntaxNode::inner(SyntaxKind::Raw, std::move(nodes))};
  }
  size_t found = 0;
  while (found < backticks) {
    if (done()) {
      return {SyntaxKind::Error,
              SyntaxNode::error("unclosed raw text", std::string(s_.substr(start)))};
    }
    // Any other character resets the count, so shorter runs stay in the text. The loop stops as
    // soon as the run is long enough: after an opening of three, a run of four closes with three
    // and leaves one to the next token.
    found = eat() == '`' ? found + 1 : 0;
  }
  std::string_view inner = s_.substr(start + backticks, pos_ - backticks - (start + backticks));
  std::vector<SyntaxNode> nodes{delim(s_.substr(start, backticks))};
  RawWarning warning;
  if (backticks == 1) inline_body(inner, nodes);
  else warning = blocky_body(inner, nodes);
  nodes.push_back(delim(s_.substr(pos_ - backticks, backticks)));
  SyntaxNode node = SyntaxNode::inner(SyntaxKind::Raw, std::move(nodes));

  // Warning ranges are relative to the start of the node, so they begin after the opening
  // delimiter. For three backticks and "a+b x" the warning covers 3 to 6 and the tag hints 3 to 4.
  // Each case must warn before it hints, because hint throws on a node that is neither a warning
  // nor an error.
  size_t n = backticks;
  std::string lang(warning.lang);
  switch (warning.kind) {
    case RawWarning::None: break;
    case RawWarning::LangMismatch:
      node.warn_at(n, n + warning.tag_len, "no whitespace between language tag and raw text");
      node.hint("currently, Lanyx is treating `" + lang + "` as the language tag");
      node.hint("in the next version of Lanyx, this will change and we will treat all text until the first whitespace as the language tag");
      node.hint_at(n, n + lang.size(), "if the current behavior is correct, please add a space after `" + lang + "`");
      node.hint_at(n, n + lang.size(), "otherwise, add a space or newline after the initial backticks");
      break;
    case RawWarning::NoLangMismatch:
      node.warn_at(n, n + warning.tag_len, "no whitespace before raw text");
      node.hint("in the next version of Lanyx, this text will be treated as the language tag for this element");
      node.hint("to avoid this, add a space after the initial backticks");
      break;
    case RawWarning::Empty:
      node.warn("empty raw text");
      node.hint("Lanyx is treating `" + lang + "` as the language tag");
      node.hint_at(n, n + inner.size(), "to treat this as text, add a space after the initial backticks");
      break;
  }
  return {SyntaxKind::Raw, std::move(node)};
}

}  // namespace lanyx_syntax
