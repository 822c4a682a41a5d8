// Rendering one item through a layout: the state of one cite and the
// element renderers, split by structure over render.cpp, names.cpp,
// dates.cpp and numbers.cpp.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "lanyx_csl/driver.hpp"
#include "lanyx_csl/entry.hpp"
#include "node.hpp"
#include "style_ast.hpp"

namespace lanyx_csl::detail {

// A locale chain: the style's own locales for the language, then the
// language's file, then en-US. Lookups go down the chain.
struct LocaleChain {
  std::vector<const LocaleData*> chain;
  std::string lang;  // the chosen locale code

  const Term* term(std::string_view name, TermForm form, std::string_view gender_form = {}) const;
  // The text of a term, singular or plural; "" when absent.
  std::string term_text(std::string_view name, TermForm form, bool plural, std::string_view gender = {}) const;
  bool has_term(std::string_view name, TermForm form) const;
  const DateFormat* date_format(bool text) const;
  bool punctuation_in_quote() const;
  // The locale's spacing, looked up once.
  const LocaleSpacing& spacing() const;
  mutable std::optional<LocaleSpacing> spacing_cache;
  bool limit_day_ordinals() const;
  // The short and symbol forms of the locator terms, in lower case: the
  // labels a value may write itself. Gathered once.
  const std::unordered_set<std::string>& label_words() const;
  mutable std::optional<std::unordered_set<std::string>> label_words_cache;
};

LocaleChain make_locale_chain(const StyleData& style, std::optional<std::string_view> requested,
                              std::span<const Locale> locales);

enum Position : uint8_t { kFirst = 1, kSubsequent = 2, kIbid = 4, kIbidWithLocator = 8, kNearNote = 16 };

// The form a cite's position gives it, as a bit: first, subsequent, or
// subsequent near its last note.
inline uint8_t form_bit(uint8_t position) {
  if (!(position & kSubsequent)) return 1;
  return position & kNearNote ? 4 : 2;
}

// Per-item disambiguation state.
struct Disamb {
  int extra_names = 0;           // names shown past et-al-use-first
  int given_level = 0;           // 0: as styled; 1: initials; 2: full given names
  std::vector<int> name_levels;  // per name a cite shows, in the order shown
  // The forms (see form_bit) in which the disambiguate condition holds: a
  // cite told apart in one form shows no extra text for another form's sake.
  uint8_t disambiguate = 0;
  // How many of the style's disambiguate branches hold, in their order:
  // each is turned on only for the cites the ones before left alike.
  int disambiguate_steps = 0;
  std::string year_suffix;
  std::string label_suffix;  // for citation labels that collide
  // What the bibliography entry must show of the detail that told its
  // cites apart: this many names of the first list, and each of them at
  // least at this detail (see NameDetail).
  int bib_names = 0;
  std::vector<int> bib_detail;
  bool operator==(const Disamb&) const = default;
};

// How much of a name shows: the family name alone, with initials, or with
// the full given names.
enum NameDetail : int { kFamilyOnly = 0, kInitials = 1, kFullGiven = 2 };

struct Cite {
  const StyleData* style = nullptr;
  const LocaleChain* locale = nullptr;
  const Entry* entry = nullptr;
  const Context* ctx = nullptr;  // citation or bibliography
  bool in_bibliography = false;
  uint8_t position = kFirst;
  const Locator* locator = nullptr;
  bool locator_shown = false;  // the locator's text or placeholder is out
  size_t item_index = 0;
  std::string citation_number;
  std::string first_note;  // first-reference-note-number
  Disamb dis;
  // Sorting renders names and dates in their sort forms.
  bool sorting = false;
  const SortKey* sort_key = nullptr;
  bool sort_date_seen = false;  // a date rendered its key: digits that are no number
  // Variables a substitute used up, suppressed for the rest of the cite.
  std::set<std::string, std::less<>> suppressed;
  // Set while the substitute of a names element runs.
  int in_substitute = 0;
  std::set<std::string, std::less<>> used_in_substitute;
  int quote_depth = 0;
  // The names element whose cs:name a bare names element in its substitute
  // inherits.
  const Element* names_parent = nullptr;
  // Capture of the first names output, for purposes and disambiguation.
  bool names_seen = false;
  Node first_names;
  bool suppress_first_names = false;  // the citation of the rest after names
  bool short_names = false;           // the first names in short form
  bool prose_names = false;           // the first names as a sentence says them: "and", not "&"
  // Subsequent-author-substitute: the text that stands for the first list
  // of the first names (for all they show, when the style substituted other
  // text for them), or (with `replace_each_name`) for each of the first that
  // many names of that list.
  const std::string* replace_first_names = nullptr;
  size_t replace_each_name = 0;
  // Each name of the first list of the first names element of an entry,
  // flattened as shown, and that list whole (names, "and", "et al." without
  // its label or the lists after it), for comparing with the entry before.
  std::vector<std::string> first_name_texts;
  std::string first_list_text;
  bool first_list_seen = false;
  bool first_list_replaced = false;
  bool year_suffix_done = false;
  // Whether the year suffix follows the first year a date renders: not
  // where a layout renders the year-suffix variable itself, in this cite
  // or in the other scope's rendering of the item (`suffix_elsewhere`).
  bool implicit_suffix = true;
  bool suffix_elsewhere = false;
  // An implicit suffix that no year takes: it follows the no-date term.
  bool suffix_without_year = false;
  // The year-suffix variable as the layout rendered it first, with its
  // affixes and formatting.
  std::optional<Node> suffix_node;
  int names_element_count = 0;
  // The number of names the first names element showed and could show.
  int first_names_shown = 0, first_names_total = 0;
  // The names a cite has shown so far, over all its lists.
  size_t names_rendered = 0;
  // The detail of each name the first names element showed in a cite.
  std::vector<int> first_names_detail;
  // Where a pass asks for them: each name a cite shows, over all its lists
  // in the order shown, with who it is and how it reads unexpanded and with
  // initials.
  struct ShownName {
    const Name* name;
    std::string plain, initials;
  };
  std::vector<ShownName>* shown_names = nullptr;
};

// Whether a group's implicit condition holds: counts of variables tried and
// found.
struct Track {
  int called = 0;
  int found = 0;
};

Node render_elements(Cite& c, const Elements& els, const std::string& delimiter, Track& t);
Node render_element(Cite& c, const Element& e, Track& t);
Node render_layout(Cite& c, const Layout& layout, bool with_affixes);
// The year suffix as the layout renders it through its own text element,
// if it does for this cite.
std::optional<Node> rendered_year_suffix(const Cite& c, const Elements& els);
// Settles, before `c` renders through `els`, whether its year suffix
// follows the first year or only stands where the layout puts it.
void settle_implicit_suffix(Cite& c, const Elements& els);

// Structures.
Node render_names(Cite& c, const Element& e, Track& t);
Node render_date(Cite& c, const Element& e, Track& t);
Node render_number(Cite& c, const Element& e, Track& t);
Node render_label(Cite& c, const Element& e, Track& t);
std::string label_for(Cite& c, std::string_view variable, TermForm form, Plural plural, std::string_view value);

std::string variable_text(Cite& c, std::string_view var, TermForm form);
// The citation label from the data, or made from the names and the year
// (its era in the terms of `loc`, or in English without it: labels that
// collide are found alike either way).
std::string base_citation_label(const Entry& e, const LocaleChain* loc = nullptr);

// Numbers.
bool is_numeric(std::string_view s);
std::string ordinal(const LocaleChain& loc, std::string_view number, std::string_view gender, bool long_form);
std::string roman(std::string_view number);
std::string format_page_range(std::string_view value, std::string_view format, const LocaleChain& loc);
std::string unescape_hyphens(std::string_view value);
bool value_is_plural(std::string_view value);
std::string normalise_number_range(std::string_view value, const LocaleChain& loc);
// A locator as rendered: every hyphen left in it prints as an en-dash.
std::string locator_dashes(std::string_view raw, std::string rendered);

// Dates.
// A date as a sort key of fixed width, with the parts not asked for as zeros.
std::string date_sort_key(const Date& d, bool year = true, bool month = true, bool day = true);

// Names.
std::string name_sort_key(Cite& c, const Name& n);
std::vector<const Name*> all_names(const Entry& e, std::string_view var);

// Text case and rich text.
void apply_text_case(Node& n, TextCase tc, bool english, const std::string& lang = {});
void strip_periods(Node& n);
// Sets the first letter of `n` back in lower case where it is a term's that
// the style's text case raised.
void lower_lifted_term(Node& n);
Node rich_to_node(Cite& c, const RichText& rt);
bool is_english(const Entry& e, const LocaleChain& loc);

// Applies an element's common attributes (formatting, affixes, display,
// quotes, text case) to its rendered content.
Node decorate(Cite& c, const Common& common, Node&& content, bool skip_case = false);

// Sorting.
std::string sort_value_for_key(Cite& c, const SortKey& key);

// Comparison of sort values by the collation of a locale.
class Collation {
 public:
  explicit Collation(const std::string& lang);
  ~Collation();
  Collation(const Collation&) = delete;
  Collation& operator=(const Collation&) = delete;
  // Negative, zero or positive; empty values sort last in either direction.
  int compare(const std::string& a, const std::string& b) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Orders `items` (indices) by the sort keys; `values[i]` holds item i's
// sort values, one per key. Stable: ties keep the given order.
void sort_by_keys(std::vector<size_t>& items, const std::vector<std::vector<std::string>>& values,
                  const std::vector<SortKey>& keys, const Collation& coll);

}  // namespace lanyx_csl::detail
