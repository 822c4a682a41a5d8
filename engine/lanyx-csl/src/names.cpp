// Names: the names element with name, name-part, et-al, label and
// substitute; inheritable name options; initials; sort forms; the state
// that disambiguation changes (names added, given names expanded).
#include <algorithm>

#include "render.hpp"

namespace lanyx_csl::detail {

void NameOptions::inherit(const NameOptions& o) {
  if (!and_) and_ = o.and_;
  if (!delimiter) delimiter = o.delimiter;
  if (!delimiter_precedes_et_al) delimiter_precedes_et_al = o.delimiter_precedes_et_al;
  if (!delimiter_precedes_last) delimiter_precedes_last = o.delimiter_precedes_last;
  if (!et_al_min) et_al_min = o.et_al_min;
  if (!et_al_use_first) et_al_use_first = o.et_al_use_first;
  if (!et_al_subsequent_min) et_al_subsequent_min = o.et_al_subsequent_min;
  if (!et_al_subsequent_use_first) et_al_subsequent_use_first = o.et_al_subsequent_use_first;
  if (!et_al_use_last) et_al_use_last = o.et_al_use_last;
  if (!initialize) initialize = o.initialize;
  if (!initialize_with) initialize_with = o.initialize_with;
  if (!name_as_sort_order) name_as_sort_order = o.name_as_sort_order;
  if (!sort_separator) sort_separator = o.sort_separator;
  if (!form) form = o.form;
}

namespace {

size_t utf8_len(unsigned char ch) { return ch < 0x80 ? 1 : ch < 0xe0 ? 2 : ch < 0xf0 ? 3 : 4; }

// Names in scripts written without spaces (Chinese, Japanese, Korean).
bool is_cjk(std::string_view s) {
  if (s.empty()) return false;
  unsigned char ch = (unsigned char)s[0];
  return ch >= 0xe3 && ch <= 0xed;
}

std::string upper_first(std::string_view w) {
  std::string s(w.substr(0, utf8_len((unsigned char)w[0])));
  if (s.size() == 1 && s[0] >= 'a' && s[0] <= 'z') s[0] = char(s[0] - 32);
  return s;
}

// Given names to initials: "John Paul" -> "J. P.", "Jean-Paul" -> "J.-P.".
// The given name is read as tokens: words, single letters and abbreviations
// (a token the data ends with a period, "Ph.", kept as written). Single
// letters and, when initializing, words become initials; lower-case words
// ("de") stay as they are.
std::string initials(std::string_view given, const std::string& with, bool initialize, bool hyphen) {
  struct Token {
    std::string text;
    bool period = false;
    bool hyphen_before = false;
  };
  std::vector<Token> tokens;
  size_t i = 0;
  bool hyphen_next = false;
  while (i < given.size()) {
    if (given[i] == ' ') {
      i++;
      continue;
    }
    if (given[i] == '-') {
      hyphen_next = true;
      i++;
      continue;
    }
    size_t j = i;
    while (j < given.size() && given[j] != ' ' && given[j] != '-' && given[j] != '.') j++;
    Token t;
    t.text = std::string(given.substr(i, j - i));
    t.hyphen_before = hyphen_next;
    hyphen_next = false;
    if (j < given.size() && given[j] == '.') {
      t.period = true;
      j++;
    }
    if (!t.text.empty()) tokens.push_back(std::move(t));
    i = j;
  }
  std::string out;
  for (auto& t : tokens) {
    size_t first_len = utf8_len((unsigned char)t.text[0]);
    bool lower = t.text[0] >= 'a' && t.text[0] <= 'z';
    // "Guo-ping": a lower-case part after a hyphen gives no initial.
    if (t.hyphen_before && lower && initialize) continue;
    if (t.hyphen_before) {
      while (!out.empty() && out.back() == ' ') out.pop_back();
      if (hyphen) out += '-';
    }
    bool letter = t.text.size() == first_len && !lower;
    if (lower && !letter) {
      out += t.text;
      out += ' ';
    } else if (letter) {
      out += t.text;
      out += with;
    } else if (t.period) {
      out += t.text;
      out += with;
    } else if (initialize) {
      out += upper_first(t.text);
      // "TSerendorjiin": a name spelled with a two-letter capital keeps both.
      if (t.text.size() > 2 && t.text[0] >= 'A' && t.text[0] <= 'Z' && t.text[1] >= 'A' && t.text[1] <= 'Z' &&
          t.text[2] >= 'a' && t.text[2] <= 'z')
        out += char(t.text[1] + 32);
      out += with;
    } else {
      out += t.text;
      out += ' ';
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

struct NameCtx {
  Cite& c;
  const Element& el;  // the element whose cs:name settings apply
  NameOptions opts;
};

// A name part's formatting goes on each of its words (a particle and the
// family name are styled apart, the space between them is not); its affixes
// and text case go around the whole part.
Node part(Cite& c, const NamePart& np, Node&& content) {
  if (content.empty() || !np.set) return std::move(content);
  if (np.fmt.any() && content.kind == Node::Group && content.children.size() > 1) {
    Common word;
    word.fmt = np.fmt;
    for (auto& ch : content.children)
      if (ch.kind == Node::Text && ch.text != " ") ch = decorate(c, word, std::move(ch));
    Common whole;
    whole.text_case = np.text_case;
    whole.prefix = np.prefix;
    whole.suffix = np.suffix;
    return decorate(c, whole, std::move(content));
  }
  Common common;
  common.fmt = np.fmt;
  common.text_case = np.text_case;
  common.prefix = np.prefix;
  common.suffix = np.suffix;
  return decorate(c, common, std::move(content));
}

void append_word(Node& out, Node piece, const char* sep = " ") {
  if (piece.empty()) return;
  if (!out.children.empty()) out.children.push_back(Node::leaf(sep));
  out.children.push_back(std::move(piece));
}

Node render_one(NameCtx& nc, const Name& n, bool inverted, int level) {
  Cite& c = nc.c;
  const Element& el = nc.el;
  if (!n.literal.empty()) return part(c, el.family_part, Node::leaf(n.literal));
  std::string form = nc.opts.form.value_or("long");
  if (level >= 1 && form == "short") form = "long";
  std::string given = n.given;
  bool initialize = nc.opts.initialize.value_or(true);
  if (nc.opts.initialize_with && !(level >= 2) && !(level == 1 && nc.opts.form.value_or("long") == "long")) {
    if (!given.empty()) given = initials(given, *nc.opts.initialize_with, initialize, c.style->initialize_with_hyphen);
  }
  const std::string& demote = c.style->demote_non_dropping_particle;
  bool cjk = is_cjk(n.family);
  if (form == "short") {
    Node fam;
    if (!n.non_dropping_particle.empty()) {
      fam.children.push_back(Node::leaf(n.non_dropping_particle));
      char last = n.non_dropping_particle.back();
      if (last != '\'' && last != '-') fam.children.push_back(Node::leaf(" "));
    }
    fam.children.push_back(Node::leaf(n.family));
    return part(c, el.family_part, std::move(fam));
  }
  auto particle_join = [](Node& out, const std::string& p) {
    if (p.empty()) return;
    out.children.push_back(Node::leaf(p));
    char last = p.back();
    if (last == ' ') return;
    if (last != '\'' && last != '-' && std::string_view(p).substr(p.size() >= 3 ? p.size() - 3 : 0) != "\xe2\x80\x99")
      out.children.push_back(Node::leaf(" "));
  };
  Node fam;
  Node giv;
  if (cjk && !inverted) {
    Node out;
    out.children.push_back(part(c, el.family_part, Node::leaf(n.family)));
    out.children.push_back(part(c, el.given_part, Node::leaf(given)));
    return out;
  }
  if (inverted && !n.static_ordering) {
    bool demoted = demote == "display-and-sort";
    if (!demoted) particle_join(fam, n.non_dropping_particle);
    fam.children.push_back(Node::leaf(n.family));
    Node g;
    if (!given.empty()) g.children.push_back(Node::leaf(given));
    if (!n.dropping_particle.empty()) append_word(g, Node::leaf(n.dropping_particle));
    if (demoted && !n.non_dropping_particle.empty()) append_word(g, Node::leaf(n.non_dropping_particle));
    std::string sep = nc.opts.sort_separator.value_or(", ");
    Node out;
    out.children.push_back(part(c, el.family_part, std::move(fam)));
    Node gp = part(c, el.given_part, std::move(g));
    if (!gp.empty()) {
      out.children.push_back(Node::leaf(sep));
      out.children.push_back(std::move(gp));
    }
    if (!n.suffix.empty()) {
      out.children.push_back(Node::leaf(sep));
      out.children.push_back(Node::leaf(n.suffix));
    }
    return out;
  }
  Node out;
  Node g;
  if (!given.empty()) g.children.push_back(Node::leaf(given));
  out.children.push_back(part(c, el.given_part, std::move(g)));
  particle_join(fam, n.dropping_particle);
  particle_join(fam, n.non_dropping_particle);
  fam.children.push_back(Node::leaf(n.family));
  if (!n.suffix.empty() && el.family_part.set) {
    // Inside the family part's affixes, outside its formatting.
    Node sfx;
    sfx.children.push_back(Node::leaf((n.comma_suffix ? ", " : " ") + n.suffix));
    fam.children.push_back(std::move(sfx));
  }
  if (out.children.back().empty()) out.children.clear();
  Node fp = part(c, el.family_part, std::move(fam));
  if (!out.children.empty()) out.children.push_back(Node::leaf(" "));
  out.children.push_back(std::move(fp));
  if (!n.suffix.empty() && !el.family_part.set)
    out.children.push_back(Node::leaf((n.comma_suffix ? ", " : " ") + n.suffix));
  return out;
}

// Applies the et-al rules and joins the names of one list.
Node render_list(NameCtx& nc, const std::vector<Name>& names, bool first_list, int& shown_out) {
  Cite& c = nc.c;
  const NameOptions& o = nc.opts;
  size_t n = names.size();
  int min = o.et_al_min.value_or(0), use_first = o.et_al_use_first.value_or(0);
  if ((c.position & kSubsequent) && !c.in_bibliography) {
    if (o.et_al_subsequent_min) min = *o.et_al_subsequent_min;
    if (o.et_al_subsequent_use_first) use_first = *o.et_al_subsequent_use_first;
  }
  if (c.sorting && c.sort_key) {
    if (c.sort_key->names_min) min = *c.sort_key->names_min;
    if (c.sort_key->names_use_first) use_first = *c.sort_key->names_use_first;
  }
  size_t show = n;
  if (min > 0 && n >= size_t(min) && use_first > 0) show = std::min(n, size_t(use_first));
  if (first_list) show = std::min(n, show + size_t(std::max(0, c.dis.extra_names)));
  bool truncated = show < n;
  if (show == 0 && truncated) show = 0;
  shown_out = int(show);
  if (o.form.value_or("long") == "count" && !c.sorting) return Node::leaf(std::to_string(show));

  std::string delim = o.delimiter.value_or(", ");
  std::string sort_order = o.name_as_sort_order.value_or("");
  if (c.sorting) sort_order = "all";
  std::vector<Node> rendered;
  std::vector<bool> inverted;
  for (size_t k = 0; k < show; k++) {
    bool inv = sort_order == "all" || (sort_order == "first" && k == 0);
    int level = c.dis.given_level;
    if (first_list && k < c.dis.name_levels.size()) level = std::max(level, c.dis.name_levels[k]);
    rendered.push_back(render_one(nc, names[k], inv, level));
    inverted.push_back(inv);
  }
  bool use_last = truncated && o.et_al_use_last.value_or(false) && show + 2 <= n && show >= 1;
  Node out;
  std::string and_text;
  if (o.and_ && !c.sorting) and_text = *o.and_ == "symbol" ? "&" : c.locale->term_text("and", TermForm::Long, false);
  if (c.sorting) delim = ", ";
  for (size_t k = 0; k < rendered.size(); k++) {
    if (k > 0) {
      bool last = k + 1 == rendered.size() && !truncated;
      if (last && !and_text.empty()) {
        std::string p = o.delimiter_precedes_last.value_or("contextual");
        bool d = p == "always" || (p == "contextual" && rendered.size() >= 3) ||
                 (p == "after-inverted-name" && inverted[k - 1]);
        out.children.push_back(Node::leaf(d ? delim + and_text + " " : " " + and_text + " "));
      } else {
        out.children.push_back(Node::leaf(delim));
      }
    }
    out.children.push_back(std::move(rendered[k]));
  }
  if (use_last) {
    out.children.push_back(Node::leaf(delim + "\xe2\x80\xa6 "));
    bool inv = sort_order == "all";
    out.children.push_back(render_one(nc, names[n - 1], inv, c.dis.given_level));
  } else if (truncated && show > 0) {
    std::string term = nc.el.et_al_term.value_or("et-al");
    std::string text = c.locale->term_text(term, TermForm::Long, false);
    if (!text.empty()) {
      std::string p = o.delimiter_precedes_et_al.value_or("contextual");
      bool d = p == "always" || (p == "contextual" && show >= 2) || (p == "after-inverted-name" && inverted.back());
      out.children.push_back(Node::leaf(d ? delim : " "));
      Node et = Node::leaf(text);
      if (nc.el.et_al_common) et = decorate(c, *nc.el.et_al_common, std::move(et));
      out.children.push_back(std::move(et));
    }
  }
  if (nc.el.name_common) {
    Common common = *nc.el.name_common;
    common.display.reset();
    out = decorate(c, common, std::move(out));
  }
  return out;
}

Node with_label(NameCtx& nc, Node names, const std::string& term, size_t count) {
  const Element& el = nc.el;
  if (!el.label || names.empty() || nc.opts.form.value_or("long") == "count") return names;
  const Element& label = *el.label;
  bool plural = label.plural == Plural::Always || (label.plural == Plural::Contextual && count > 1);
  std::string text = nc.c.locale->term_text(term, label.form, plural);
  Node l = decorate(nc.c, label.common, Node::leaf(text));
  Node out;
  if (el.label_after_name) {
    out.children.push_back(std::move(names));
    out.children.push_back(std::move(l));
  } else {
    out.children.push_back(std::move(l));
    out.children.push_back(std::move(names));
  }
  return out;
}

}  // namespace

std::string name_text(Cite& c, const Element& el, const Name& n, int level) {
  NameCtx nc{c, el, el.name_opts};
  nc.opts.inherit(c.ctx->name_opts);
  nc.opts.inherit(c.style->name_opts);
  return flatten(render_one(nc, n, false, level));
}

const Element* first_names_element(const StyleData& style, const Elements& els, int depth) {
  if (depth > 32) return nullptr;
  for (auto& e : els) {
    if (e.kind == Element::Names) return &e;
    const Element* found = nullptr;
    if (!e.macro.empty()) found = first_names_element(style, style.macros[e.macro_index], depth + 1);
    if (!found) found = first_names_element(style, e.children, depth + 1);
    for (auto& b : e.branches)
      if (!found) found = first_names_element(style, b.children, depth + 1);
    if (found) return found;
  }
  return nullptr;
}

std::vector<const Name*> all_names(const Entry& e, std::string_view var) {
  std::vector<const Name*> out;
  if (auto* l = e.name_list(var))
    for (auto& n : *l) out.push_back(&n);
  return out;
}

std::string name_sort_key(Cite& c, const Name& n) {
  if (!n.literal.empty()) return n.literal;
  std::string s;
  // An apostrophe inside a name sorts before the letters ("d’Wander"
  // before "de’ Frinkle"); one that starts a part weighs nothing.
  auto add = [&](std::string p) {
    if (p.empty()) return;
    size_t at;
    while (p.rfind("\xe2\x80\x99", 0) == 0) p.erase(0, 3);
    while ((at = p.find("\xe2\x80\x99")) != std::string::npos) p.replace(at, 3, "0");
    if (!s.empty()) s += '\x1f';
    s += p;
  };
  bool demote = c.style->demote_non_dropping_particle != "never";
  if (!demote) add(n.non_dropping_particle);
  add(n.family);
  add(n.dropping_particle);
  if (demote) add(n.non_dropping_particle);
  add(n.given);
  add(n.suffix);
  return s;
}

Node render_names(Cite& c, const Element& e, Track& t) {
  const Element* settings = &e;
  if (!e.has_name && !e.has_et_al && !e.label && c.names_parent) settings = c.names_parent;
  NameCtx nc{c, *settings, settings->name_opts};
  nc.opts.inherit(c.ctx->name_opts);
  nc.opts.inherit(c.style->name_opts);
  std::string names_delim =
      e.names_delimiter.value_or(c.ctx->names_delimiter.value_or(c.style->names_delimiter.value_or("")));

  t.called++;
  bool first_names = !c.names_seen && c.in_substitute == 0;
  std::vector<std::string> vars;
  for (auto& v : e.variables)
    if (!c.suppressed.count(v) && c.entry->name_list(v)) vars.push_back(v);
  Node out;
  if (!vars.empty()) {
    t.found++;
    // Editor and translator who are the same people print once.
    bool merged = false;
    auto ed = std::find(vars.begin(), vars.end(), "editor");
    auto tr = std::find(vars.begin(), vars.end(), "translator");
    if (ed != vars.end() && tr != vars.end() && *c.entry->name_list("editor") == *c.entry->name_list("translator") &&
        settings->label && !c.locale->term_text("editortranslator", settings->label->form, false).empty())
      merged = true;
    int total_shown = 0;
    bool count = nc.opts.form.value_or("long") == "count" && !c.sorting;
    int count_sum = 0;
    bool first_list = c.in_substitute == 0 || !c.names_seen;
    for (auto& v : vars) {
      if (merged && v == "translator") continue;
      const auto& list = *c.entry->name_list(v);
      int shown = 0;
      Node names = render_list(nc, list, first_list && total_shown == 0, shown);
      if (total_shown == 0) {
        c.first_names_shown = shown;
        c.first_names_total = int(list.size());
      }
      total_shown += shown;
      if (count) {
        count_sum += shown;
        continue;
      }
      std::string term = merged && v == "editor" ? "editortranslator" : v;
      Node piece = with_label(nc, std::move(names), term, list.size());
      if (!out.children.empty() && !names_delim.empty()) out.children.push_back(Node::leaf(names_delim));
      out.children.push_back(std::move(piece));
    }
    if (count) {
      if (count_sum == 0) return Node{};
      out = Node::leaf(std::to_string(count_sum));
    }
    if (c.in_substitute > 0)
      for (auto& v : vars) c.suppressed.insert(v);
  } else if (e.substitute) {
    const Element* saved = c.names_parent;
    c.names_parent = settings;
    c.in_substitute++;
    for (auto& s : *e.substitute) {
      Track st;
      c.used_in_substitute.clear();
      Node n = render_element(c, s, st);
      // A term the locale defines as empty still settles the substitution.
      if (n.empty() && s.kind == Element::Text && !s.term.empty() && c.locale->has_term(s.term, s.form)) break;
      if (!n.empty()) {
        for (auto& v : c.used_in_substitute) c.suppressed.insert(v);
        out = std::move(n);
        t.found++;
        // A substituted text variable is suppressed for the rest of the cite.
        if (s.kind == Element::Text && !s.variable.empty()) c.suppressed.insert(s.variable);
        if (s.kind == Element::Names)
          for (auto& v : s.variables) c.suppressed.insert(v);
        break;
      }
    }
    c.in_substitute--;
    c.names_parent = saved;
  }
  if (out.empty()) return Node{};
  if (first_names && c.replace_first_names) out = Node::leaf(*c.replace_first_names);
  Node result = decorate(c, e.common, std::move(out));
  if (first_names) {
    c.names_seen = true;
    c.first_names = result;
    if (c.suppress_first_names) return Node{};
  }
  return result;
}

}  // namespace lanyx_csl::detail
