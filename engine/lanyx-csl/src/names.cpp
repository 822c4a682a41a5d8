// Names: the names element with name, name-part, et-al, label and
// substitute; inheritable name options; initials; sort forms; the state
// that disambiguation changes (names added, given names expanded).
#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/utf8.h>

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

// Whether a text is written in the scripts of Chinese, Japanese and Korean
// names: at least one letter of Han, Hiragana, Katakana or Hangul and none
// of another script (marks, digits and punctuation belong to none).
bool cjk_script(std::string_view s) {
  auto* p = reinterpret_cast<const uint8_t*>(s.data());
  int32_t n = int32_t(s.size()), i = 0;
  bool any = false;
  while (i < n) {
    UChar32 ch;
    U8_NEXT(p, i, n, ch);
    if (ch < 0) return false;
    UErrorCode err = U_ZERO_ERROR;
    UScriptCode script = uscript_getScript(ch, &err);
    if (U_FAILURE(err)) return false;
    if (script == USCRIPT_HAN || script == USCRIPT_HIRAGANA || script == USCRIPT_KATAKANA ||
        script == USCRIPT_HANGUL)
      any = true;
    else if (script != USCRIPT_COMMON && script != USCRIPT_INHERITED)
      return false;
  }
  return any;
}

std::string upper_first(std::string_view w) {
  std::string s(w.substr(0, utf8_len((unsigned char)w[0])));
  if (s.size() == 1 && s[0] >= 'a' && s[0] <= 'z') s[0] = char(s[0] - 32);
  return s;
}

bool is_space_at(std::string_view s, size_t i) {
  return s[i] == ' ' || s.compare(i, 2, "\xc2\xa0") == 0 || s.compare(i, 3, "\xe2\x80\xaf") == 0;
}
size_t space_len(std::string_view s, size_t i) { return s[i] == ' ' ? 1 : s[i] == '\xc2' ? 2 : 3; }

// The length of the space (plain, no-break or narrow no-break) a text ends
// or starts with, 0 when none.
size_t trailing_space_len(std::string_view s) {
  if (!s.empty() && s.back() == ' ') return 1;
  if (s.size() >= 2 && s.substr(s.size() - 2) == "\xc2\xa0") return 2;
  if (s.size() >= 3 && s.substr(s.size() - 3) == "\xe2\x80\xaf") return 3;
  return 0;
}
bool ends_with_space(std::string_view s) { return trailing_space_len(s) > 0; }

// A piece of a name's output: its text and the byte offset in the name part
// its first letter came from (npos for joining spaces and hyphens), so that
// in-field markup of the data follows the letters into their initials.
struct NamePiece {
  std::string text;
  size_t src = std::string::npos;
};

// Given names to initials: "John Paul" -> "J. P.", "Jean-Paul" -> "J.-P.".
// The given name is read as tokens: words, single letters and abbreviations
// (a token the data ends with a period, "Ph.", kept as written), split at
// spaces (the no-break ones too), hyphens and periods, so that "J.P." and
// "J. P." read alike. Single letters and, when initializing, words become
// initials; lower-case words ("de") stay as they are.
std::vector<NamePiece> initials(std::string_view given, const std::string& with, bool initialize, bool hyphen) {
  struct Token {
    std::string text;
    size_t src = 0;
    bool period = false;
    bool hyphen_before = false;
    // The space the data puts after a word kept whole: a no-break space
    // stays one.
    std::string space_after = " ";
  };
  std::vector<Token> tokens;
  size_t i = 0;
  bool hyphen_next = false;
  while (i < given.size()) {
    if (is_space_at(given, i)) {
      if (!tokens.empty() && tokens.back().space_after == " " && given[i] != ' ')
        tokens.back().space_after = std::string(given.substr(i, space_len(given, i)));
      i += space_len(given, i);
      continue;
    }
    if (given[i] == '-') {
      hyphen_next = true;
      i++;
      continue;
    }
    size_t j = i;
    while (j < given.size() && !is_space_at(given, j) && given[j] != '-' && given[j] != '.') j++;
    Token t;
    t.text = std::string(given.substr(i, j - i));
    t.src = i;
    t.hyphen_before = hyphen_next;
    hyphen_next = false;
    if (j < given.size() && given[j] == '.') {
      t.period = true;
      j++;
    }
    if (!t.text.empty()) tokens.push_back(std::move(t));
    i = j;
  }
  // The text after each initial: its trailing spaces join, they do not
  // belong to the initial.
  std::string core = with, tail;
  while (!core.empty() && core.back() == ' ') core.pop_back(), tail += ' ';
  std::vector<NamePiece> out;
  auto trim = [&] {
    while (!out.empty()) {
      std::string& t = out.back().text;
      while (!t.empty() && ends_with_space(t)) t.resize(t.size() - trailing_space_len(t));
      if (!t.empty()) break;
      out.pop_back();
    }
  };
  auto add = [&](std::string text, size_t src, const std::string& after) {
    out.push_back({std::move(text), src});
    if (!after.empty()) out.push_back({after, std::string::npos});
  };
  // A word kept whole stands apart from crowded initials before it
  // ("J.B. de C.M.", not "J.B.de").
  auto space_before_word = [&] {
    if (out.empty() || out.back().text == "-" || ends_with_space(out.back().text)) return;
    out.push_back({" ", std::string::npos});
  };
  for (auto& t : tokens) {
    size_t first_len = utf8_len((unsigned char)t.text[0]);
    bool lower = t.text[0] >= 'a' && t.text[0] <= 'z';
    // "Guo-ping": a lower-case part after a hyphen gives no initial.
    if (t.hyphen_before && lower && initialize) continue;
    // Without hyphens, "Jean-Luc" reads as two given names ("J. L.").
    if (t.hyphen_before && hyphen) {
      trim();
      out.push_back({"-", std::string::npos});
    }
    bool letter = t.text.size() == first_len && !lower;
    if (lower && !letter) {
      space_before_word();
      add(t.text, t.src, t.space_after);
    } else if (letter || t.period) {
      add(t.text + core, t.src, tail);
    } else if (initialize) {
      std::string ini = upper_first(t.text);
      // "TSerendorjiin": a name spelled with a two-letter capital keeps both.
      if (t.text.size() > 2 && t.text[0] >= 'A' && t.text[0] <= 'Z' && t.text[1] >= 'A' && t.text[1] <= 'Z' &&
          t.text[2] >= 'a' && t.text[2] <= 'z')
        ini += char(t.text[1] + 32);
      add(ini + core, t.src, tail);
    } else {
      space_before_word();
      add(t.text, t.src, t.space_after);
    }
  }
  trim();
  return out;
}

std::string join_pieces(const std::vector<NamePiece>& pieces) {
  std::string s;
  for (auto& p : pieces) s += p.text;
  return s;
}

// The text of a name part with the data's in-field markup ("<b>Doe</b>")
// as formatting, and as plain text for keys and comparisons.
Node name_text_node(Cite& c, const std::string& s) {
  if (s.find('<') == std::string::npos) return Node::leaf(s);
  return rich_to_node(c, RichText::parse(s));
}

std::string name_plain(const std::string& s) {
  if (s.find('<') == std::string::npos) return s;
  return RichText::parse(s).to_plain();
}

// A personal name in those scripts: family name first and given name
// after it, with no space, whatever order the style asks for; initials of
// such given names mean nothing to their readers, so they stay whole.
bool is_cjk(const Name& n) {
  return n.literal.empty() && cjk_script(name_plain(n.family)) &&
         (n.given.empty() || cjk_script(name_plain(n.given)));
}

// The runs of a marked-up name part: plain text with the markup kinds that
// enclose each byte.
struct MarkedRun {
  std::string text;
  std::vector<RichText::Kind> kinds;
};

void marked_runs(const std::vector<RichText::Node>& nodes, std::vector<RichText::Kind>& kinds,
                 std::vector<MarkedRun>& out) {
  for (auto& n : nodes) {
    if (n.kind == RichText::Text || n.kind == RichText::Math) {
      out.push_back({n.text, kinds});
      continue;
    }
    kinds.push_back(n.kind);
    marked_runs(n.children, kinds, out);
    kinds.pop_back();
  }
}

// Initials of a given name that may hold in-field markup: each initial
// takes the markup of the letter it was made from.
Node initials_node(Cite& c, const std::string& given, const std::string& with, bool initialize, bool hyphen) {
  if (given.find('<') == std::string::npos) return Node::leaf(join_pieces(initials(given, with, initialize, hyphen)));
  RichText rt = RichText::parse(given);
  std::vector<MarkedRun> runs;
  std::vector<RichText::Kind> kinds;
  marked_runs(rt.nodes, kinds, runs);
  std::string plain;
  std::vector<size_t> run_start;
  for (auto& r : runs) run_start.push_back(plain.size()), plain += r.text;
  Node out;
  for (auto& p : initials(plain, with, initialize, hyphen)) {
    size_t run = SIZE_MAX;
    if (p.src != std::string::npos)
      for (size_t k = 0; k < runs.size(); k++)
        if (p.src >= run_start[k]) run = k;
    if (run == SIZE_MAX || runs[run].kinds.empty()) {
      out.children.push_back(Node::leaf(p.text));
      continue;
    }
    RichText marked;
    RichText::Node* at = nullptr;
    for (RichText::Kind kind : runs[run].kinds) {
      auto& list = at ? at->children : marked.nodes;
      list.push_back({kind, {}, {}});
      at = &list.back();
    }
    at->children.push_back({RichText::Text, p.text, {}});
    out.children.push_back(rich_to_node(c, marked));
  }
  return out;
}

struct NameCtx {
  Cite& c;
  const Element& el;  // the element whose cs:name settings apply
  NameOptions opts;
};

// A name part's formatting and text case go on each of its pieces: the
// given part's on the given name and the dropping particle, the family
// part's on the family name and the non-dropping particle. Its affixes go
// around the whole part, particles and suffix included where they stand
// with it.
Node styled(Cite& c, const NamePart& np, Node&& content) {
  if (content.empty() || !np.set) return std::move(content);
  Common common;
  common.fmt = np.fmt;
  common.text_case = np.text_case;
  return decorate(c, common, std::move(content));
}

Node affixed(Cite& c, const NamePart& np, Node&& content) {
  if (content.empty() || !np.set) return std::move(content);
  Common common;
  common.prefix = np.prefix;
  common.suffix = np.suffix;
  return decorate(c, common, std::move(content));
}

void append_word(Node& out, Node piece, const char* sep = " ") {
  if (piece.empty()) return;
  if (!out.children.empty()) out.children.push_back(Node::leaf(sep));
  out.children.push_back(std::move(piece));
}

// A particle joins the next word without a space when it ends in an
// apostrophe, a hyphen or a space of its own ("d’", "al-", "de ").
bool joins_tight(std::string_view p) {
  if (p.empty()) return true;
  char last = p.back();
  if (last == '\'' || last == '-' || last == ' ') return true;
  if (p.size() >= 2 && p.substr(p.size() - 2) == "\xc2\xa0") return true;
  if (p.size() >= 3 && (p.substr(p.size() - 3) == "\xe2\x80\x99" || p.substr(p.size() - 3) == "\xe2\x80\xaf"))
    return true;
  return false;
}

// Adds a particle and the space after it when it needs one.
void add_particle(Node& out, Node particle, std::string_view text) {
  if (particle.empty()) return;
  out.children.push_back(std::move(particle));
  if (!joins_tight(text)) out.children.push_back(Node::leaf(" "));
}

// Whether a name is shown family name first: a personal name with a given
// name, in a script that writes the given name first.
bool shows_inverted(const Name& n) {
  return n.literal.empty() && !n.given.empty() && !n.family.empty() && !n.static_ordering && !is_cjk(n);
}

// Whether a name's given names go through initialize-with at a given-name
// level: a short name expands to the long form first, a long initialized
// one to its full given names.
bool initials_at(const NameOptions& o, const Name& n, int level) {
  return o.initialize_with && level < 2 && !(level == 1 && o.form.value_or("long") == "long") && !is_cjk(n);
}

// The detail a name shows at a given-name level, as render_one draws it
// (with initialize="false" the given names stay whole).
int detail_at(const NameOptions& o, const Name& n, int level) {
  if (o.form.value_or("long") == "short" && level == 0) return kFamilyOnly;
  return initials_at(o, n, level) && o.initialize.value_or(true) ? kInitials : kFullGiven;
}

// A name part without the spaces at its ends, which the joins between the
// parts stand for: a part the data ends or starts with a no-break space
// would otherwise show two spaces where one belongs. A particle keeps the
// space it ends with while it stands before the family name, where that
// space is the join ("de\u00a0Castro").
std::string strip_spaces(std::string s, bool keep_trailing = false) {
  size_t lead = 0;
  while (lead < s.size() && is_space_at(s, lead)) lead += space_len(s, lead);
  s.erase(0, lead);
  if (keep_trailing) return s;
  while (size_t k = trailing_space_len(s)) s.resize(s.size() - k);
  return s;
}

bool has_edge_space(std::string_view s) { return !s.empty() && (is_space_at(s, 0) || ends_with_space(s)); }

Name tidy_parts(const Name& raw) {
  Name n = raw;
  n.given = strip_spaces(n.given);
  n.family = strip_spaces(n.family);
  n.suffix = strip_spaces(n.suffix);
  n.dropping_particle = strip_spaces(n.dropping_particle, true);
  n.non_dropping_particle = strip_spaces(n.non_dropping_particle, true);
  return n;
}

Node render_one(NameCtx& nc, const Name& raw, bool inverted, int level) {
  // Most names have no such spaces and are drawn as they are.
  Name tidied;
  bool untidy = has_edge_space(raw.given) || has_edge_space(raw.family) || has_edge_space(raw.suffix) ||
                has_edge_space(raw.dropping_particle) || has_edge_space(raw.non_dropping_particle);
  if (untidy) tidied = tidy_parts(raw);
  const Name& n = untidy ? tidied : raw;
  Cite& c = nc.c;
  const Element& el = nc.el;
  const NamePart& gp = el.given_part;
  const NamePart& fp = el.family_part;
  if (!n.literal.empty()) {
    Node lit = name_text_node(c, n.literal);
    return affixed(c, fp, styled(c, fp, std::move(lit)));
  }
  // A name with only a given name ("Plato") shows it whole in every form.
  if (n.family.empty() && n.non_dropping_particle.empty() && !n.given.empty())
    return affixed(c, gp, styled(c, gp, name_text_node(c, n.given)));
  std::string form = nc.opts.form.value_or("long");
  if (level >= 1 && form == "short") form = "long";
  bool initialize = nc.opts.initialize.value_or(true);
  Node given;
  if (!n.given.empty()) {
    if (initials_at(nc.opts, n, level))
      given = initials_node(c, n.given, *nc.opts.initialize_with, initialize, c.style->initialize_with_hyphen);
    else
      given = name_text_node(c, n.given);
  }
  Node family = styled(c, fp, name_text_node(c, n.family));
  Node ndp = styled(c, fp, name_text_node(c, n.non_dropping_particle));
  Node dp = styled(c, gp, name_text_node(c, n.dropping_particle));
  given = styled(c, gp, std::move(given));
  std::string ndp_text = name_plain(n.non_dropping_particle), dp_text = name_plain(n.dropping_particle);
  if (form == "short") {
    Node fam;
    add_particle(fam, std::move(ndp), ndp_text);
    fam.children.push_back(std::move(family));
    return affixed(c, fp, std::move(fam));
  }
  if (is_cjk(n)) {
    Node fam;
    add_particle(fam, std::move(ndp), ndp_text);
    fam.children.push_back(std::move(family));
    Node out;
    out.children.push_back(affixed(c, fp, std::move(fam)));
    out.children.push_back(affixed(c, gp, std::move(given)));
    if (!n.suffix.empty()) append_word(out, name_text_node(c, n.suffix));
    return out;
  }
  if (inverted && !n.static_ordering) {
    bool demoted = c.style->demote_non_dropping_particle == "display-and-sort";
    Node fam;
    if (!demoted) add_particle(fam, std::move(ndp), ndp_text);
    fam.children.push_back(std::move(family));
    // Behind the given name the particles end the name part.
    Node g;
    if (!given.empty()) g.children.push_back(std::move(given));
    append_word(g, styled(c, gp, name_text_node(c, strip_spaces(n.dropping_particle))));
    if (demoted) append_word(g, styled(c, fp, name_text_node(c, strip_spaces(n.non_dropping_particle))));
    std::string sep = nc.opts.sort_separator.value_or(", ");
    Node out;
    out.children.push_back(affixed(c, fp, std::move(fam)));
    Node gpart = affixed(c, gp, std::move(g));
    if (!gpart.empty()) {
      out.children.push_back(Node::leaf(sep));
      out.children.push_back(std::move(gpart));
    }
    if (!n.suffix.empty()) {
      out.children.push_back(Node::leaf(sep));
      out.children.push_back(name_text_node(c, n.suffix));
    }
    return out;
  }
  Node out;
  Node gpart = affixed(c, gp, std::move(given));
  if (!gpart.empty()) out.children.push_back(std::move(gpart));
  Node fam;
  add_particle(fam, std::move(dp), dp_text);
  add_particle(fam, std::move(ndp), ndp_text);
  fam.children.push_back(std::move(family));
  // Inside the family part's affixes, outside its formatting.
  if (!n.suffix.empty()) {
    fam.children.push_back(Node::leaf(n.comma_suffix ? ", " : " "));
    fam.children.push_back(name_text_node(c, n.suffix));
  }
  Node fpart = affixed(c, fp, std::move(fam));
  if (!out.children.empty() && !fpart.empty()) out.children.push_back(Node::leaf(" "));
  out.children.push_back(std::move(fpart));
  return out;
}


// Whether a text begins or ends with white space of any kind (a Hebrew
// "and" ends with a punctuation space, and so joins the names unspaced).
bool own_spacing(const std::string& t) {
  if (t.empty()) return false;
  auto* p = reinterpret_cast<const uint8_t*>(t.data());
  int32_t n = int32_t(t.size()), i = 0, j = n;
  UChar32 first, last;
  U8_NEXT(p, i, n, first);
  U8_PREV(p, 0, j, last);
  return u_isUWhiteSpace(first) || u_isUWhiteSpace(last);
}

// Applies the et-al rules and joins the names of one list.
// `open_ended` marks a list its source ended with "and others": it is cut
// short after its last name even where et-al rules would show it whole.
Node render_list(NameCtx& nc, const std::vector<Name>& names, bool first_list, bool open_ended, int& shown_out) {
  Cite& c = nc.c;
  const NameOptions& o = nc.opts;
  size_t n = names.size();
  // Each number stays unset unless some level of the style sets it: an
  // absent count is no count of zero.
  std::optional<int> min = o.et_al_min, use_first = o.et_al_use_first;
  if ((c.position & kSubsequent) && !c.in_bibliography) {
    if (o.et_al_subsequent_min) min = o.et_al_subsequent_min;
    if (o.et_al_subsequent_use_first) use_first = o.et_al_subsequent_use_first;
  }
  if (c.sorting && c.sort_key) {
    if (c.sort_key->names_min) min = c.sort_key->names_min;
    if (c.sort_key->names_use_first) use_first = c.sort_key->names_use_first;
  }
  size_t show = n;
  // Abbreviation takes both numbers: a minimum without a count of names to
  // keep shows the list whole. A list truncated to no names at all (a count
  // of 0) shows nothing, not even the et-al term.
  if (min && use_first && *min > 0 && n >= size_t(*min)) show = std::min(n, size_t(std::max(0, *use_first)));
  // A cite's names grow by the names disambiguation added; an entry of the
  // bibliography shows at least as many as its cites came to need.
  if (first_list && show > 0 && !c.in_bibliography) show = std::min(n, show + size_t(std::max(0, c.dis.extra_names)));
  bool entry_names = first_list && c.in_bibliography && !c.names_seen;
  if (entry_names && show > 0) show = std::min(n, std::max(show, size_t(c.dis.bib_names)));
  bool truncated = show < n || open_ended;
  shown_out = int(show);
  if (show == 0) return Node{};
  if (o.form.value_or("long") == "count") return Node::leaf(std::to_string(show));

  std::string delim = o.delimiter.value_or(", ");
  std::string sort_order = o.name_as_sort_order.value_or("");
  if (c.sorting) sort_order = "all";
  std::vector<Node> rendered;
  std::vector<bool> inverted;
  for (size_t k = 0; k < show; k++) {
    bool inv = sort_order == "all" || (sort_order == "first" && k == 0);
    int level = c.dis.given_level;
    // A cite's names are expanded by their place among all the names it
    // shows, in every list, so that a later list's names tell cites apart
    // too.
    if (!c.in_bibliography && !c.sorting) {
      size_t at = c.names_rendered++;
      if (at < c.dis.name_levels.size()) level = std::max(level, c.dis.name_levels[at]);
      if (c.shown_names)
        c.shown_names->push_back(
            {&names[k], flatten(render_one(nc, names[k], false, 0)), flatten(render_one(nc, names[k], false, 1))});
    }
    // The entry expands a name only as far as its own form falls short of
    // what its cites showed.
    if (entry_names && k < c.dis.bib_detail.size())
      while (level < 2 && detail_at(o, names[k], level) < c.dis.bib_detail[k]) level++;
    if (first_list && !c.in_bibliography && !c.names_seen) c.first_names_detail.push_back(detail_at(o, names[k], level));
    rendered.push_back(render_one(nc, names[k], inv, level));
    inverted.push_back(inv && shows_inverted(names[k]));
    if (entry_names) {
      c.first_name_texts.push_back(flatten(rendered.back()));
      if (c.replace_first_names && k < c.replace_each_name) rendered.back() = Node::leaf(*c.replace_first_names);
    }
  }
  bool last_opt = o.et_al_use_last.value_or(false);
  if (c.sorting && c.sort_key && c.sort_key->names_use_last) last_opt = *c.sort_key->names_use_last;
  bool use_last = truncated && !open_ended && last_opt && show + 2 <= n && show >= 1;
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
        // A term that carries its own spacing is placed as it stands.
        if (own_spacing(and_text))
          out.children.push_back(Node::leaf(d ? delim + and_text : and_text));
        else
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
    Node last = render_one(nc, names[n - 1], inv, c.dis.given_level);
    // The last name is a rendered name of the list like the first ones.
    if (entry_names) {
      c.first_name_texts.push_back(flatten(last));
      if (c.replace_first_names && show < c.replace_each_name) last = Node::leaf(*c.replace_first_names);
    }
    out.children.push_back(std::move(last));
  } else if (truncated && !c.sorting) {
    // Sort keys leave the et-al term out: "Doe et al." sorts as "Doe".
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
  // The entry's first list as a whole, compared with the entry before and
  // replaced whole: its label and any names after it stay.
  if (entry_names) {
    c.first_list_text = flatten(out);
    c.first_list_seen = true;
    if (c.replace_first_names && c.replace_each_name == 0) {
      out = Node::leaf(*c.replace_first_names);
      c.first_list_replaced = true;
    }
  }
  return out;
}

Node with_label(NameCtx& nc, Node names, const std::string& term, size_t count) {
  const Element& el = nc.el;
  // Sort keys leave labels out.
  if (!el.label || names.empty() || nc.opts.form.value_or("long") == "count" || nc.c.sorting) return names;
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

std::vector<const Name*> all_names(const Entry& e, std::string_view var) {
  std::vector<const Name*> out;
  if (auto* l = e.name_list(var))
    for (auto& n : *l) out.push_back(&n);
  return out;
}

std::string name_sort_key(Cite& c, const Name& n) {
  if (!n.literal.empty()) return name_plain(n.literal);
  // Four keys in their places, so that the names of two lists line up:
  // the family name, the particles, the given name and the suffix; a
  // non-dropping particle that is not demoted belongs to the family name.
  std::string s;
  // An apostrophe inside a name sorts before the letters ("d’Wander"
  // before "de’ Frinkle"); one that starts a part weighs nothing.
  auto key = [](const std::string& p) {
    std::string out;
    size_t at = 0;
    while (p.compare(at, 3, "\xe2\x80\x99") == 0) at += 3;
    while (at < p.size())
      if (p.compare(at, 3, "\xe2\x80\x99") == 0) {
        out += '0';
        at += 3;
      } else {
        out += p[at++];
      }
    return out;
  };
  auto joined = [](std::string a, const std::string& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    return joins_tight(a) ? a + b : a + " " + b;
  };
  std::string family = name_plain(n.family), given = name_plain(n.given);
  std::string ndp = name_plain(n.non_dropping_particle), dp = name_plain(n.dropping_particle);
  if (family.empty() && ndp.empty()) family = std::move(given), given.clear();
  if (c.style->demote_non_dropping_particle == "never") {
    s = key(joined(ndp, family)) + '\x1f' + key(dp);
  } else {
    s = key(family) + '\x1f' + key(joined(dp, ndp));
  }
  s += '\x1f' + key(given) + '\x1f' + key(name_plain(n.suffix));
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
  if (c.short_names && !c.names_seen) nc.opts.form = "short";
  if (c.prose_names && !c.names_seen && nc.opts.and_ == "symbol") nc.opts.and_ = "text";
  std::vector<std::string> vars;
  for (auto& v : e.variables)
    if (!c.suppressed.count(v) && c.entry->name_list(v)) vars.push_back(v);
  Node out;
  if (!vars.empty()) {
    // Editor and translator who are the same people print once.
    bool merged = false;
    auto ed = std::find(vars.begin(), vars.end(), "editor");
    auto tr = std::find(vars.begin(), vars.end(), "translator");
    if (ed != vars.end() && tr != vars.end() && *c.entry->name_list("editor") == *c.entry->name_list("translator") &&
        settings->label && !c.locale->term_text("editortranslator", settings->label->form, false).empty())
      merged = true;
    int total_shown = 0;
    bool count = nc.opts.form.value_or("long") == "count";
    int count_sum = 0;
    bool first_list = c.in_substitute == 0 || !c.names_seen;
    for (auto& v : vars) {
      if (merged && v == "translator") continue;
      const auto& list = *c.entry->name_list(v);
      int shown = 0;
      bool open_ended = std::find(c.entry->et_al.begin(), c.entry->et_al.end(), v) != c.entry->et_al.end();
      Node names = render_list(nc, list, first_list && total_shown == 0, open_ended, shown);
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
    // A list truncated to nothing leaves its group empty.
    if (!out.empty()) t.found++;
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
  // Names the style substituted with other text are replaced whole.
  if (first_names && c.replace_first_names && c.replace_each_name == 0 && !c.first_list_replaced)
    out = Node::leaf(*c.replace_first_names);
  Node result = decorate(c, e.common, std::move(out));
  if (first_names) {
    c.names_seen = true;
    c.first_names = result;
    if (c.suppress_first_names) return Node{};
  }
  return result;
}

}  // namespace lanyx_csl::detail
