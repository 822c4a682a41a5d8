// In-field markup of the data: a small tag language, read leniently (an
// unknown or unbalanced tag stays as text).
//
// An opening tag or quote is markup only when its closer follows at the
// same level; otherwise it is text and reading goes on right after it. Read
// naively that backtracks: every unclosed opener reads to the end once for
// each way the openers before it were taken. Here a first pass from the
// end of the text finds, for every place and every kind of closer, where a
// part opened there would end (or that it never ends); the second pass
// then builds the tree knowing each answer. Both passes are linear.
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <array>
#include <cctype>
#include <cstdint>

#include "lanyx_csl/entry.hpp"

namespace lanyx_csl {

RichText RichText::plain(std::string text) {
  RichText r;
  if (!text.empty()) r.nodes.push_back({Text, std::move(text), {}});
  return r;
}

namespace {

constexpr std::string_view kLeftSingle = "\xe2\x80\x98", kRightSingle = "\xe2\x80\x99";
constexpr std::string_view kLeftDouble = "\xe2\x80\x9c", kRightDouble = "\xe2\x80\x9d";

// What ends a part. The tags' closers come first, in the order of kTags's
// closers; the quotes' after them.
enum Closer : uint8_t { CloseI, CloseB, CloseSc, CloseSup, CloseSub, CloseSpan, Straight1, Straight2, Curly1, Curly2 };
constexpr std::array<std::string_view, 10> kClosers = {
    "</i>", "</b>", "</sc>", "</sup>", "</sub>", "</span>", "'", "\"", kRightSingle, kRightDouble};
constexpr int kTopLevel = -1;

struct Tag {
  std::string_view open;
  Closer close;
  RichText::Kind kind;
};
constexpr Tag kTags[] = {
    {"<i>", CloseI, RichText::Italic},
    {"<b>", CloseB, RichText::Bold},
    {"<sc>", CloseSc, RichText::SmallCaps},
    {"<sup>", CloseSup, RichText::Sup},
    {"<sub>", CloseSub, RichText::Sub},
    {"<span class=\"nocase\">", CloseSpan, RichText::NoCase},
    {"<span class=\"nodecor\">", CloseSpan, RichText::NoDecor},
    {"<span style=\"font-variant:small-caps;\">", CloseSpan, RichText::SmallCaps},
    {"<span style=\"font-variant: small-caps;\">", CloseSpan, RichText::SmallCaps},
};

// Parts nested deeper than this keep their markup as text, so that nothing
// walking the tree later recurses without bound.
constexpr int kMaxNesting = 32;
constexpr uint32_t kNever = UINT32_MAX;

// One step of reading at a place, inside a part that `closer` ends.
struct Step {
  enum What { End, Close, Open, Text, Math } what = End;
  size_t next = 0;  // where reading goes on
  RichText::Kind kind = RichText::Text;
  size_t from = 0, to = 0;   // Open: where the content starts; Text, Math: the piece
  int closer = kTopLevel;    // Open: what ends the part
  std::string_view literal;  // Text: what stands for the piece, when not the piece itself
};

struct Reader {
  std::string_view s;
  bool math;
  bool single_quotes;
  // ends[c][i]: where a part that `c` ends and whose content starts at `i`
  // ends (past its closer), or kNever. Filled only for closers whose
  // openers occur in the text.
  std::array<std::vector<uint32_t>, kClosers.size()> ends;

  // The code points before and after byte `i` (0 at either end).
  UChar32 before(size_t i) const {
    if (i == 0) return 0;
    int32_t at = int32_t(i);
    UChar32 ch;
    U8_PREV(reinterpret_cast<const uint8_t*>(s.data()), 0, at, ch);
    return ch;
  }
  UChar32 after(size_t i) const {
    int32_t at = int32_t(i) + 1, n = int32_t(s.size());
    if (at >= n) return 0;
    UChar32 ch;
    U8_NEXT(reinterpret_cast<const uint8_t*>(s.data()), at, n, ch);
    return ch;
  }
  static bool is_space(UChar32 ch) { return ch == 0 || u_isUWhiteSpace(ch); }
  bool at(size_t i, std::string_view t) const { return s.substr(i, t.size()) == t; }

  // A straight quote opens at the start, after white space, an opening
  // bracket, a slash or another quote, when a word follows.
  bool opens_at(size_t i) const {
    UChar32 b = before(i), a = after(i);
    if (a == 0 || u_isUWhiteSpace(a)) return false;
    return b == 0 || u_isUWhiteSpace(b) || b == '(' || b == '[' || b == '{' || b == '/' || b == '>' || b == '\'' ||
           b == '"' || b == 0x2018 || b == 0x201c || b == 0xab || b == 0x201e;
  }
  // It closes after a word; a single quote between two letters or digits is
  // an apostrophe ("rock'n'roll").
  bool closes_at(size_t i) const {
    if (is_space(before(i))) return false;
    return s[i] == '"' || !u_isalnum(after(i));
  }
  bool special(size_t i) const {
    char c = s[i];
    return c == '<' || c == '"' || c == '$' || c == '\'' || uint8_t(c) == 0xe2 || (math && c == '\\');
  }

  Step open(RichText::Kind kind, size_t from, int closer) const {
    Step st;
    st.what = Step::Open;
    st.kind = kind;
    st.from = from;
    st.closer = closer;
    st.next = ends[closer][from];
    return st;
  }
  static Step text(size_t from, size_t to, std::string_view literal = {}) {
    Step st;
    st.what = Step::Text;
    st.from = from;
    st.to = to;
    st.next = to;
    st.literal = literal;
    return st;
  }

  // The step at `i` inside a part that `closer` ends. A run of plain text
  // is one step when `whole_runs` is set, else one byte: the places inside
  // a run step the same way as its start.
  Step step(size_t i, int closer, bool whole_runs) const {
    Step st;
    size_t n = s.size();
    if (i >= n) return st;
    if (closer >= 0 && closer != Straight1 && closer != Straight2 && at(i, kClosers[closer]) &&
        !(closer == Curly1 && i + 3 < n && std::isalnum((unsigned char)s[i + 3]))) {
      st.what = Step::Close;
      st.next = i + kClosers[closer].size();
      return st;
    }
    if (s[i] == '<')
      for (const Tag& t : kTags)
        if (at(i, t.open)) {
          size_t from = i + t.open.size();
          if (ends[t.close][from] != kNever) return open(t.kind, from, t.close);
          return text(i, from);
        }
    // With math spans on, an escaped dollar sign is the sign itself.
    if (math && s[i] == '\\' && i + 1 < n && s[i + 1] == '$') return text(i, i + 2, "$");
    if (math && s[i] == '$') {
      size_t end = s.find('$', i + 1);
      if (end != std::string_view::npos) {
        st.what = Step::Math;
        st.from = i + 1;
        st.to = end;
        st.next = end + 1;
        return st;
      }
    }
    // Straight quotes of either kind are quotations that nest in each
    // other; a single one inside a word is an apostrophe.
    if (s[i] == '\'' || s[i] == '"') {
      int own = s[i] == '\'' ? Straight1 : Straight2;
      if (closer == own && closes_at(i)) {
        st.what = Step::Close;
        st.next = i + 1;
        return st;
      }
      if (opens_at(i) && ends[own][i + 1] != kNever) return open(RichText::Quote, i + 1, own);
      return text(i, i + 1, s[i] == '\'' ? kRightSingle : "\"");
    }
    // Typographic single quotes around words are a quotation too; a
    // closing one inside a word ("rock’n’roll") is an apostrophe.
    if (single_quotes && at(i, kLeftSingle) && ends[Curly1][i + 3] != kNever)
      return open(RichText::Quote, i + 3, Curly1);
    // Typographic double quotes in the data become quotes the locale draws.
    if (at(i, kLeftDouble) && ends[Curly2][i + 3] != kNever) return open(RichText::Quote, i + 3, Curly2);
    size_t j = i + 1;
    if (whole_runs)
      while (j < n && !special(j)) j++;
    return text(i, j);
  }

  // From the end of the text back to its start, where each part would end.
  void find_ends() {
    std::vector<int> needed;
    for (const Tag& t : kTags)
      if (s.find(t.open) != std::string_view::npos && ends[t.close].empty()) {
        ends[t.close].assign(s.size() + 1, kNever);
        needed.push_back(t.close);
      }
    auto need = [&](bool occurs, Closer c) {
      if (!occurs) return;
      ends[c].assign(s.size() + 1, kNever);
      needed.push_back(c);
    };
    need(s.find('\'') != std::string_view::npos, Straight1);
    need(s.find('"') != std::string_view::npos, Straight2);
    need(single_quotes && s.find(kLeftSingle) != std::string_view::npos, Curly1);
    need(s.find(kLeftDouble) != std::string_view::npos, Curly2);
    for (size_t i = s.size(); i-- > 0;)
      for (int c : needed) {
        Step st = step(i, c, false);
        if (st.what == Step::Close)
          ends[c][i] = uint32_t(st.next);
        else if (st.what != Step::End)
          ends[c][i] = ends[c][st.next];
      }
  }

  void add_text(std::vector<RichText::Node>& out, std::string_view t) {
    if (t.empty()) return;
    if (!out.empty() && out.back().kind == RichText::Text)
      out.back().text += t;
    else
      out.push_back({RichText::Text, std::string(t), {}});
  }

  // Builds the content from `i` on of a part that `closer` ends.
  void build(std::vector<RichText::Node>& out, size_t i, int closer, int depth) {
    for (;;) {
      Step st = step(i, closer, true);
      switch (st.what) {
        case Step::End:
        case Step::Close:
          return;
        case Step::Text:
          add_text(out, st.literal.empty() ? s.substr(st.from, st.to - st.from) : st.literal);
          break;
        case Step::Math:
          out.push_back({RichText::Math, std::string(s.substr(st.from, st.to - st.from)), {}});
          break;
        case Step::Open:
          if (depth < kMaxNesting) {
            RichText::Node node{st.kind, {}, {}};
            build(node.children, st.from, st.closer, depth + 1);
            out.push_back(std::move(node));
          } else {
            add_text(out, s.substr(i, st.next - i));
          }
          break;
      }
      i = st.next;
    }
  }
};

void plain_into(const std::vector<RichText::Node>& nodes, std::string& out) {
  for (auto& n : nodes) {
    if (n.kind == RichText::Text || n.kind == RichText::Math)
      out += n.text;
    else if (n.kind == RichText::Quote) {
      out += "\"";
      plain_into(n.children, out);
      out += "\"";
    } else
      plain_into(n.children, out);
  }
}

}  // namespace

RichText RichText::parse(std::string_view markup, bool math, bool single_quotes) {
  // No field comes near this; past it the places would not fit the table.
  if (markup.size() >= kNever) return plain(std::string(markup));
  RichText r;
  Reader rd{markup, math, single_quotes, {}};
  rd.find_ends();
  rd.build(r.nodes, 0, kTopLevel, 0);
  return r;
}

std::string RichText::to_plain() const {
  std::string out;
  plain_into(nodes, out);
  return out;
}

bool RichText::empty() const { return to_plain().empty(); }

}  // namespace lanyx_csl
