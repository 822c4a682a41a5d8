// Finishing the render tree: punctuation where pieces meet, and the resolved
// output form with formatting pushed down to the text leaves.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string_view>
#include <unordered_map>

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
  // Written by the style around the text (an affix or a delimiter), and
  // whether it closes the piece before it (a suffix).
  bool affix = false;
  bool closing = false;
};

void collect(Node& n, std::vector<Segment>& out) {
  out.push_back({&n.prefix, false, false, false, true, false});
  if (n.kind == Node::Group) {
    for (auto& c : n.children) collect(c, out);
  } else if (n.kind == Node::Placeholder) {
    out.push_back({&n.text, false, true});
  } else {
    out.push_back({&n.text, n.close_quote, false, n.delimiter, n.delimiter, false});
  }
  out.push_back({&n.suffix, false, false, false, true, true});
}

bool is_punct(char c) { return c == '.' || c == ',' || c == ';' || c == ':' || c == '!' || c == '?'; }

// Superscript characters of Unicode (its <super> decompositions, and the
// modifier glottal stops and small Arabic letters that have none but are
// written as raised letters), drawn as superscripts of their base characters.
struct Sup {
  const char* from;
  const char* to;
};
constexpr Sup kSuperscripts[] = {
    {"\xc2\xaa", "\x61"},
    {"\xc2\xb2", "\x32"},
    {"\xc2\xb3", "\x33"},
    {"\xc2\xb9", "\x31"},
    {"\xc2\xba", "\x6f"},
    {"\xca\xb0", "\x68"},
    {"\xca\xb1", "\xc9\xa6"},
    {"\xca\xb2", "\x6a"},
    {"\xca\xb3", "\x72"},
    {"\xca\xb4", "\xc9\xb9"},
    {"\xca\xb5", "\xc9\xbb"},
    {"\xca\xb6", "\xca\x81"},
    {"\xca\xb7", "\x77"},
    {"\xca\xb8", "\x79"},
    {"\xcb\x80", "\xca\x94"},
    {"\xcb\x81", "\xca\x95"},
    {"\xcb\xa0", "\xc9\xa3"},
    {"\xcb\xa1", "\x6c"},
    {"\xcb\xa2", "\x73"},
    {"\xcb\xa3", "\x78"},
    {"\xcb\xa4", "\xca\x95"},
    {"\xdb\xa5", "\xd9\x88"},
    {"\xdb\xa6", "\xd9\x8a"},
    {"\xe1\x83\xbc", "\xe1\x83\x9c"},
    {"\xe1\xb4\xac", "\x41"},
    {"\xe1\xb4\xad", "\xc3\x86"},
    {"\xe1\xb4\xae", "\x42"},
    {"\xe1\xb4\xb0", "\x44"},
    {"\xe1\xb4\xb1", "\x45"},
    {"\xe1\xb4\xb2", "\xc6\x8e"},
    {"\xe1\xb4\xb3", "\x47"},
    {"\xe1\xb4\xb4", "\x48"},
    {"\xe1\xb4\xb5", "\x49"},
    {"\xe1\xb4\xb6", "\x4a"},
    {"\xe1\xb4\xb7", "\x4b"},
    {"\xe1\xb4\xb8", "\x4c"},
    {"\xe1\xb4\xb9", "\x4d"},
    {"\xe1\xb4\xba", "\x4e"},
    {"\xe1\xb4\xbc", "\x4f"},
    {"\xe1\xb4\xbd", "\xc8\xa2"},
    {"\xe1\xb4\xbe", "\x50"},
    {"\xe1\xb4\xbf", "\x52"},
    {"\xe1\xb5\x80", "\x54"},
    {"\xe1\xb5\x81", "\x55"},
    {"\xe1\xb5\x82", "\x57"},
    {"\xe1\xb5\x83", "\x61"},
    {"\xe1\xb5\x84", "\xc9\x90"},
    {"\xe1\xb5\x85", "\xc9\x91"},
    {"\xe1\xb5\x86", "\xe1\xb4\x82"},
    {"\xe1\xb5\x87", "\x62"},
    {"\xe1\xb5\x88", "\x64"},
    {"\xe1\xb5\x89", "\x65"},
    {"\xe1\xb5\x8a", "\xc9\x99"},
    {"\xe1\xb5\x8b", "\xc9\x9b"},
    {"\xe1\xb5\x8c", "\xc9\x9c"},
    {"\xe1\xb5\x8d", "\x67"},
    {"\xe1\xb5\x8f", "\x6b"},
    {"\xe1\xb5\x90", "\x6d"},
    {"\xe1\xb5\x91", "\xc5\x8b"},
    {"\xe1\xb5\x92", "\x6f"},
    {"\xe1\xb5\x93", "\xc9\x94"},
    {"\xe1\xb5\x94", "\xe1\xb4\x96"},
    {"\xe1\xb5\x95", "\xe1\xb4\x97"},
    {"\xe1\xb5\x96", "\x70"},
    {"\xe1\xb5\x97", "\x74"},
    {"\xe1\xb5\x98", "\x75"},
    {"\xe1\xb5\x99", "\xe1\xb4\x9d"},
    {"\xe1\xb5\x9a", "\xc9\xaf"},
    {"\xe1\xb5\x9b", "\x76"},
    {"\xe1\xb5\x9c", "\xe1\xb4\xa5"},
    {"\xe1\xb5\x9d", "\xce\xb2"},
    {"\xe1\xb5\x9e", "\xce\xb3"},
    {"\xe1\xb5\x9f", "\xce\xb4"},
    {"\xe1\xb5\xa0", "\xcf\x86"},
    {"\xe1\xb5\xa1", "\xcf\x87"},
    {"\xe1\xb5\xb8", "\xd0\xbd"},
    {"\xe1\xb6\x9b", "\xc9\x92"},
    {"\xe1\xb6\x9c", "\x63"},
    {"\xe1\xb6\x9d", "\xc9\x95"},
    {"\xe1\xb6\x9e", "\xc3\xb0"},
    {"\xe1\xb6\x9f", "\xc9\x9c"},
    {"\xe1\xb6\xa0", "\x66"},
    {"\xe1\xb6\xa1", "\xc9\x9f"},
    {"\xe1\xb6\xa2", "\xc9\xa1"},
    {"\xe1\xb6\xa3", "\xc9\xa5"},
    {"\xe1\xb6\xa4", "\xc9\xa8"},
    {"\xe1\xb6\xa5", "\xc9\xa9"},
    {"\xe1\xb6\xa6", "\xc9\xaa"},
    {"\xe1\xb6\xa7", "\xe1\xb5\xbb"},
    {"\xe1\xb6\xa8", "\xca\x9d"},
    {"\xe1\xb6\xa9", "\xc9\xad"},
    {"\xe1\xb6\xaa", "\xe1\xb6\x85"},
    {"\xe1\xb6\xab", "\xca\x9f"},
    {"\xe1\xb6\xac", "\xc9\xb1"},
    {"\xe1\xb6\xad", "\xc9\xb0"},
    {"\xe1\xb6\xae", "\xc9\xb2"},
    {"\xe1\xb6\xaf", "\xc9\xb3"},
    {"\xe1\xb6\xb0", "\xc9\xb4"},
    {"\xe1\xb6\xb1", "\xc9\xb5"},
    {"\xe1\xb6\xb2", "\xc9\xb8"},
    {"\xe1\xb6\xb3", "\xca\x82"},
    {"\xe1\xb6\xb4", "\xca\x83"},
    {"\xe1\xb6\xb5", "\xc6\xab"},
    {"\xe1\xb6\xb6", "\xca\x89"},
    {"\xe1\xb6\xb7", "\xca\x8a"},
    {"\xe1\xb6\xb8", "\xe1\xb4\x9c"},
    {"\xe1\xb6\xb9", "\xca\x8b"},
    {"\xe1\xb6\xba", "\xca\x8c"},
    {"\xe1\xb6\xbb", "\x7a"},
    {"\xe1\xb6\xbc", "\xca\x90"},
    {"\xe1\xb6\xbd", "\xca\x91"},
    {"\xe1\xb6\xbe", "\xca\x92"},
    {"\xe1\xb6\xbf", "\xce\xb8"},
    {"\xe2\x81\xb0", "\x30"},
    {"\xe2\x81\xb1", "\x69"},
    {"\xe2\x81\xb4", "\x34"},
    {"\xe2\x81\xb5", "\x35"},
    {"\xe2\x81\xb6", "\x36"},
    {"\xe2\x81\xb7", "\x37"},
    {"\xe2\x81\xb8", "\x38"},
    {"\xe2\x81\xb9", "\x39"},
    {"\xe2\x81\xba", "\x2b"},
    {"\xe2\x81\xbb", "\xe2\x88\x92"},
    {"\xe2\x81\xbc", "\x3d"},
    {"\xe2\x81\xbd", "\x28"},
    {"\xe2\x81\xbe", "\x29"},
    {"\xe2\x81\xbf", "\x6e"},
    {"\xe2\x84\xa0", "\x53\x4d"},
    {"\xe2\x84\xa2", "\x54\x4d"},
    {"\xe2\xb1\xbd", "\x56"},
    {"\xe2\xb5\xaf", "\xe2\xb5\xa1"},
    {"\xe3\x86\x92", "\xe4\xb8\x80"},
    {"\xe3\x86\x93", "\xe4\xba\x8c"},
    {"\xe3\x86\x94", "\xe4\xb8\x89"},
    {"\xe3\x86\x95", "\xe5\x9b\x9b"},
    {"\xe3\x86\x96", "\xe4\xb8\x8a"},
    {"\xe3\x86\x97", "\xe4\xb8\xad"},
    {"\xe3\x86\x98", "\xe4\xb8\x8b"},
    {"\xe3\x86\x99", "\xe7\x94\xb2"},
    {"\xe3\x86\x9a", "\xe4\xb9\x99"},
    {"\xe3\x86\x9b", "\xe4\xb8\x99"},
    {"\xe3\x86\x9c", "\xe4\xb8\x81"},
    {"\xe3\x86\x9d", "\xe5\xa4\xa9"},
    {"\xe3\x86\x9e", "\xe5\x9c\xb0"},
    {"\xe3\x86\x9f", "\xe4\xba\xba"},
    {"\xea\x9a\x9c", "\xd1\x8a"},
    {"\xea\x9a\x9d", "\xd1\x8c"},
    {"\xea\x9d\xb0", "\xea\x9d\xaf"},
    {"\xea\x9f\xb2", "\x43"},
    {"\xea\x9f\xb3", "\x46"},
    {"\xea\x9f\xb4", "\x51"},
    {"\xea\x9f\xb8", "\xc4\xa6"},
    {"\xea\x9f\xb9", "\xc5\x93"},
    {"\xea\xad\x9c", "\xea\x9c\xa7"},
    {"\xea\xad\x9d", "\xea\xac\xb7"},
    {"\xea\xad\x9e", "\xc9\xab"},
    {"\xea\xad\x9f", "\xea\xad\x92"},
    {"\xea\xad\xa9", "\xca\x8d"},
    {"\xf0\x90\x9e\x81", "\xcb\x90"},
    {"\xf0\x90\x9e\x82", "\xcb\x91"},
    {"\xf0\x90\x9e\x83", "\xc3\xa6"},
    {"\xf0\x90\x9e\x84", "\xca\x99"},
    {"\xf0\x90\x9e\x85", "\xc9\x93"},
    {"\xf0\x90\x9e\x87", "\xca\xa3"},
    {"\xf0\x90\x9e\x88", "\xea\xad\xa6"},
    {"\xf0\x90\x9e\x89", "\xca\xa5"},
    {"\xf0\x90\x9e\x8a", "\xca\xa4"},
    {"\xf0\x90\x9e\x8b", "\xc9\x96"},
    {"\xf0\x90\x9e\x8c", "\xc9\x97"},
    {"\xf0\x90\x9e\x8d", "\xe1\xb6\x91"},
    {"\xf0\x90\x9e\x8e", "\xc9\x98"},
    {"\xf0\x90\x9e\x8f", "\xc9\x9e"},
    {"\xf0\x90\x9e\x90", "\xca\xa9"},
    {"\xf0\x90\x9e\x91", "\xc9\xa4"},
    {"\xf0\x90\x9e\x92", "\xc9\xa2"},
    {"\xf0\x90\x9e\x93", "\xc9\xa0"},
    {"\xf0\x90\x9e\x94", "\xca\x9b"},
    {"\xf0\x90\x9e\x95", "\xc4\xa7"},
    {"\xf0\x90\x9e\x96", "\xca\x9c"},
    {"\xf0\x90\x9e\x97", "\xc9\xa7"},
    {"\xf0\x90\x9e\x98", "\xca\x84"},
    {"\xf0\x90\x9e\x99", "\xca\xaa"},
    {"\xf0\x90\x9e\x9a", "\xca\xab"},
    {"\xf0\x90\x9e\x9b", "\xc9\xac"},
    {"\xf0\x90\x9e\x9c", "\xf0\x9d\xbc\x84"},
    {"\xf0\x90\x9e\x9d", "\xea\x9e\x8e"},
    {"\xf0\x90\x9e\x9e", "\xc9\xae"},
    {"\xf0\x90\x9e\x9f", "\xf0\x9d\xbc\x85"},
    {"\xf0\x90\x9e\xa0", "\xca\x8e"},
    {"\xf0\x90\x9e\xa1", "\xf0\x9d\xbc\x86"},
    {"\xf0\x90\x9e\xa2", "\xc3\xb8"},
    {"\xf0\x90\x9e\xa3", "\xc9\xb6"},
    {"\xf0\x90\x9e\xa4", "\xc9\xb7"},
    {"\xf0\x90\x9e\xa5", "\x71"},
    {"\xf0\x90\x9e\xa6", "\xc9\xba"},
    {"\xf0\x90\x9e\xa7", "\xf0\x9d\xbc\x88"},
    {"\xf0\x90\x9e\xa8", "\xc9\xbd"},
    {"\xf0\x90\x9e\xa9", "\xc9\xbe"},
    {"\xf0\x90\x9e\xaa", "\xca\x80"},
    {"\xf0\x90\x9e\xab", "\xca\xa8"},
    {"\xf0\x90\x9e\xac", "\xca\xa6"},
    {"\xf0\x90\x9e\xad", "\xea\xad\xa7"},
    {"\xf0\x90\x9e\xae", "\xca\xa7"},
    {"\xf0\x90\x9e\xaf", "\xca\x88"},
    {"\xf0\x90\x9e\xb0", "\xe2\xb1\xb1"},
    {"\xf0\x90\x9e\xb2", "\xca\x8f"},
    {"\xf0\x90\x9e\xb3", "\xca\xa1"},
    {"\xf0\x90\x9e\xb4", "\xca\xa2"},
    {"\xf0\x90\x9e\xb5", "\xca\x98"},
    {"\xf0\x90\x9e\xb6", "\xc7\x80"},
    {"\xf0\x90\x9e\xb7", "\xc7\x81"},
    {"\xf0\x90\x9e\xb8", "\xc7\x82"},
    {"\xf0\x90\x9e\xb9", "\xf0\x9d\xbc\x8a"},
    {"\xf0\x90\x9e\xba", "\xf0\x9d\xbc\x9e"},
    {"\xf0\x9f\x85\xaa", "\x4d\x43"},
    {"\xf0\x9f\x85\xab", "\x4d\x44"},
    {"\xf0\x9f\x85\xac", "\x4d\x52"},
};

// Every entry is one code point, so a lookup takes the character at `i`.
const Sup* superscript_at(const std::string& s, size_t i) {
  static const std::unordered_map<std::string_view, const Sup*> by_char = [] {
    std::unordered_map<std::string_view, const Sup*> m;
    for (auto& sp : kSuperscripts) m.emplace(sp.from, &sp);
    return m;
  }();
  auto lead = (unsigned char)s[i];
  size_t n = lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4;
  if (i + n > s.size()) return nullptr;
  auto it = by_char.find(std::string_view(s).substr(i, n));
  return it == by_char.end() ? nullptr : it->second;
}

bool has_superscript(const std::string& s) {
  for (size_t i = 0; i < s.size(); i++)
    if ((unsigned char)s[i] >= 0xc2 && superscript_at(s, i)) return true;
  return false;
}

void split_superscripts(Node& n) {
  // Affixes with superscripts become pieces of their own first.
  if (has_superscript(n.prefix) || has_superscript(n.suffix)) {
    Node g;
    g.display = n.display;
    g.meta = n.meta;
    n.display.reset();
    n.meta.reset();
    Node pre = Node::leaf(n.prefix), post = Node::leaf(n.suffix);
    n.prefix.clear();
    n.suffix.clear();
    g.children.push_back(std::move(pre));
    g.children.push_back(std::move(n));
    g.children.push_back(std::move(post));
    n = std::move(g);
  }
  if (n.kind == Node::Group) {
    for (auto& c : n.children) split_superscripts(c);
    return;
  }
  if (n.kind != Node::Text) return;
  if (!has_superscript(n.text)) return;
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

bool starts_sentence_after(std::string_view before) {
  // Opening brackets and quotes before the text still leave it first
  // ("(Ibid.)", "\"Ibid.").
  std::string_view open = before;
  while (!open.empty()) {
    if (open[0] == '(' || open[0] == '[' || open[0] == '"' || open[0] == '\'' || open[0] == ' ')
      open.remove_prefix(1);
    else if (open.rfind("\xe2\x80\x9c", 0) == 0 || open.rfind("\xe2\x80\x98", 0) == 0)
      open.remove_prefix(3);
    else
      break;
  }
  if (open.empty()) return true;
  std::string_view b = before;
  while (!b.empty() && b.back() == ' ') b.remove_suffix(1);
  // Closing quotes after the stop do not end the check.
  while (b.size() >= 3 && (b.substr(b.size() - 3) == "\xe2\x80\x9d" || b.substr(b.size() - 3) == "\xe2\x80\x99"))
    b.remove_suffix(3);
  while (!b.empty() && b.back() == '"') b.remove_suffix(1);
  return !b.empty() && (b.back() == '.' || b.back() == '!' || b.back() == '?') && before.back() == ' ';
}

void capitalize_leading_terms(Node& root) {
  std::vector<std::pair<std::string*, Node*>> segs;
  term_segments(root, segs);
  std::string before;
  for (auto& [s, term] : segs) {
    if (s->empty()) continue;
    if (term && starts_sentence_after(before) && (*s)[0] >= 'a' && (*s)[0] <= 'z') (*s)[0] = char((*s)[0] - 32);
    before += *s;
    if (before.size() > 64) before.erase(0, before.size() - 64);
  }
}

namespace {

std::vector<Segment> live_segments(std::vector<Segment>& segs) {
  std::vector<Segment> live;
  for (auto& s : segs)
    if (s.opaque || !s.s->empty()) live.push_back(s);
  return live;
}

// Moves a comma or period that follows a closing quote inside it.
void move_into_quotes(std::vector<Segment>& live) {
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

// U+00A0 and the narrow U+202F.
bool starts_with_no_break_space(std::string_view s) {
  return s.rfind("\xc2\xa0", 0) == 0 || s.rfind("\xe2\x80\xaf", 0) == 0;
}
bool ends_with_no_break_space(std::string_view s) {
  return (s.size() >= 2 && s.substr(s.size() - 2) == "\xc2\xa0") ||
         (s.size() >= 3 && s.substr(s.size() - 3) == "\xe2\x80\xaf");
}

// Whether the second of two marks that meet goes: the same mark twice, a
// stop after any other high mark, a colon after a semicolon or a question.
bool drops_second(char a, char b) {
  if (a == b) return true;
  if (b == '.') return a == ':' || a == ';' || a == '!' || a == '?';
  if (b == ':') return a == ';' || a == '!' || a == '?';
  return false;
}

// The character before the single space that ends piece `p`, which may end
// the piece before it (a title's "etc." before a suffix the stop left as " ").
char mark_before_space(const std::vector<Segment>& live, size_t pp, size_t p) {
  const std::string& prev = *live[p].s;
  if (prev.size() >= 2) return prev[prev.size() - 2];
  if (pp == SIZE_MAX || live[pp].opaque || live[pp].s->empty()) return 0;
  return live[pp].s->back();
}

// Each piece meets the last piece that still has text.
void merge_punctuation(std::vector<Segment>& live) {
  // `p` is the last piece with text before piece `k`, `pp` the one before it.
  size_t p = 0, pp = SIZE_MAX;
  for (size_t k = 1; k < live.size(); k++) {
    if (live[k].opaque || live[p].opaque) {
      pp = SIZE_MAX;
      p = k;
      continue;
    }
    std::string& prev = *live[p].s;
    std::string& next = *live[k].s;
    if (next.empty()) continue;
    if (prev.empty()) {
      pp = SIZE_MAX;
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
    } else if (live[k].closing && b == '.' && live[p].affix &&
               (a == ',' || a == ';' ||
                (a == ' ' && prev.size() >= 2 && (prev[prev.size() - 2] == ',' || prev[prev.size() - 2] == ';')))) {
      // A piece the style ends with a comma or semicolon whose next piece
      // is absent, closed by a stop: the stop ends it ("Press,." reads
      // "Press.", "Vol. 3;." reads "Vol. 3.").
      prev.erase(prev.size() - (a == ' ' ? 2 : 1));
    } else if (b == '.' && (a == ':' || a == ';' || a == '!' || a == '?')) {
      next.erase(0, 1);
    } else if (b == ':' && (a == ';' || a == '!' || a == '?')) {
      next.erase(0, 1);
    } else if ((b == '!' || b == '?') && (a == ':' || a == ';')) {
      prev.pop_back();
    } else if (a == ' ' && b == ' ') {
      next.erase(0, 1);
    } else if (a == ' ' && starts_with_no_break_space(next)) {
      // A no-break space the style or the data puts beside a name stands
      // for the space there; the ordinary one beside it goes.
      prev.pop_back();
    } else if (b == ' ' && ends_with_no_break_space(prev)) {
      next.erase(0, 1);
    } else if (live[p].close_quote && b == '.' && prev.size() >= 4 && prev[prev.size() - 4] == '.') {
      // A stop right inside the closing quote already ends the sentence.
      next.erase(0, 1);
    } else if (live[p].affix && live[k].affix && a == ' ' && (b == '.' || b == ':') &&
               drops_second(mark_before_space(live, pp, p), b)) {
      // The style's mark and space ("Title. ") meeting a stop or colon of
      // the style (". 3", ": Publisher"): the mark before the space stands
      // for both, as if they met unspaced. Commas the style doubles stay.
      next.erase(0, next.size() >= 2 && next[1] == ' ' ? 2 : 1);
    }
    if (!next.empty()) {
      pp = prev.empty() ? pp : p;
      p = k;
    }
  }
}

}  // namespace

void tidy_punctuation(Node& root, bool punctuation_in_quote) {
  split_superscripts(root);
  std::vector<Segment> segs;
  collect(root, segs);
  std::vector<Segment> live = live_segments(segs);
  merge_punctuation(live);
  if (!punctuation_in_quote) return;
  // Marks move into the quotes once the pieces have met: the period of a
  // prefix that took the place of a delimiter ("”, . p. 5") is the one that
  // follows the quote.
  live = live_segments(segs);
  move_into_quotes(live);
  live = live_segments(segs);
  merge_punctuation(live);
}

namespace {

void spacing_segments(Node& n, std::vector<std::string*>& out) {
  out.push_back(&n.prefix);
  if (n.kind == Node::Group) {
    for (auto& c : n.children) spacing_segments(c, out);
  } else if (n.kind == Node::Text) {
    out.push_back(&n.text);
  } else {
    out.push_back(nullptr);  // links, math and placeholders keep their text
  }
  out.push_back(&n.suffix);
}

bool space_before(const std::string& s, size_t at) {
  return (at >= 1 && s[at - 1] == ' ') || (at >= 2 && s.compare(at - 2, 2, "\xc2\xa0") == 0) ||
         (at >= 3 && s.compare(at - 3, 3, "\xe2\x80\xaf") == 0);
}
bool space_after(const std::string& s, size_t at) {
  return (at < s.size() && s[at] == ' ') || s.compare(at, 2, "\xc2\xa0") == 0 || s.compare(at, 3, "\xe2\x80\xaf") == 0;
}

}  // namespace

void apply_locale_spacing(Node& root, const LocaleSpacing& sp) {
  if (!sp.any()) return;
  std::vector<std::string*> segs;
  spacing_segments(root, segs);
  // The text as one string, opaque pieces as \x01, with each segment's start.
  std::string all;
  std::vector<size_t> start;
  for (auto* s : segs) {
    start.push_back(all.size());
    all += s ? *s : std::string("\x01");
  }
  struct Edit {
    size_t at, remove;
    std::string insert;
  };
  std::vector<Edit> edits;
  auto ends_word = [&](size_t at) {
    // A mark ends a word when a space, a closing bracket or quote, or the
    // end follows: "10:30" and "http://" are left alone.
    if (at >= all.size() || space_after(all, at)) return true;
    char c = all[at];
    return c == ')' || c == ']' || c == '"' || all.compare(at, 2, "\xc2\xbb") == 0 ||
           all.compare(at, 3, "\xe2\x80\x9d") == 0 || all.compare(at, 3, "\xe2\x80\x99") == 0;
  };
  for (size_t i = 0; i < all.size(); i++) {
    char c = all[i];
    const std::string* space = c == ':'                             ? &sp.before_colon
                               : (c == ';' || c == '!' || c == '?') ? &sp.before_semicolon
                                                                    : nullptr;
    if (space && !space->empty() && i > 0 && ends_word(i + 1)) {
      char prev = all[i - 1];
      if (prev == ':' || prev == ';' || prev == '!' || prev == '?' || prev == '\x01') continue;
      if (prev == ' ')
        edits.push_back({i - 1, 1, *space});
      else if (!space_before(all, i))
        edits.push_back({i, 0, *space});
    } else if (!sp.after_open_guillemet.empty() && all.compare(i, 2, "\xc2\xab") == 0) {
      if (i + 2 < all.size() && all[i + 2] == ' ')
        edits.push_back({i + 2, 1, sp.after_open_guillemet});
      else if (i + 2 < all.size() && !space_after(all, i + 2))
        edits.push_back({i + 2, 0, sp.after_open_guillemet});
    } else if (!sp.before_close_guillemet.empty() && all.compare(i, 2, "\xc2\xbb") == 0 && i > 0) {
      if (all[i - 1] == ' ')
        edits.push_back({i - 1, 1, sp.before_close_guillemet});
      else if (!space_before(all, i))
        edits.push_back({i, 0, sp.before_close_guillemet});
    }
  }
  // Each segment is written out once with its edits in order, so that a
  // text of many marks takes its spaces in one pass.
  std::stable_sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.at < b.at; });
  std::vector<std::vector<const Edit*>> by_segment(segs.size());
  for (const Edit& e : edits) {
    size_t k = std::upper_bound(start.begin(), start.end(), e.at) - start.begin() - 1;
    // An insertion between segments goes into the one that holds the mark.
    while (k + 1 < segs.size() && start[k + 1] == e.at && e.remove == 0) k++;
    while (!segs[k] || (e.remove && segs[k]->size() <= e.at - start[k])) k++;
    by_segment[k].push_back(&e);
  }
  for (size_t k = 0; k < segs.size(); k++) {
    if (by_segment[k].empty()) continue;
    const std::string& old = *segs[k];
    std::string out;
    size_t from = 0;
    for (const Edit* e : by_segment[k]) {
      size_t at = e->at - start[k];
      // Two edits of one space ("« :") replace it once.
      if (at < from) continue;
      out.append(old, from, at - from);
      out += e->insert;
      from = at + e->remove;
    }
    out.append(old, from, std::string::npos);
    *segs[k] = std::move(out);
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
