// The rendering elements other than names, dates and numbers: text, label
// dispatch, group with its implicit condition, choose, macros, affixes and
// the other common attributes, and the locale chain.
#include "render.hpp"

#include <algorithm>
#include <span>

namespace lanyx_csl::detail {

// --- Locale chain -----------------------------------------------------------

namespace {

const char* form_name(TermForm f) {
  switch (f) {
    case TermForm::Long:
      return "long";
    case TermForm::Short:
      return "short";
    case TermForm::Verb:
      return "verb";
    case TermForm::VerbShort:
      return "verb-short";
    case TermForm::Symbol:
      return "symbol";
  }
  return "long";
}

// CSL's form fallback: verb-short to verb to long, symbol to short to long.
std::span<const TermForm> fallbacks(TermForm f) {
  static constexpr TermForm kVerbShort[] = {TermForm::VerbShort, TermForm::Verb, TermForm::Long};
  static constexpr TermForm kSymbol[] = {TermForm::Symbol, TermForm::Short, TermForm::Long};
  static constexpr TermForm kShort[] = {TermForm::Short, TermForm::Long};
  static constexpr TermForm kVerb[] = {TermForm::Verb, TermForm::Long};
  static constexpr TermForm kLong[] = {TermForm::Long};
  switch (f) {
    case TermForm::VerbShort:
      return kVerbShort;
    case TermForm::Symbol:
      return kSymbol;
    case TermForm::Short:
      return kShort;
    case TermForm::Verb:
      return kVerb;
    default:
      return kLong;
  }
}

std::string primary_dialect(std::string_view lang) {
  static const std::pair<const char*, const char*> kPrimary[] = {
      {"af", "af-ZA"}, {"bg", "bg-BG"}, {"ca", "ca-AD"}, {"cs", "cs-CZ"}, {"cy", "cy-GB"}, {"da", "da-DK"},
      {"de", "de-DE"}, {"el", "el-GR"}, {"en", "en-US"}, {"es", "es-ES"}, {"et", "et-EE"}, {"fa", "fa-IR"},
      {"fi", "fi-FI"}, {"fr", "fr-FR"}, {"he", "he-IL"}, {"hi", "hi-IN"}, {"hr", "hr-HR"}, {"hu", "hu-HU"},
      {"id", "id-ID"}, {"is", "is-IS"}, {"it", "it-IT"}, {"ja", "ja-JP"}, {"km", "km-KH"}, {"ko", "ko-KR"},
      {"lt", "lt-LT"}, {"lv", "lv-LV"}, {"mn", "mn-MN"}, {"nb", "nb-NO"}, {"nl", "nl-NL"}, {"nn", "nn-NO"},
      {"pl", "pl-PL"}, {"pt", "pt-PT"}, {"ro", "ro-RO"}, {"ru", "ru-RU"}, {"sk", "sk-SK"}, {"sl", "sl-SI"},
      {"sr", "sr-RS"}, {"sv", "sv-SE"}, {"th", "th-TH"}, {"tr", "tr-TR"}, {"uk", "uk-UA"}, {"vi", "vi-VN"},
      {"zh", "zh-CN"}};
  for (auto& [l, d] : kPrimary)
    if (lang == l) return d;
  return std::string(lang);
}

}  // namespace

const Term* LocaleChain::term(std::string_view name, TermForm form, std::string_view gender_form) const {
  // Terms are looked up for every cite: one key buffer for all the forms.
  std::string key;
  key.reserve(name.size() + 12);
  for (TermForm f : fallbacks(form)) {
    key.assign(name);
    key += '\x1f';
    key += form_name(f);
    for (auto* l : chain) {
      auto [a, b] = l->terms.equal_range(key);
      const Term* any = nullptr;
      for (auto it = a; it != b; ++it) {
        if (it->second.gender_form == gender_form) return &it->second;
        if (it->second.gender_form.empty() && !any) any = &it->second;
      }
      if (any) return any;
    }
  }
  return nullptr;
}

std::string LocaleChain::term_text(std::string_view name, TermForm form, bool plural, std::string_view gender) const {
  const Term* t = term(name, form, gender);
  if (!t) return {};
  return plural ? t->multiple : t->single;
}

bool LocaleChain::has_term(std::string_view name, TermForm form) const { return term(name, form) != nullptr; }

const DateFormat* LocaleChain::date_format(bool text) const {
  for (auto* l : chain) {
    const DateFormat& f = text ? l->text : l->numeric;
    if (f.present) return &f;
  }
  return nullptr;
}

bool LocaleChain::punctuation_in_quote() const {
  for (auto* l : chain)
    if (l->punctuation_in_quote) return *l->punctuation_in_quote;
  return false;
}

const LocaleSpacing& LocaleChain::spacing() const {
  if (spacing_cache) return *spacing_cache;
  // The locale's punctuation terms carry its spaces: "\u00a0:" for the colon.
  auto before = [&](const char* term, char mark) {
    std::string t = term_text(term, TermForm::Long, false);
    if (t.size() < 2 || t.back() != mark) return std::string();
    t.pop_back();
    return t.find_first_not_of(" \xc2\xa0\xe2\x80\xaf") == std::string::npos ? t : std::string();
  };
  LocaleSpacing out;
  out.before_colon = before("colon", ':');
  out.before_semicolon = before("semicolon", ';');
  std::string open = term_text("open-quote", TermForm::Long, false),
              close = term_text("close-quote", TermForm::Long, false);
  const std::string open_g = "\xc2\xab", close_g = "\xc2\xbb";
  if (open.size() > open_g.size() && open.rfind(open_g, 0) == 0) out.after_open_guillemet = open.substr(open_g.size());
  if (close.size() > close_g.size() && close.compare(close.size() - close_g.size(), close_g.size(), close_g) == 0)
    out.before_close_guillemet = close.substr(0, close.size() - close_g.size());
  spacing_cache = std::move(out);
  return *spacing_cache;
}

bool LocaleChain::limit_day_ordinals() const {
  for (auto* l : chain)
    if (l->limit_day_ordinals) return *l->limit_day_ordinals;
  return false;
}

LocaleChain make_locale_chain(const StyleData& style, std::optional<std::string_view> requested,
                              std::span<const Locale> locales) {
  LocaleChain out;
  // A style's default locale wins: the style was written for it.
  std::string code = !style.default_locale.empty()      ? style.default_locale
                     : requested && !requested->empty() ? std::string(*requested)
                                                        : std::string("en-US");
  auto find = [&](std::string_view c) -> const LocaleData* {
    for (auto& l : locales)
      if (l.code() == c) return &l.data();
    return nullptr;
  };
  std::string lang = code.substr(0, code.find('-'));
  // A language alone stands for its primary dialect: "de" is "de-DE".
  std::string dialect = code.find('-') == std::string::npos ? primary_dialect(code) : code;
  std::string primary = primary_dialect(lang);
  const LocaleData* file = find(dialect);
  // A secondary dialect ("de-CH") draws what its own file lacks from the
  // primary one ("de-DE") before falling back to American English.
  const LocaleData* primary_file = primary != dialect ? find(primary) : nullptr;
  if (!file && !primary_file) {
    for (auto& l : locales)
      if (l.code().substr(0, l.code().find('-')) == lang) {
        file = &l.data();
        break;
      }
  }
  out.lang = file ? file->code : primary_file ? primary_file->code : "en-US";
  // In-style locales: the chosen dialect, then its language, then unnamed.
  for (auto& l : style.locales)
    if (!l.code.empty() && l.code == dialect) out.chain.push_back(&l);
  for (auto& l : style.locales)
    if (!l.code.empty() && l.code != dialect && l.code == lang) out.chain.push_back(&l);
  for (auto& l : style.locales)
    if (l.code.empty()) out.chain.push_back(&l);
  if (file) out.chain.push_back(file);
  if (primary_file) out.chain.push_back(primary_file);
  if (const LocaleData* en = find("en-US"); en && en != file && en != primary_file) out.chain.push_back(en);
  return out;
}

// --- Common attributes ------------------------------------------------------

Node decorate(Cite& c, const Common& common, Node&& content, bool skip_case) {
  if (content.empty()) return Node{};
  if (!skip_case && common.text_case != TextCase::None)
    apply_text_case(content, common.text_case, is_english(*c.entry, *c.locale), c.entry->language);
  if (common.strip_periods) strip_periods(content);
  // Nothing to add: a wrapper would only make the tree deeper.
  if (!common.quotes && !common.display && !common.fmt.any() && common.prefix.empty() && common.suffix.empty())
    return std::move(content);
  Node out;
  if (common.quotes) {
    bool inner = c.quote_depth % 2 == 1;
    Node open = Node::leaf(c.locale->term_text(inner ? "open-inner-quote" : "open-quote", TermForm::Long, false));
    Node close = Node::leaf(c.locale->term_text(inner ? "close-inner-quote" : "close-quote", TermForm::Long, false));
    close.close_quote = true;
    out.children.push_back(std::move(open));
    out.children.push_back(std::move(content));
    out.children.push_back(std::move(close));
  } else if (!content.prefix.empty() || !content.suffix.empty() || content.display || content.fmt.any() ||
             content.kind != Node::Group) {
    out.children.push_back(std::move(content));
  } else {
    out = std::move(content);
  }
  out.fmt = common.fmt;
  out.prefix = common.prefix;
  out.suffix = common.suffix;
  out.display = common.display;
  return out;
}

bool is_english(const Entry& e, const LocaleChain& loc) {
  std::string_view lang = e.language.empty() ? std::string_view(loc.lang) : std::string_view(e.language);
  return lang.empty() || lang.substr(0, 2) == "en" || lang.substr(0, 2) == "EN";
}

// --- Variables ---------------------------------------------------------------

namespace {

bool is_link_var(std::string_view v) { return v == "URL" || v == "DOI" || v == "PMID" || v == "PMCID"; }

std::string link_url(std::string_view var, const std::string& value) {
  if (var == "DOI") {
    if (value.rfind("http", 0) == 0) return value;
    return "https://doi.org/" + value;
  }
  if (var == "PMID") return "https://www.ncbi.nlm.nih.gov/pubmed/" + value;
  if (var == "PMCID") return "https://www.ncbi.nlm.nih.gov/pmc/articles/" + value;
  return value;
}

// The label made when the data has none: "Knu84", "KL84", "KLM+84". Its
// year is read as the short form of a year reads it: two digits of a year
// that has a century to spare, and a year before 1000 whole with its era
// ("Ari350BC", "Bed731AD"), since "50" would name 1950, 950 and 350 BC
// alike. The era terms are the locale's, or the English ones without one.
std::string citation_label(const Entry& e, const LocaleChain* loc) {
  const std::vector<Name>* names = nullptr;
  for (const char* v : {"author", "editor", "translator"})
    if ((names = e.name_list(v))) break;
  std::string label;
  auto letters = [](const Name& n, size_t count) {
    std::string s = n.literal.empty() ? n.family : n.literal;
    std::string out;
    size_t i = 0;
    while (i < s.size() && out.size() < 64 && count > 0) {
      unsigned char ch = (unsigned char)s[i];
      size_t len = ch < 0x80 ? 1 : ch < 0xe0 ? 2 : ch < 0xf0 ? 3 : 4;
      if (ch < 0x80 && !std::isalnum(ch)) {
        i++;
        continue;
      }
      out += s.substr(i, len);
      i += len;
      count--;
    }
    return out;
  };
  if (names && !names->empty()) {
    if (names->size() == 1)
      label = letters((*names)[0], 3);
    else
      for (size_t k = 0; k < names->size() && k < 3; k++) label += letters((*names)[k], 1);
    if (names->size() >= 4) label += "+";
  } else if (auto* t = e.text("title")) {
    Name n;
    n.family = t->to_plain();
    label = letters(n, 3);
  }
  if (auto* d = e.date("issued"); d && d->start) {
    int64_t y = d->start->year;
    auto era = [&](const char* term, const char* english) {
      return loc ? loc->term_text(term, TermForm::Long, false) : std::string(english);
    };
    if (y < 0) {
      label += std::to_string(-y) + era("bc", "BC");
    } else if (y < 1000) {
      label += std::to_string(y) + era("ad", "AD");
    } else {
      std::string ys = std::to_string(y % 100);
      if (ys.size() < 2) ys = "0" + ys;
      label += ys;
    }
  }
  return label;
}

}  // namespace

std::string base_citation_label(const Entry& e, const LocaleChain* loc) {
  if (auto* t = e.text("citation-label")) return t->to_plain();
  return citation_label(e, loc);
}

std::string variable_text(Cite& c, std::string_view var, TermForm form) {
  const Entry& e = *c.entry;
  if (c.suppressed.count(var)) return {};
  if (var == "citation-number") return c.citation_number;
  if (var == "year-suffix") return c.dis.year_suffix;
  if (var == "first-reference-note-number") return c.first_note;
  if (var == "locator") {
    if (!c.locator || c.locator->is_custom()) return {};
    std::string_view v = c.locator->value;
    while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
    return std::string(v);
  }
  if (var == "citation-label") {
    std::string label = base_citation_label(e, c.locale);
    if (!c.dis.year_suffix.empty()) {
      c.year_suffix_done = true;
      return label + c.dis.year_suffix;
    }
    return label + c.dis.label_suffix;
  }
  if (auto* n = e.number(var)) return *n;
  if (form == TermForm::Short) {
    std::string short_var = std::string(var) + "-short";
    if (auto* t = e.text(short_var)) return t->to_plain();
  }
  if (auto* t = e.text(var)) return t->to_plain();
  return {};
}

namespace {

Node render_text(Cite& c, const Element& e, Track& t) {
  if (!e.macro.empty()) {
    Track inner;
    Node n = render_elements(c, c.style->macros[e.macro_index], "", inner);
    // A macro is suppressed like a group when all its variables are empty;
    // output it does give counts as found for the enclosing group.
    t.called += inner.called;
    if (inner.called > 0 && inner.found == 0) return Node{};
    if (!n.empty()) t.found++;
    return n;
  }
  if (!e.term.empty()) {
    bool plural = e.plural == Plural::Always;
    Node n = Node::leaf(c.locale->term_text(e.term, e.form, plural));
    n.from_term = true;
    // A cite that shows no year shows its suffix beside the term that
    // stands for the date ("n.d.-a"): a suffix always tells cites apart.
    if (e.term == "no date" && c.suffix_without_year && !c.year_suffix_done && !n.text.empty()) {
      c.year_suffix_done = true;
      Node both;
      both.children.push_back(std::move(n));
      both.children.push_back(Node::leaf("-" + c.dis.year_suffix));
      return both;
    }
    return n;
  }
  if (!e.value.empty() || e.variable.empty()) return rich_to_node(c, RichText::parse(e.value));
  const std::string& var = e.variable;
  // An empty year suffix does not empty its group: "(n.d.)" stays when no
  // suffix was needed.
  if (var != "year-suffix") t.called++;
  if (c.suppressed.count(var)) return Node{};
  if (var == "locator" && c.locator && c.locator->is_custom()) {
    t.found++;
    c.locator_shown = true;
    Node p;
    p.kind = Node::Placeholder;
    p.index = c.item_index;
    return p;
  }
  if (var == "year-suffix" && !c.dis.year_suffix.empty()) {
    t.found++;
    return Node::leaf(c.dis.year_suffix);
  }
  VarKind kind = variable_kind(var);
  if (kind == VarKind::Ordinary && var != "citation-label") {
    const RichText* rt = nullptr;
    if (e.form == TermForm::Short) rt = c.entry->text(var + "-short");
    if (!rt) rt = c.entry->text(var);
    if (!rt) return Node{};
    t.found++;
    if (c.in_substitute > 0) c.used_in_substitute.insert(var);
    if (is_link_var(var)) {
      Node l;
      l.kind = Node::Link;
      l.text = rt->to_plain();
      l.url = link_url(var, l.text);
      return l;
    }
    Node n = rich_to_node(c, *rt);
    // The data's text is set in the locale's orthography (French spaces
    // before high punctuation and inside guillemets); the style's own
    // punctuation is as the style writes it.
    apply_locale_spacing(n, c.locale->spacing());
    return n;
  }
  std::string s = variable_text(c, var, e.form);
  if (s.empty()) return Node{};
  t.found++;
  if (c.in_substitute > 0) c.used_in_substitute.insert(var);
  if (var == "page" || (var == "locator" && c.locator && c.locator->type == "page"))
    s = format_page_range(s, c.style->page_range_format, *c.locale);
  else if (kind == VarKind::Number && var != "citation-number")
    s = normalise_number_range(s, *c.locale);
  if (var == "locator") {
    s = locator_dashes(variable_text(c, var, e.form), std::move(s));
    c.locator_shown = true;
  }
  Node n = Node::leaf(s);
  if (var == "citation-number") {
    Node wrap;
    wrap.children.push_back(std::move(n));
    wrap.meta = MetaTag{MetaTag::CitationNumber, 0};
    return wrap;
  }
  return n;
}

bool var_present(Cite& c, std::string_view var) {
  const Entry& e = *c.entry;
  if (c.suppressed.count(var)) return false;
  if (var == "locator") return c.locator != nullptr;
  if (var == "year-suffix") return !c.dis.year_suffix.empty();
  if (var == "citation-number") return !c.citation_number.empty();
  if (var == "first-reference-note-number") return !c.first_note.empty();
  if (var == "citation-label") return true;
  switch (variable_kind(var)) {
    case VarKind::Name:
      return e.name_list(var) != nullptr;
    case VarKind::Date:
      return e.date(var) != nullptr;
    case VarKind::Number:
      return e.number(var) != nullptr;
    default:
      return e.text(var) != nullptr;
  }
}

bool test_one(Cite& c, const std::string& kind, const std::string& v, int disambiguate_step) {
  if (kind == "type") return c.entry->type == v;
  if (kind == "variable") return var_present(c, v);
  if (kind == "is-numeric") {
    std::string s = v == "locator" ? (c.locator && !c.locator->is_custom() ? c.locator->value : std::string())
                                   : variable_text(c, v, TermForm::Long);
    return !s.empty() && is_numeric(s);
  }
  if (kind == "is-uncertain-date") {
    const Date* d = c.entry->date(v);
    return d && d->circa;
  }
  if (kind == "locator")
    return c.locator && (c.locator->type == v || (v == "sub-verbo" && c.locator->type == "sub verbo"));
  if (kind == "position") {
    if (c.in_bibliography) return false;
    if (v == "first") return c.position & kFirst;
    if (v == "subsequent") return c.position & kSubsequent;
    if (v == "ibid") return c.position & (kIbid | kIbidWithLocator);
    if (v == "ibid-with-locator") return c.position & kIbidWithLocator;
    if (v == "near-note") return c.position & kNearNote;
    return false;
  }
  if (kind == "disambiguate") {
    // An entry shows what any of its cites needed; the bibliography's own
    // branches are none of those the cites tried in turn.
    bool holds = c.in_bibliography
                     ? c.dis.disambiguate != 0
                     : (c.dis.disambiguate & form_bit(c.position)) != 0 && disambiguate_step < c.dis.disambiguate_steps;
    return holds == (v == "true");
  }
  return false;
}

bool branch_holds(Cite& c, const Branch& b) {
  if (b.conditions.empty()) return true;
  bool any = false, all = true;
  for (auto& cond : b.conditions)
    for (auto& v : cond.values) {
      bool r = test_one(c, cond.kind, v, b.disambiguate_step);
      any = any || r;
      all = all && r;
    }
  if (b.match == "any") return any;
  if (b.match == "none") return !any;
  return all;
}

}  // namespace

Node render_element(Cite& c, const Element& e, Track& t) {
  if (e.kind == Element::Choose) {
    if (e.common.quotes) c.quote_depth++;
    for (auto& b : e.branches)
      if (branch_holds(c, b)) return render_elements(c, b.children, "", t);
    return Node{};
  }
  if (e.common.quotes) c.quote_depth++;
  // Built in place: render trees are large, and each move copies them.
  Node content = [&] {
    switch (e.kind) {
      case Element::Text:
        return render_text(c, e, t);
      case Element::Number:
        return render_number(c, e, t);
      case Element::Label:
        return render_label(c, e, t);
      case Element::Names:
        return render_names(c, e, t);
      case Element::Date:
        return render_date(c, e, t);
      case Element::Group: {
        Track inner;
        Node n = render_elements(c, e.children, e.delimiter, inner);
        t.called += inner.called;
        if (inner.called > 0 && inner.found == 0) return Node{};
        if (!n.empty()) t.found++;
        return n;
      }
      case Element::Choose:
        break;
    }
    return Node{};
  }();
  if (e.common.quotes) c.quote_depth--;
  if (e.kind == Element::Names || e.kind == Element::Date) return content;  // decorated by their renderers
  // A locator that needs no label (a supplement, or a value that writes
  // its own "p. 5") still takes the separator the style puts before the
  // label: without it the locator runs into the text before it. The
  // label's suffix, the space before the number, goes with the label.
  if (e.kind == Element::Label && e.variable == "locator" && content.empty() && !e.common.prefix.empty() && c.locator &&
      !c.locator_shown && !c.suppressed.count("locator") && (c.locator->is_custom() || !c.locator->value.empty()))
    return Node::leaf(e.common.prefix);
  Node out = decorate(c, e.common, std::move(content));
  if (e.kind == Element::Text && e.variable == "year-suffix" && !out.empty() && !c.suffix_node) c.suffix_node = out;
  return out;
}

namespace {

void render_into(Cite& c, const Elements& els, const std::string& delimiter, Track& t, Node& out) {
  for (auto& e : els) {
    if (e.kind == Element::Choose) {
      // A choose delimits nothing of its own: the pieces of the branch taken
      // stand among their neighbours, and the enclosing delimiter goes
      // between them too.
      for (auto& b : e.branches)
        if (branch_holds(c, b)) {
          render_into(c, b.children, delimiter, t, out);
          break;
        }
      continue;
    }
    Node n = render_element(c, e, t);
    if (n.empty()) continue;
    // Room for every piece and its delimiter at once: growing the vector
    // would move each rendered subtree again.
    if (out.children.empty()) out.children.reserve(delimiter.empty() ? els.size() : 2 * els.size() - 1);
    if (!out.children.empty() && !delimiter.empty()) out.children.push_back(Node::delim(delimiter));
    out.children.push_back(std::move(n));
  }
}

}  // namespace

Node render_elements(Cite& c, const Elements& els, const std::string& delimiter, Track& t) {
  Node out;
  render_into(c, els, delimiter, t, out);
  return out;
}

std::optional<Node> rendered_year_suffix(const Cite& c, const Elements& els) {
  Cite probe = c;
  probe.implicit_suffix = false;
  Track t;
  render_elements(probe, els, "", t);
  return std::move(probe.suffix_node);
}

void settle_implicit_suffix(Cite& c, const Elements& els) {
  c.implicit_suffix = !c.suffix_elsewhere;
  c.suffix_without_year = false;
  if (c.dis.year_suffix.empty() || !c.implicit_suffix) return;
  // One probe tells both: whether the layout renders the suffix itself, and
  // whether a year takes it.
  Cite probe = c;
  Track t;
  render_elements(probe, els, "", t);
  c.implicit_suffix = !probe.suffix_node;
  c.suffix_without_year = c.implicit_suffix && !probe.year_suffix_done;
}

Node render_layout(Cite& c, const Layout& layout, bool with_affixes) {
  Track t;
  Node n = render_elements(c, layout.children, "", t);
  if (!with_affixes) return n;
  return decorate(c, layout.common, std::move(n));
}

}  // namespace lanyx_csl::detail
