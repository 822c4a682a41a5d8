// Finishing the render tree: punctuation where pieces meet, and the resolved
// output form with formatting pushed down to the text leaves.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "node.hpp"

namespace lanyx_csl {

bool has_meta(const std::vector<ElemChild>& children, MetaTag::Kind tag) {
  for (auto& c : children)
    if (auto* e = std::get_if<Element>(&c.value)) {
      if (e->meta && e->meta->kind == tag) return true;
      if (has_meta(e->children, tag)) return true;
    }
  return false;
}

std::string plain_text(const std::vector<ElemChild>& children) {
  std::string out;
  for (auto& c : children) {
    if (auto* t = std::get_if<FormattedText>(&c.value))
      out += t->text;
    else if (auto* e = std::get_if<Element>(&c.value))
      out += plain_text(e->children);
    else if (auto* m = std::get_if<MathPiece>(&c.value))
      out += m->markup;
    else if (auto* l = std::get_if<Link>(&c.value))
      out += l->text.text;
  }
  return out;
}

namespace detail {

bool Node::empty() const {
  switch (kind) {
    case Text:
    case Link:
    case Math:
      return text.empty();
    case Placeholder:
      return false;
    case Group:
      for (auto& c : children)
        if (!c.empty()) return false;
      return true;
  }
  return true;
}

void flatten_into(const Node& n, std::string& out) {
  out += n.prefix;
  if (n.kind == Node::Group) {
    for (auto& c : n.children) flatten_into(c, out);
  } else if (n.kind != Node::Placeholder) {
    out += n.text;
  } else {
    out += "\x01";
  }
  out += n.suffix;
}

std::string flatten(const Node& n) {
  std::string s;
  flatten_into(n, s);
  return s;
}

Node strip_affixes(Node n) {
  n.prefix.clear();
  n.suffix.clear();
  n.display.reset();
  return n;
}

namespace {

struct Segment {
  std::string* s;
  bool close_quote;
  bool opaque;
  bool delimiter = false;
};

void collect(Node& n, std::vector<Segment>& out) {
  out.push_back({&n.prefix, false, false});
  if (n.kind == Node::Group) {
    for (auto& c : n.children) collect(c, out);
  } else if (n.kind == Node::Placeholder) {
    out.push_back({&n.text, false, true});
  } else {
    out.push_back({&n.text, n.close_quote, false, n.delimiter});
  }
  out.push_back({&n.suffix, false, false});
}

bool is_punct(char c) { return c == '.' || c == ',' || c == ';' || c == ':' || c == '!' || c == '?'; }

// Superscript letters and digits of Unicode, drawn as superscripts of
// their base characters.
struct Sup {
  const char* from;
  const char* to;
};
constexpr Sup kSuperscripts[] = {
    {"\xc2\xaa", "a"},        {"\xc2\xba", "o"},     {"\xc2\xb9", "1"},        {"\xc2\xb2", "2"},
    {"\xc2\xb3", "3"},        {"\xe2\x81\xb0", "0"}, {"\xe2\x81\xb1", "i"},    {"\xe2\x81\xb4", "4"},
    {"\xe2\x81\xb5", "5"},    {"\xe2\x81\xb6", "6"}, {"\xe2\x81\xb7", "7"},    {"\xe2\x81\xb8", "8"},
    {"\xe2\x81\xb9", "9"},    {"\xe2\x81\xbf", "n"}, {"\xca\xb0", "h"},        {"\xca\xb1", "\xc9\xa6"},
    {"\xca\xb2", "j"},        {"\xca\xb3", "r"},     {"\xca\xb4", "\xc9\xb9"}, {"\xca\xb5", "\xc9\xbb"},
    {"\xca\xb6", "\xca\x81"}, {"\xca\xb7", "w"},     {"\xca\xb8", "y"},        {"\xcb\xa0", "\xc9\xa3"},
    {"\xcb\xa1", "l"},        {"\xcb\xa2", "s"},     {"\xcb\xa3", "x"},        {"\xcb\xa4", "\xca\x95"},
    {"\xe1\xb5\x83", "a"},    {"\xe1\xb5\x87", "b"}, {"\xe1\xb5\x88", "d"},    {"\xe1\xb5\x89", "e"},
    {"\xe1\xb5\x8d", "g"},    {"\xe1\xb5\x8f", "k"}, {"\xe1\xb5\x90", "m"},    {"\xe1\xb5\x92", "o"},
    {"\xe1\xb5\x96", "p"},    {"\xe1\xb5\x97", "t"}, {"\xe1\xb5\x98", "u"},    {"\xe1\xb5\x9b", "v"},
    {"\xe1\xb6\x9c", "c"},    {"\xe1\xb6\xa0", "f"}, {"\xe1\xb6\xbb", "z"}};

const Sup* superscript_at(const std::string& s, size_t i) {
  for (auto& sp : kSuperscripts) {
    size_t n = std::strlen(sp.from);
    if (s.compare(i, n, sp.from) == 0) return &sp;
  }
  return nullptr;
}

void split_superscripts(Node& n) {
  if (n.kind == Node::Group) {
    for (auto& c : n.children) split_superscripts(c);
    return;
  }
  if (n.kind != Node::Text) return;
  bool any = false;
  for (size_t i = 0; i < n.text.size() && !any; i++)
    if ((unsigned char)n.text[i] >= 0xc2 && superscript_at(n.text, i)) any = true;
  if (!any) return;
  Node g;
  g.fmt = n.fmt;
  g.prefix = n.prefix;
  g.suffix = n.suffix;
  g.nocase = n.nocase;
  g.from_data = n.from_data;
  std::string run;
  for (size_t i = 0; i < n.text.size();) {
    if ((unsigned char)n.text[i] >= 0xc2)
      if (const Sup* sp = superscript_at(n.text, i)) {
        if (!run.empty()) g.children.push_back(Node::leaf(run)), run.clear();
        Node sup = Node::leaf(sp->to);
        sup.fmt.vertical_align = VerticalAlign::Sup;
        g.children.push_back(std::move(sup));
        i += std::strlen(sp->from);
        continue;
      }
    run += n.text[i++];
  }
  if (!run.empty()) g.children.push_back(Node::leaf(run));
  n = std::move(g);
}

}  // namespace

namespace {

void term_segments(Node& n, std::vector<std::pair<std::string*, Node*>>& out) {
  out.push_back({&n.prefix, nullptr});
  if (n.kind == Node::Group) {
    for (auto& c : n.children) term_segments(c, out);
  } else if (n.kind == Node::Text) {
    out.push_back({&n.text, n.from_term ? &n : nullptr});
  } else {
    out.push_back({&n.text, nullptr});
  }
  out.push_back({&n.suffix, nullptr});
}

}  // namespace

void capitalize_leading_terms(Node& root) {
  std::vector<std::pair<std::string*, Node*>> segs;
  term_segments(root, segs);
  std::string before;
  for (auto& [s, term] : segs) {
    if (s->empty()) continue;
    if (term) {
      std::string b = before;
      while (!b.empty() && b.back() == ' ') b.pop_back();
      // Closing quotes after the stop do not end the check.
      while (b.size() >= 3 &&
             (b.compare(b.size() - 3, 3, "\xe2\x80\x9d") == 0 || b.compare(b.size() - 3, 3, "\xe2\x80\x99") == 0))
        b.erase(b.size() - 3);
      while (!b.empty() && b.back() == '"') b.pop_back();
      bool start = before.empty() ||
                   (!b.empty() && (b.back() == '.' || b.back() == '!' || b.back() == '?') && before.back() == ' ');
      if (start && (*s)[0] >= 'a' && (*s)[0] <= 'z') (*s)[0] = char((*s)[0] - 32);
    }
    before += *s;
    if (before.size() > 64) before.erase(0, before.size() - 64);
  }
}

void tidy_punctuation(Node& root, bool punctuation_in_quote) {
  split_superscripts(root);
  std::vector<Segment> segs;
  collect(root, segs);
  std::vector<Segment> live;
  for (auto& s : segs)
    if (s.opaque || !s.s->empty()) live.push_back(s);
  if (punctuation_in_quote) {
    for (size_t k = 0; k + 1 < live.size(); k++) {
      if (!live[k].close_quote || live[k + 1].opaque) continue;
      std::string& next = *live[k + 1].s;
      if (!next.empty() && (next[0] == '.' || next[0] == ',')) {
        char p = next[0];
        next.erase(0, 1);
        // The quoted text may already end with a stop.
        bool had = false;
        if (k > 0 && !live[k - 1].opaque) {
          std::string& prev = *live[k - 1].s;
          if (!prev.empty() && p == '.' && (prev.back() == '?' || prev.back() == '!')) had = true;
          if (!prev.empty() && prev.back() == p) had = true;
        }
        if (!had) {
          live[k].s->insert(0, 1, p);
          // Nested closing quotes take the mark inside the innermost one.
          size_t j = k;
          while (j > 0 && live[j - 1].close_quote && !live[j - 1].opaque) {
            live[j].s->erase(0, 1);
            live[j - 1].s->insert(0, 1, p);
            j--;
          }
        }
      }
    }
  }
  // Each piece meets the last piece that still has text.
  size_t p = 0;
  for (size_t k = 1; k < live.size(); k++) {
    if (live[k].opaque || live[p].opaque) {
      p = k;
      continue;
    }
    std::string& prev = *live[p].s;
    std::string& next = *live[k].s;
    if (next.empty()) continue;
    if (prev.empty()) {
      p = k;
      continue;
    }
    char a = prev.back(), b = next[0];
    bool next_delim = live[k].delimiter, prev_delim = live[p].delimiter;
    if (prev_delim && (b == ',' || b == ';' || b == '.') && a == ' ' && prev.size() >= 2 &&
        (prev[prev.size() - 2] == ';' || prev[prev.size() - 2] == ',') && b != prev[prev.size() - 2]) {
      // The delimiter "; " meeting a prefix ", and": the prefix's mark wins.
      prev.erase(prev.size() - 2);
    } else if (next_delim && (a == ',' || a == ';') && (b == ',' || b == ';')) {
      // "one source," meeting the delimiter "; ": the first mark stays.
      next.erase(0, 1);
    } else if (is_punct(b) && a == b) {
      next.erase(0, 1);
    } else if (b == '.' && (a == ':' || a == ';' || a == '!' || a == '?')) {
      next.erase(0, 1);
    } else if (b == ':' && (a == ';' || a == '!' || a == '?')) {
      next.erase(0, 1);
    } else if ((b == '!' || b == '?') && (a == ':' || a == ';')) {
      prev.pop_back();
    } else if (a == ' ' && b == ' ') {
      next.erase(0, 1);
    } else if (live[p].close_quote && b == '.' && prev.size() >= 4 && prev[prev.size() - 4] == '.') {
      // A stop right inside the closing quote already ends the sentence.
      next.erase(0, 1);
    }
    if (!next.empty()) p = k;
  }
}

namespace {

struct Resolver {
  void run(const Node& n, Formatting f, std::vector<ElemChild>& out) {
    if (!n.prefix.empty()) out.push_back({FormattedText{n.prefix, f}});
    Formatting inner = apply(n, f);
    std::vector<ElemChild>* target = &out;
    std::vector<ElemChild> own;
    bool element = n.display || n.meta;
    if (element) target = &own;
    switch (n.kind) {
      case Node::Text:
        if (!n.text.empty()) target->push_back({FormattedText{n.text, inner}});
        break;
      case Node::Link:
        target->push_back({lanyx_csl::Link{FormattedText{n.text, inner}, n.url}});
        break;
      case Node::Math:
        target->push_back({MathPiece{n.text}});
        break;
      case Node::Placeholder:
        target->push_back({lanyx_csl::Placeholder{n.index, inner}});
        break;
      case Node::Group:
        for (auto& c : n.children) run(c, inner, *target);
        break;
    }
    if (element) out.push_back({lanyx_csl::Element{std::move(own), n.display, n.meta}});
    if (!n.suffix.empty()) out.push_back({FormattedText{n.suffix, f}});
  }

  static Formatting apply(const Node& n, Formatting f) {
    if (n.nodecor) return Formatting{};
    auto& s = n.fmt;
    if (s.font_style) {
      if (n.from_data && *s.font_style == FontStyle::Italic && f.font_style != FontStyle::Normal)
        f.font_style = FontStyle::Normal;
      else
        f.font_style = *s.font_style;
    }
    if (s.font_variant) {
      if (n.from_data && *s.font_variant == FontVariant::SmallCaps && f.font_variant == FontVariant::SmallCaps)
        f.font_variant = FontVariant::Normal;
      else
        f.font_variant = *s.font_variant;
    }
    if (s.font_weight) {
      if (n.from_data && *s.font_weight == FontWeight::Bold && f.font_weight == FontWeight::Bold)
        f.font_weight = FontWeight::Normal;
      else
        f.font_weight = *s.font_weight;
    }
    if (s.text_decoration) f.text_decoration = *s.text_decoration;
    if (s.vertical_align) f.vertical_align = *s.vertical_align;
    return f;
  }
};

}  // namespace

std::vector<ElemChild> resolve_tree(const Node& root) {
  std::vector<ElemChild> out;
  Resolver().run(root, Formatting{}, out);
  // Adjacent texts of the same formatting are one piece.
  std::vector<ElemChild> merged;
  for (auto& c : out) {
    auto* t = std::get_if<FormattedText>(&c.value);
    if (t && !merged.empty())
      if (auto* p = std::get_if<FormattedText>(&merged.back().value); p && p->formatting == t->formatting) {
        p->text += t->text;
        continue;
      }
    merged.push_back(std::move(c));
  }
  return merged;
}

}  // namespace detail
}  // namespace lanyx_csl
