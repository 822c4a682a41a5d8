// In-field markup of the data: a small tag language, read leniently (an
// unknown or unbalanced tag stays as text).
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

struct Reader {
  std::string_view s;
  size_t i = 0;
  bool math;
  bool single_quotes;
  int depth = 0;
  bool in_single = false;

  void add_text(std::vector<RichText::Node>& out, std::string_view t) {
    if (t.empty()) return;
    if (!out.empty() && out.back().kind == RichText::Text)
      out.back().text += t;
    else
      out.push_back({RichText::Text, std::string(t), {}});
  }

  // Reads until `close` (or the end); returns whether it was found.
  bool read(std::vector<RichText::Node>& out, std::string_view close, bool in_quote) {
    while (i < s.size()) {
      if (!close.empty() && close != "'" && s.substr(i, close.size()) == close &&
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
            bool ok = read(node.children, t.close, false);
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
      // An apostrophe inside or after a word is the typographic one.
      if (s[i] == '\'') {
        bool after_word = i > 0 && s[i - 1] != ' ' && s[i - 1] != '(' && s[i - 1] != '"';
        if (after_word || in_single) {
          if (in_single && !(i + 1 < s.size() && std::isalnum((unsigned char)s[i + 1])) && close == "'") {
            i++;
            return true;
          }
          add_text(out, "\xe2\x80\x99");
          i++;
          continue;
        }
        // A single quote before a word opens a quotation when one closes it.
        size_t end = i + 1;
        bool found = false;
        while ((end = s.find('\'', end)) != std::string_view::npos) {
          if (!(end + 1 < s.size() && std::isalnum((unsigned char)s[end + 1]))) {
            found = true;
            break;
          }
          end++;
        }
        if (found && depth < 32) {
          size_t save = i;
          i++;
          RichText::Node node{RichText::Quote, {}, {}};
          depth++;
          bool was = in_single;
          in_single = true;
          bool ok = read(node.children, "'", true);
          in_single = was;
          depth--;
          if (ok) {
            out.push_back(std::move(node));
            continue;
          }
          i = save;
        }
        add_text(out, "\xe2\x80\x99");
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
          bool ok = read(node.children, kRightSingle, true);
          depth--;
          if (ok) {
            out.push_back(std::move(node));
            continue;
          }
          i = save;
        }
      }
      // Double quotes in the data become quotes the locale draws.
      bool open_quote = s.substr(i, 3) == "\xe2\x80\x9c";
      bool straight = s[i] == '"';
      if ((open_quote || straight) && !in_quote && depth < 32) {
        std::string_view closer = open_quote ? "\xe2\x80\x9d" : "\"";
        size_t after = i + (open_quote ? 3 : 1);
        size_t close_at = s.find(closer, after);
        // A straight quote after a space opens, it does not close.
        if (straight && close_at != std::string_view::npos && close_at > 0 && s[close_at - 1] == ' ')
          close_at = std::string_view::npos;
        if (close_at != std::string_view::npos) {
          size_t save = i;
          i = after;
          RichText::Node node{RichText::Quote, {}, {}};
          depth++;
          bool ok = read(node.children, closer, true);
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
      if (!close.empty() && close != "'") {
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
  rd.read(r.nodes, {}, false);
  return r;
}

std::string RichText::to_plain() const {
  std::string out;
  plain_into(nodes, out);
  return out;
}

bool RichText::empty() const { return to_plain().empty(); }

}  // namespace lanyx_csl
