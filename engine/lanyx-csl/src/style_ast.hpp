// The parsed form of a style and of a locale, shared by the parser and the
// renderer.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lanyx_csl/locale.hpp"
#include "lanyx_csl/output.hpp"
#include "lanyx_csl/style.hpp"

namespace lanyx_csl::detail {

// Formatting as the style sets it: each attribute may be unset.
struct FormatSpec {
  std::optional<FontStyle> font_style;
  std::optional<FontVariant> font_variant;
  std::optional<FontWeight> font_weight;
  std::optional<TextDecoration> text_decoration;
  std::optional<VerticalAlign> vertical_align;
  bool any() const { return font_style || font_variant || font_weight || text_decoration || vertical_align; }
};

enum class TextCase : uint8_t { None, Lowercase, Uppercase, CapitalizeFirst, CapitalizeAll, Sentence, Title };
enum class TermForm : uint8_t { Long, Short, Verb, VerbShort, Symbol };
enum class Plural : uint8_t { Contextual, Always, Never };

// The attributes every rendering element may carry.
struct Common {
  FormatSpec fmt;
  std::string prefix, suffix;
  std::optional<Display> display;
  bool quotes = false;
  bool strip_periods = false;
  TextCase text_case = TextCase::None;
  int line = 0, column = 0;
};

// Inheritable name options; unset values inherit.
struct NameOptions {
  std::optional<std::string> and_;  // "text", "symbol"
  std::optional<std::string> delimiter;
  std::optional<std::string> delimiter_precedes_et_al;  // contextual, after-inverted-name, always, never
  std::optional<std::string> delimiter_precedes_last;
  std::optional<int> et_al_min, et_al_use_first, et_al_subsequent_min, et_al_subsequent_use_first;
  std::optional<bool> et_al_use_last;
  std::optional<bool> initialize;
  std::optional<std::string> initialize_with;
  std::optional<std::string> name_as_sort_order;  // first, all
  std::optional<std::string> sort_separator;
  std::optional<std::string> form;  // long, short, count
  void inherit(const NameOptions& outer);
};

struct NamePart {
  FormatSpec fmt;
  TextCase text_case = TextCase::None;
  std::string prefix, suffix;
  bool set = false;
};

struct Element;
using Elements = std::vector<Element>;

struct Condition {
  std::string kind;  // type, variable, is-numeric, is-uncertain-date, locator, position, disambiguate
  std::vector<std::string> values;
};

struct Branch {
  std::string match = "all";          // all, any, none
  std::vector<Condition> conditions;  // empty for else
  Elements children;
  // A branch that tests the disambiguate condition: its place among such
  // branches in the style's text, the order in which they are tried.
  int disambiguate_step = -1;
};

struct DatePartSpec {
  std::string name;  // day, month, year
  std::string form;  // numeric, numeric-leading-zeros, ordinal, long, short
  std::string range_delimiter;
  bool has_range_delimiter = false;
  Common common;
};

struct Element {
  enum Kind : uint8_t { Text, Number, Label, Names, Date, Group, Choose } kind = Text;
  Common common;
  // text / number / label / date
  std::string variable;
  std::string macro;
  size_t macro_index = 0;
  std::string term;
  std::string value;
  TermForm form = TermForm::Long;
  Plural plural = Plural::Contextual;
  std::string number_form = "numeric";  // numeric, ordinal, long-ordinal, roman
  // names
  std::vector<std::string> variables;
  NameOptions name_opts;
  std::optional<Common> name_common;  // the cs:name element's own affixes and formatting
  NamePart given_part, family_part;
  bool has_name = false;
  std::optional<std::string> et_al_term;
  std::optional<Common> et_al_common;
  bool has_et_al = false;
  std::shared_ptr<Element> label;
  bool label_after_name = true;
  std::optional<Elements> substitute;
  std::optional<std::string> names_delimiter;
  // date
  std::string date_form;  // "", text, numeric
  std::string date_parts = "year-month-day";
  std::vector<DatePartSpec> parts;
  // group
  std::string delimiter;
  Elements children;
  // choose
  std::vector<Branch> branches;
};

struct SortKey {
  std::string variable;
  std::string macro;
  size_t macro_index = 0;
  bool descending = false;
  std::optional<int> names_min, names_use_first;
  std::optional<bool> names_use_last;
};

struct Layout {
  Common common;
  std::string delimiter;
  Elements children;
};

struct Context {
  bool present = false;
  Layout layout;
  std::vector<SortKey> sort;
  NameOptions name_opts;
  std::optional<std::string> names_delimiter;
  // citation options
  bool add_names = false, add_givenname = false, add_year_suffix = false;
  std::string givenname_rule = "by-cite";
  std::string collapse;
  std::optional<std::string> cite_group_delimiter, year_suffix_delimiter, after_collapse_delimiter;
  int near_note_distance = 5;
  // bibliography options
  bool hanging_indent = false;
  std::string second_field_align;
  double line_spacing = 1, entry_spacing = 1;
  std::optional<std::string> subsequent_author_substitute;
  std::string subsequent_author_substitute_rule = "complete-all";
};

struct Term {
  std::string single, multiple;
  std::string gender;       // on nouns: masculine, feminine
  std::string gender_form;  // on ordinals
  std::string match;        // on ordinals: last-digit, last-two-digits, whole-number
  bool has_multiple = false;
};

struct DateFormat {
  bool present = false;
  Common common;
  std::vector<DatePartSpec> parts;
  std::string delimiter;
};

struct LocaleData {
  std::string code;  // "" for a style's unnamed locale
  // key: name + "\x1f" + form
  std::multimap<std::string, Term> terms;
  DateFormat text, numeric;
  std::optional<bool> punctuation_in_quote;
  std::optional<bool> limit_day_ordinals;
};

struct StyleData {
  std::string id, title;
  bool note = false;
  std::string default_locale;
  std::string demote_non_dropping_particle = "display-and-sort";
  bool initialize_with_hyphen = true;
  std::string page_range_format;
  NameOptions name_opts;
  std::optional<std::string> names_delimiter;
  std::vector<Elements> macros;
  std::vector<std::string> macro_names;
  std::vector<LocaleData> locales;
  Context citation, bibliography;
  bool uses_disambiguate = false;
  int disambiguate_branches = 0;
  // Whether a layout tests the position of a cite, and near notes: cites
  // then take other forms after the first.
  bool uses_position = false, uses_near_note = false;
};

// Parses a locale file's root element (or a style's cs:locale).
struct XmlNode;
bool parse_locale_node(const XmlNode& node, LocaleData& out, ParseError& error);

}  // namespace lanyx_csl::detail
