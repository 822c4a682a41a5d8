// In-field markup of the data: a small tag language, read leniently (an
// unknown or unbalanced tag stays as text).
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cctype>
#include <cstring>

#include "lanyx_csl/entry.hpp"

namespace lanyx_csl {

RichText RichText::plain(std::string text) {
  RichText r;
  if (!text.empty()) r.nodes.push_back({Text, std::move(text), {}});
  return r;
}

namespace {

struct Tag {
  const char* open;
  const char* close;
  RichText::Kind kind;
};
constexpr Tag kTags[] = {
    {"<i>", "</i>", RichText::Italic},
    {"<b>", "</b>", RichText::Bold},
    {"<sc>", "</sc>", RichText::SmallCaps},
    {"<sup>", "</sup>", RichText::Sup},
    {"<sub>", "</sub>", RichText::Sub},
    {"<span class=\"nocase\">", "</span>", RichText::NoCase},
    {"<span class=\"nodecor\">", "</span>", RichText::NoDecor},
    {"<span style=\"font-variant:small-caps;\">", "</span>", RichText::SmallCaps},
    {"<span style=\"font-variant: small-caps;\">", "</span>", RichText::SmallCaps},
};

constexpr std::string_view kLeftSingle = "\xe2\x80\x98", kRightSingle = "\xe2\x80\x99";
constexpr std::string_view kLeftDouble = "\xe2\x80\x9c", kRightDouble = "\xe2\x80\x9d";

struct Reader {
  std::string_view s;
  size_t i = 0;
  bool math;
  bool single_quotes;
  int depth = 0;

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
  // Whether a quote like the one at `i` closes somewhere after it. The last
  // closing place of each kind is found once, so a text of many quotes
  // that never close is still read in one pass.
  bool closer_after(size_t i) {
    size_t& last = s[i] == '"' ? last_double : last_single;
    if (!last_found[s[i] == '"']) {
      last_found[s[i] == '"'] = true;
      last = std::string_view::npos;
      for (size_t j = s.rfind(s[i]); j != std::string_view::npos; j = j ? s.rfind(s[i], j - 1) : std::string_view::npos)
        if (closes_at(j)) {
          last = j;
          break;
        }
    }
    return last != std::string_view::npos && last > i;
  }
  size_t last_single = 0, last_double = 0;
  bool last_found[2] = {false, false};

  void add_text(std::vector<RichText::Node>& out, std::string_view t) {
    if (t.empty()) return;
    if (!out.empty() && out.back().kind == RichText::Text)
      out.back().text += t;
    else
      out.push_back({RichText::Text, std::string(t), {}});
  }

  // Reads until `close` (or the end); returns whether it was found.
  bool read(std::vector<RichText::Node>& out, std::string_view close) {
    bool straight_close = close == "'" || close == "\"";
    while (i < s.size()) {
      if (!close.empty() && !straight_close && s.substr(i, close.size()) == close &&
          !(close == kRightSingle && i + 3 < s.size() && std::isalnum((unsigned char)s[i + 3]))) {
        i += close.size();
        return true;
      }
      if (s[i] == '<' && depth < 32) {
        bool matched = false;
        for (auto& t : kTags) {
          size_t n = std::strlen(t.open);
          if (s.substr(i, n) == t.open) {
            size_t save = i;
            i += n;
            RichText::Node node{t.kind, {}, {}};
            depth++;
            bool ok = read(node.children, t.close);
            depth--;
            if (ok) {
              out.push_back(std::move(node));
            } else {
              i = save;
              add_text(out, s.substr(i, n));
              i += n;
            }
            matched = true;
            break;
          }
        }
        if (matched) continue;
      }
      // With math spans on, an escaped dollar sign is the sign itself.
      if (math && s[i] == '\\' && i + 1 < s.size() && s[i + 1] == '$') {
        add_text(out, "$");
        i += 2;
        continue;
      }
      if (math && s[i] == '$') {
        size_t end = s.find('$', i + 1);
        if (end != std::string_view::npos) {
          out.push_back({RichText::Math, std::string(s.substr(i + 1, end - i - 1)), {}});
          i = end + 1;
          continue;
        }
      }
      // Straight quotes of either kind are quotations that nest in each
      // other; a single one inside a word is an apostrophe.
      if (s[i] == '\'' || s[i] == '"') {
        char q = s[i];
        if (close.size() == 1 && close[0] == q && closes_at(i)) {
          i++;
          return true;
        }
        if (opens_at(i) && depth < 32 && closer_after(i)) {
          size_t save = i;
          i++;
          RichText::Node node{RichText::Quote, {}, {}};
          depth++;
          bool ok = read(node.children, s.substr(save, 1));
          depth--;
          if (ok) {
            out.push_back(std::move(node));
            continue;
          }
          i = save;
        }
        add_text(out, q == '\'' ? "\xe2\x80\x99" : "\"");
        i++;
        continue;
      }
      // Typographic single quotes around words are a quotation too; a
      // closing one inside a word ("rock’n’roll") is an apostrophe.
      if (single_quotes && s.substr(i, 3) == kLeftSingle && depth < 32) {
        size_t end = i + 3;
        bool found = false;
        while ((end = s.find(kRightSingle, end)) != std::string_view::npos) {
          if (!(end + 3 < s.size() && std::isalnum((unsigned char)s[end + 3]))) {
            found = true;
            break;
          }
          end += 3;
        }
        if (found) {
          size_t save = i;
          i += 3;
          RichText::Node node{RichText::Quote, {}, {}};
          depth++;
          bool ok = read(node.children, kRightSingle);
          depth--;
          if (ok) {
            out.push_back(std::move(node));
            continue;
          }
          i = save;
        }
      }
      // Typographic double quotes in the data become quotes the locale draws.
      if (s.substr(i, 3) == kLeftDouble && depth < 32) {
        std::string_view closer = kRightDouble;
        size_t after = i + 3;
        if (s.find(closer, after) != std::string_view::npos) {
          size_t save = i;
          i = after;
          RichText::Node node{RichText::Quote, {}, {}};
          depth++;
          bool ok = read(node.children, closer);
          depth--;
          if (ok) {
            out.push_back(std::move(node));
            continue;
          }
          i = save;
        }
      }
      size_t j = i + 1;
      while (j < s.size() && s[j] != '<' && s[j] != '"' && s[j] != '$' && s[j] != '\'' && (uint8_t)s[j] != 0xe2 &&
             !(math && s[j] == '\\'))
        j++;
      if (!close.empty() && !straight_close) {
        size_t c = s.find(close, i + 1);
        if (c != std::string_view::npos && c < j) j = c;
      }
      add_text(out, s.substr(i, j - i));
      i = j;
    }
    return close.empty();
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
  RichText r;
  Reader rd{markup, 0, math, single_quotes};
  rd.read(r.nodes, {});
  return r;
}

std::string RichText::to_plain() const {
  std::string out;
  plain_into(nodes, out);
  return out;
}

bool RichText::empty() const { return to_plain().empty(); }

}  // namespace lanyx_csl
