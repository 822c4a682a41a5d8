// Reading an independent style: every element and attribute is checked
// against CSL 1.0.2, macros are resolved to indices and cycles refused, so the
// renderer may trust the tree it walks.
#include <algorithm>
#include <functional>
#include <set>

#include "lanyx_csl/style.hpp"
#include "parse_util.hpp"
#include "style_ast.hpp"
#include "xml.hpp"

namespace lanyx_csl {

// Turns the XML text of a style into the StyleData behind a Style, or into a ParseError that says
// where reading stopped. parse_style reads the XML and hands its root to Parser, which fills
// StyleData in place and leaves by throwing ParseFail when an element or attribute does not fit. A
// macro may be used above its definition, so references are first kept by name and queued. Once
// the tree is complete, the names are checked, then written as indices, then followed in search of
// cycles; each of these steps relies on the one before. The Style accessors just read the finished
// data.
std::string ParseError::display() const {
  return message + " at line " + std::to_string(line) + ", column " + std::to_string(column);
}

const std::string& Style::title() const { return data_->title; }
const std::string& Style::id() const { return data_->id; }
bool Style::is_note_style() const { return data_->note; }
// The flag is set by layout_of, which runs on the bibliography only when the style has that
// element.
bool Style::has_bibliography() const { return data_->bibliography.present; }
const std::string& Style::default_locale() const { return data_->default_locale; }

namespace detail {
namespace {

// The attributes accepted on `if` and `else-if`. `match` is listed because it may appear there,
// but it is not a condition: the loop in element() skips it. Every other name added here becomes a
// Condition without further code.
const std::initializer_list<std::string_view> kConditionAttrs = {
    "type", "variable", "is-numeric", "is-uncertain-date", "locator", "position", "disambiguate", "match"};

// Walks the XML once to build the tree, then walks the tree to link macros. It serves a single
// parse: the macro ids, the queue and the disambiguate counter all build up and are not reset.
struct Parser {
  StyleData& style;
  // Name to position in style.macros and style.macro_names, which grow together and must stay
  // parallel.
  std::map<std::string, size_t> macro_ids;
  // Macro references met, to resolve once every macro is known.
  std::vector<std::pair<const XmlNode*, std::string>> pending;

  Elements children(const XmlNode& node) {
    Elements out;
    for (auto& c : node.children) out.push_back(element(c));
    return out;
  }

  // Keeps a pointer to the node so that an undefined macro can be reported where it is used. The
  // XML tree must therefore stay alive and unchanged until parse() has gone through the queue.
  void macro_ref(const XmlNode& node, const std::string& name) { pending.emplace_back(&node, name); }

  // Builds one rendering element and, through children(), everything below it. Each branch checks
  // the attributes its element allows before reading them; the shared ones are read once at the
  // end.
  Element element(const XmlNode& n) {
    Element e;
    if (n.name == "text") {
      check_attrs(n, {{"variable", "macro", "term", "value", "form", "plural", "display", "quotes", "strip-periods",
                       "text-case"},
                      kFormattingAttrs,
                      kAffixAttrs});
      e.kind = Element::Text;
      // Counts the attributes present, not their contents, so `value=""` is still a source, while
      // `variable` together with `term` gives 2 and is refused.
      int sources = 0;
      if (auto* v = n.attr("variable")) e.variable = *v, sources++;
      if (auto* v = n.attr("macro")) e.macro = *v, sources++;
      if (auto* v = n.attr("term")) e.term = *v, sources++;
      if (auto* v = n.attr("value")) e.value = *v, sources++;
      if (sources != 1) fail_at(n, "`text` needs exactly one of `variable`, `macro`, `term` and `value`");
      if (!e.macro.empty()) macro_ref(n, e.macro);
      e.form = term_form(n);
      // On `text` the attribute is a plain yes or no: "true" becomes Always and "false" Never.
      // Without it the field keeps Contextual, the value that `label` can also name outright.
      if (auto v = one_of(n, "plural", {"true", "false"})) e.plural = *v == "true" ? Plural::Always : Plural::Never;
    } else if (n.name == "number") {
      check_attrs(n, {{"variable", "form", "display", "text-case"}, kFormattingAttrs, kAffixAttrs});
      e.kind = Element::Number;
      e.variable = required(n, "variable");
      e.number_form = one_of(n, "form", {"numeric", "ordinal", "long-ordinal", "roman"}).value_or("numeric");
    } else if (n.name == "label") {
      check_attrs(
          n, {{"variable", "form", "plural", "text-case", "strip-periods", "display"}, kFormattingAttrs, kAffixAttrs});
      e.kind = Element::Label;
      if (auto* v = n.attr("variable")) e.variable = *v;
      e.form = term_form(n);
      if (auto v = one_of(n, "plural", {"contextual", "always", "never"}))
        e.plural = *v == "always" ? Plural::Always : *v == "never" ? Plural::Never : Plural::Contextual;
    } else if (n.name == "names") {
      // names() checks the attributes and sets the kind itself; the element's own affixes and
      // formatting are still read by read_common below.
      names(n, e);
    } else if (n.name == "date") {
      check_attrs(
          n, {{"variable", "form", "date-parts", "display", "text-case", "delimiter"}, kFormattingAttrs, kAffixAttrs});
      e.kind = Element::Date;
      e.variable = required(n, "variable");
      if (auto v = one_of(n, "form", {"text", "numeric"})) e.date_form = *v;
      if (auto v = one_of(n, "date-parts", {"year-month-day", "year-month", "year"})) e.date_parts = *v;
      if (auto* d = n.attr("delimiter")) e.delimiter = *d;
      for (auto& c : n.children) {
        if (c.name != "date-part") fail_at(c, "unknown element `" + c.name + "` in `date`");
        // The part is added first and then filled in place through back(). A failure throws, so a
        // half-read part never reaches a finished style.
        e.parts.emplace_back();
        read_date_part(c, e.parts.back(), false);
        if (!e.date_form.empty() && c.attr("form") && e.parts.back().name == "year") {
          // Localized forms keep the locale's part forms; an override is allowed.
        }
      }
    } else if (n.name == "group") {
      check_attrs(n, {{"delimiter", "display"}, kFormattingAttrs, kAffixAttrs});
      e.kind = Element::Group;
      if (auto* d = n.attr("delimiter")) e.delimiter = *d;
      e.children = children(n);
    } else if (n.name == "choose") {
      check_attrs(n, {});
      e.kind = Element::Choose;
      for (size_t i = 0; i < n.children.size(); i++) {
        auto& c = n.children[i];
        bool first = i == 0, last = i + 1 == n.children.size();
        // Each name has its own allowed place: `if` only first, `else-if` anywhere but first,
        // `else` only last and not first. So if, else-if, else passes, while a lone `else` fails,
        // being first as well as last. Other names always fail.
        if (c.name == "if" ? !first : c.name == "else-if" ? first : c.name == "else" ? (first || !last) : true)
          fail_at(c, "unexpected `" + c.name + "` in `choose`");
        Branch b;
        if (c.name == "else") {
          check_attrs(c, {});
        } else {
          check_attrs(c, {kConditionAttrs});
          b.match = one_of(c, "match", {"all", "any", "none"}).value_or("all");
          // Each attribute gives one Condition with its list of values, so `type="book chapter"
          // locator="page"` makes two conditions, the first with two values. How they combine is
          // left to `match`.
          for (auto& [k, v] : c.attrs) {
            if (k == "match") continue;
            Condition cond{k, split(v)};
            // A value that is empty or holds only spaces splits into nothing, and a condition
            // without values would have nothing to test.
            if (cond.values.empty()) fail_at(c, "empty condition `" + k + "`");
            if (k == "position")
              for (auto& p : cond.values) {
                if (p != "first" && p != "subsequent" && p != "ibid" && p != "ibid-with-locator" && p != "near-note")
                  fail_at(c, "bad value `" + p + "` of attribute `position` on `" + c.name + "`");
                style.uses_position = true;
                if (p == "near-note") style.uses_near_note = true;
              }
            // The step is the counter's value before it is raised, so the first such branch read
            // gets 0 and the next 1, and the counter ends as their number. Branches without this
            // condition keep -1.
            if (k == "disambiguate") {
              style.uses_disambiguate = true;
              b.disambiguate_step = style.disambiguate_branches++;
            }
            if (k == "disambiguate" && v != "true" && v != "false")
              fail_at(c, "bad value `" + v + "` of attribute `disambiguate` on `" + c.name + "`");
            b.conditions.push_back(std::move(cond));
          }
          // Reached when `match` is the only attribute or there are none. An empty condition list
          // is how the tree marks `else`, so an `if` must not end up with one.
          if (b.conditions.empty()) fail_at(c, "`" + c.name + "` needs a condition");
        }
        b.children = children(c);
        e.branches.push_back(std::move(b));
      }
      // The loop refuses a bad first child, but with no children at all it never runs.
      if (e.branches.empty()) fail_at(n, "`choose` needs an `if`");
    } else {
      fail_at(n, "unknown element `" + n.name + "`");
    }
    // `choose` accepts no attributes, so there is nothing shared to read for it.
    if (e.kind != Element::Choose) read_common(n, e.common);
    return e;
  }

  // Splits a list at spaces; runs of spaces and those at either end yield no empty entries. For "
  // a  b " it gives "a" and "b".
  static std::vector<std::string> split(const std::string& v) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < v.size()) {
      while (i < v.size() && v[i] == ' ') i++;
      size_t j = i;
      while (j < v.size() && v[j] != ' ') j++;
      // After trailing spaces both indices stand at the end of the string; the test keeps that
      // from adding an empty entry.
      if (j > i) out.emplace_back(v.substr(i, j - i));
      i = j;
    }
    return out;
  }

  // A missing form counts as long. The last return stands for "symbol" alone and relies on one_of
  // letting through only the listed values, so a form added to the list needs its own test above
  // it.
  static TermForm term_form(const XmlNode& n) {
    auto v = one_of(n, "form", {"long", "short", "verb", "verb-short", "symbol"});
    if (!v || *v == "long") return TermForm::Long;
    if (*v == "short") return TermForm::Short;
    if (*v == "verb") return TermForm::Verb;
    if (*v == "verb-short") return TermForm::VerbShort;
    return TermForm::Symbol;
  }

  // Reads `names` with its `name`, `et-al`, `label` and `substitute` children. The order of the
  // children matters only for the label, whose side is taken from whether a `name` came before it.
  void names(const XmlNode& n, Element& e) {
    check_attrs(n, {{"variable", "delimiter", "display"}, kFormattingAttrs, kAffixAttrs});
    e.kind = Element::Names;
    e.variables = split(required(n, "variable"));
    if (e.variables.empty()) fail_at(n, "`names` needs a variable");
    if (auto* d = n.attr("delimiter")) e.names_delimiter = *d;
    bool seen_name = false;
    for (auto& c : n.children) {
      if (c.name == "name") {
        check_attrs(c, {{"and", "delimiter", "delimiter-precedes-et-al", "delimiter-precedes-last", "et-al-min",
                         "et-al-use-first", "et-al-subsequent-min", "et-al-subsequent-use-first", "et-al-use-last",
                         "initialize", "initialize-with", "name-as-sort-order", "sort-separator", "form"},
                        kFormattingAttrs,
                        kAffixAttrs});
        // Only the options given on `name` are set here. The rest stay unset, which NameOptions
        // treats as a request to inherit.
        read_name_options(c, e.name_opts);
        e.has_name = true;
        seen_name = true;
        // Kept apart from e.common, which holds the formatting and affixes of the surrounding
        // `names`.
        Common common;
        read_common(c, common);
        e.name_common = common;
        for (auto& p : c.children) {
          if (p.name != "name-part") fail_at(p, "unknown element `" + p.name + "` in `name`");
          check_attrs(p, {{"name", "text-case"}, kFormattingAttrs, kAffixAttrs});
          std::string which = *one_of(p, "name", {"given", "family"});
          NamePart& part = which == "given" ? e.given_part : e.family_part;
          part.set = true;
          read_formatting(p, part.fmt);
          part.text_case = read_text_case(p);
          if (auto* v = p.attr("prefix")) part.prefix = *v;
          if (auto* v = p.attr("suffix")) part.suffix = *v;
        }
        if (!c.attr("name")) (void)0;
      } else if (c.name == "et-al") {
        check_attrs(c, {{"term"}, kFormattingAttrs, kAffixAttrs});
        e.has_et_al = true;
        e.et_al_term = one_of(c, "term", {"et-al", "and others"}).value_or("et-al");
        Common common;
        read_common(c, common);
        e.et_al_common = common;
      } else if (c.name == "label") {
        // The label goes through element(), so it obeys the same rules as one standing alone. That
        // path also accepts `display`, which is not allowed inside `names` and so is refused
        // afterwards.
        auto label = std::make_shared<Element>(element(c));
        if (label->common.display) fail_at(c, "unknown attribute `display` on `label`");
        e.label = label;
        // With label then name this is false, and the label goes before the names; with name then
        // label it is true.
        e.label_after_name = seen_name;
      } else if (c.name == "substitute") {
        check_attrs(c, {});
        // Read as ordinary elements, so macros used here join the queue too. resolve() and calls()
        // must therefore descend into `substitute` as well.
        e.substitute = children(c);
      } else {
        fail_at(c, "unknown element `" + c.name + "` in `names`");
      }
    }
  }

  void sort(const XmlNode& n, std::vector<SortKey>& out) {
    check_attrs(n, {});
    for (auto& k : n.children) {
      if (k.name != "key") fail_at(k, "unknown element `" + k.name + "` in `sort`");
      check_attrs(k, {{"variable", "macro", "sort", "names-min", "names-use-first", "names-use-last"}});
      SortKey key;
      if (auto* v = k.attr("variable")) key.variable = *v;
      if (auto* v = k.attr("macro")) key.macro = *v;
      // The two sides are equal when both are empty or both are filled, which are the two cases to
      // refuse.
      if (key.variable.empty() == key.macro.empty()) fail_at(k, "`key` needs exactly one of `variable` and `macro`");
      key.descending = one_of(k, "sort", {"ascending", "descending"}).value_or("ascending") == "descending";
      key.names_min = int_attr(k, "names-min");
      key.names_use_first = int_attr(k, "names-use-first");
      key.names_use_last = boolean_attr(k, "names-use-last");
      out.push_back(std::move(key));
    }
    for (size_t i = 0; i < out.size(); i++)
      if (!out[i].macro.empty()) pending.emplace_back(&n.children[i], out[i].macro);
  }

  // Shared by `citation` and `bibliography`, whose options differ; the caller therefore checks the
  // attributes and reads the special options before calling. `sort` and `layout` may come in
  // either order, but exactly one layout is required.
  void layout_of(const XmlNode& n, Context& ctx) {
    ctx.present = true;
    read_name_options(n, ctx.name_opts);
    if (auto* v = n.attr("names-delimiter")) ctx.names_delimiter = *v;
    bool have_layout = false;
    for (auto& c : n.children) {
      if (c.name == "layout") {
        if (have_layout) fail_at(c, "`" + n.name + "` has more than one `layout`");
        have_layout = true;
        check_attrs(c, {{"delimiter"}, kFormattingAttrs, kAffixAttrs});
        read_common(c, ctx.layout.common);
        if (auto* d = c.attr("delimiter")) ctx.layout.delimiter = *d;
        ctx.layout.children = children(c);
      } else if (c.name == "sort") {
        sort(c, ctx.sort);
      } else {
        fail_at(c, "unknown element `" + c.name + "` in `" + n.name + "`");
      }
    }
    if (!have_layout) fail_at(n, "`" + n.name + "` needs a `layout`");
  }

  void parse(const XmlNode& root) {
    if (root.name != "style") fail_at(root, "the root element is `" + root.name + "`, not `style`");
    check_attrs(root, {{"class", "version", "default-locale", "demote-non-dropping-particle", "initialize-with-hyphen",
                        "page-range-format", "xmlns"},
                       kNameOptionAttrs});
    // The result is dropped on purpose: the call is there to refuse other versions.
    one_of(root, "version", {"1.0", "1.0.1", "1.0.2"});
    // Must come before the next line, which dereferences the optional that one_of returns and so
    // needs the attribute to be present.
    required(root, "class");
    style.note = *one_of(root, "class", {"in-text", "note"}) == "note";
    if (auto* v = root.attr("default-locale")) style.default_locale = *v;
    if (auto v = one_of(root, "demote-non-dropping-particle", {"never", "sort-only", "display-and-sort"}))
      style.demote_non_dropping_particle = *v;
    if (auto v = boolean_attr(root, "initialize-with-hyphen")) style.initialize_with_hyphen = *v;
    if (auto v = one_of(root, "page-range-format",
                        {"expanded", "minimal", "minimal-two", "chicago", "chicago-15", "chicago-16"}))
      style.page_range_format = *v;
    read_name_options(root, style.name_opts);
    if (auto* v = root.attr("names-delimiter")) style.names_delimiter = *v;

    // Held back until the loop has ended, so that these parts are read in a fixed order wherever
    // they stand in the style.
    const XmlNode* info = nullptr;
    const XmlNode* citation = nullptr;
    const XmlNode* bibliography = nullptr;
    for (auto& c : root.children) {
      if (c.name == "info") {
        info = &c;
      } else if (c.name == "locale") {
        LocaleData loc;
        ParseError err;
        // parse_locale_node reports failure through its return value and `err`; rethrowing it as
        // ParseFail gives it the same way out as every other error.
        if (!parse_locale_node(c, loc, err)) throw ParseFail{err};
        style.locales.push_back(std::move(loc));
      } else if (c.name == "macro") {
        check_attrs(c, {{"name"}});
        const std::string& name = required(c, "name");
        if (macro_ids.count(name)) fail_at(c, "macro `" + name + "` is defined twice");
        // The index is the size before the empty slot is added, so the first macro gets 0. The
        // bodies are filled in a second loop, when all slots exist.
        macro_ids[name] = style.macros.size();
        style.macro_names.push_back(name);
        style.macros.emplace_back();
      } else if (c.name == "citation") {
        if (citation) fail_at(c, "the style has more than one `citation`");
        citation = &c;
      } else if (c.name == "bibliography") {
        if (bibliography) fail_at(c, "the style has more than one `bibliography`");
        bibliography = &c;
      } else {
        fail_at(c, "unknown element `" + c.name + "` in `style`");
      }
    }
    // Comes before the check for a citation: a dependent style normally has none, and its reader
    // should learn of the parent style instead.
    if (info) read_info(*info);
    for (auto& c : root.children)
      if (c.name == "macro") style.macros[macro_ids[*c.attr("name")]] = children(c);
    if (!citation) fail_at(root, "the style has no `citation`");
    check_attrs(*citation, {{"disambiguate-add-names", "disambiguate-add-givenname", "givenname-disambiguation-rule",
                             "disambiguate-add-year-suffix", "cite-group-delimiter", "collapse",
                             "year-suffix-delimiter", "after-collapse-delimiter", "near-note-distance"},
                            kNameOptionAttrs});
    // The value_or calls below assign these fields every time, so for citations a default changed
    // only in Context has no effect; near_note_distance would still become 5.
    Context& cit = style.citation;
    cit.add_names = boolean_attr(*citation, "disambiguate-add-names").value_or(false);
    cit.add_givenname = boolean_attr(*citation, "disambiguate-add-givenname").value_or(false);
    cit.add_year_suffix = boolean_attr(*citation, "disambiguate-add-year-suffix").value_or(false);
    cit.givenname_rule =
        one_of(*citation, "givenname-disambiguation-rule",
               {"all-names", "all-names-with-initials", "primary-name", "primary-name-with-initials", "by-cite"})
            .value_or("by-cite");
    cit.collapse =
        one_of(*citation, "collapse", {"citation-number", "year", "year-suffix", "year-suffix-ranged"}).value_or("");
    if (auto* v = citation->attr("cite-group-delimiter")) cit.cite_group_delimiter = *v;
    if (auto* v = citation->attr("year-suffix-delimiter")) cit.year_suffix_delimiter = *v;
    if (auto* v = citation->attr("after-collapse-delimiter")) cit.after_collapse_delimiter = *v;
    cit.near_note_distance = int_attr(*citation, "near-note-distance").value_or(5);
    layout_of(*citation, cit);
    if (bibliography) {
      check_attrs(*bibliography, {{"hanging-indent", "second-field-align", "line-spacing", "entry-spacing",
                                   "subsequent-author-substitute", "subsequent-author-substitute-rule"},
                                  kNameOptionAttrs});
      Context& bib = style.bibliography;
      bib.hanging_indent = boolean_attr(*bibliography, "hanging-indent").value_or(false);
      bib.second_field_align = one_of(*bibliography, "second-field-align", {"flush", "margin"}).value_or("");
      bib.line_spacing = int_attr(*bibliography, "line-spacing").value_or(1);
      bib.entry_spacing = int_attr(*bibliography, "entry-spacing").value_or(1);
      if (auto* v = bibliography->attr("subsequent-author-substitute")) bib.subsequent_author_substitute = *v;
      bib.subsequent_author_substitute_rule = one_of(*bibliography, "subsequent-author-substitute-rule",
                                                     {"complete-all", "complete-each", "partial-each", "partial-first"})
                                                  .value_or("complete-all");
      layout_of(*bibliography, bib);
    }
    // Must come before resolve_indices, which looks names up with operator[]: an unknown name
    // would be inserted there with index 0 and silently point at the first macro.
    for (auto& [node, name] : pending) {
      if (!macro_ids.count(name)) fail_at(*node, "undefined macro `" + name + "`");
    }
    // Fills the macro_index fields that check_cycles reads; in the other order every call would
    // seem to go to macro 0.
    resolve_indices();
    check_cycles(root);
  }

  // Takes the title and id and looks for a link to a parent style. Other children are passed over
  // without an error.
  void read_info(const XmlNode& info) {
    bool dependent = false;
    std::string parent;
    for (auto& c : info.children) {
      if (c.name == "title")
        style.title = c.text;
      else if (c.name == "id")
        style.id = c.text;
      else if (c.name == "link") {
        const std::string* rel = c.attr("rel");
        if (rel && *rel == "independent-parent") {
          dependent = true;
          if (auto* h = c.attr("href")) parent = *h;
        }
      }
    }
    if (dependent) fail_at(info, "dependent styles are not supported (the parent is `" + parent + "`)");
  }

  // Writes the index of each macro used, at every depth. Elements without a macro keep index 0,
  // which is also a real index, so test `macro` for being non-empty before using macro_index.
  void resolve(Elements& els) {
    for (auto& e : els) {
      if (!e.macro.empty()) e.macro_index = macro_ids[e.macro];
      resolve(e.children);
      for (auto& b : e.branches) resolve(b.children);
      if (e.substitute) resolve(*e.substitute);
    }
  }
  void resolve(std::vector<SortKey>& keys) {
    for (auto& k : keys)
      if (!k.macro.empty()) k.macro_index = macro_ids[k.macro];
  }
  void resolve_indices() {
    resolve(style.citation.sort);
    resolve(style.bibliography.sort);
    for (auto& m : style.macros) resolve(m);
    resolve(style.citation.layout.children);
    resolve(style.bibliography.layout.children);
  }

  // Collects the macros called directly from these elements, at any nesting but without entering
  // the called macros. The set drops repeats and keeps the order ascending, so the same style
  // always reports the same cycle.
  void calls(const Elements& els, std::set<size_t>& out) {
    for (auto& e : els) {
      if (!e.macro.empty()) out.insert(e.macro_index);
      calls(e.children, out);
      for (auto& b : e.branches) calls(b.children, out);
      if (e.substitute) calls(*e.substitute, out);
    }
  }

  // Searches the call graph depth first. Only macros are nodes: layouts and sort keys may call
  // macros, but nothing calls them, so they cannot be part of a cycle.
  void check_cycles(const XmlNode& root) {
    size_t n = style.macros.size();
    std::vector<std::set<size_t>> edges(n);
    for (size_t i = 0; i < n; i++) calls(style.macros[i], edges[i]);
    // 0 is not yet visited, 1 is on the current path, 2 is finished with no cycle found below it.
    std::vector<int> state(n, 0);
    std::function<bool(size_t, std::vector<size_t>&)> visit = [&](size_t i, std::vector<size_t>& path) {
      state[i] = 1;
      path.push_back(i);
      for (size_t j : edges[i]) {
        // A call to a macro still on the path closes a cycle. Its index is added a second time and
        // the path is left as it is for the message; a macro that calls itself gives the path A,
        // A.
        if (state[j] == 1) {
          path.push_back(j);
          return true;
        }
        if (state[j] == 0 && visit(j, path)) return true;
      }
      path.pop_back();
      // Finished macros are not entered again, so one shared by two callers is neither a cycle nor
      // walked twice.
      state[i] = 2;
      return false;
    };
    for (size_t i = 0; i < n; i++) {
      std::vector<size_t> path;
      if (state[i] == 0 && visit(i, path)) {
        // The repeated macro is last on the path, and entries before its first appearance only
        // lead up to the cycle. For the path A, B, C, B the start is B and the chain reads "B -> C
        // -> B".
        size_t start = path.back();
        const XmlNode* at = &root;
        for (auto& c : root.children)
          if (c.name == "macro" && *c.attr("name") == style.macro_names[start]) at = &c;
        std::string chain;
        bool on = false;
        for (size_t k : path) {
          if (k == start) on = true;
          if (!on) continue;
          if (!chain.empty()) chain += " -> ";
          chain += style.macro_names[k];
        }
        fail_at(*at, "macro `" + style.macro_names[start] + "` calls itself (" + chain + ")");
      }
    }
  }
};

}  // namespace
}  // namespace detail

// The parser refers to `data` and points into `root`, so both outlive it here. The finished tree
// holds its own strings, and the XML can go on return. Only ParseFail becomes a returned error;
// other exceptions pass to the caller.
std::variant<Style, ParseError> parse_style(std::string_view text) {
  detail::XmlError xe;
  auto root = detail::parse_xml(text, xe);
  if (!root) return ParseError{xe.message, xe.line, xe.column};
  auto data = std::make_shared<detail::StyleData>();
  detail::Parser parser{*data, {}, {}};
  try {
    parser.parse(*root);
  } catch (detail::ParseFail& f) {
    return f.error;
  }
  return Style(std::move(data));
}

}  // namespace lanyx_csl
