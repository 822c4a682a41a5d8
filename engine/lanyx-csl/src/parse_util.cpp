/*
 * Turns the attributes of one XML node into typed style settings, and refuses bad values by
 * throwing ParseFail with the node's line and column. The readers at the end are built on the
 * small checkers at the top, which return an empty optional for an absent attribute and throw for
 * a malformed one. Apart from read_date_part, the readers do not notice unknown attribute names,
 * so check_attrs has to be called for that separately.
 */
#include "parse_util.hpp"

#include <charconv>

namespace lanyx_csl::detail {

// Never returns: one_of ends with this call and has no return after it, and required relies on it
// before dereferencing its pointer.
void fail_at(const XmlNode& node, std::string message) {
  throw ParseFail{{std::move(message), node.line, node.column}};
}

// Compares names only; values are left to the readers. The first attribute found in none of the
// lists ends the parse, so one error is reported at a time.
void check_attrs(const XmlNode& node, std::initializer_list<std::initializer_list<std::string_view>> allowed) {
  for (auto& [key, value] : node.attrs) {
    bool ok = false;
    for (auto& list : allowed)
      for (auto a : list)
        if (a == key) ok = true;
    if (!ok) fail_at(node, "unknown attribute `" + key + "` on `" + node.name + "`");
  }
}

// Returns a reference to the string that attr() points at, not a copy. The value itself is not
// checked here.
const std::string& required(const XmlNode& node, std::string_view key) {
  const std::string* v = node.attr(key);
  if (!v) fail_at(node, "`" + node.name + "` needs the attribute `" + std::string(key) + "`");
  return *v;
}

// The match is exact, with no trimming or case folding: "Italic" or " italic" fails where "italic"
// is listed.
std::optional<std::string> one_of(const XmlNode& node, std::string_view key,
                                  std::initializer_list<std::string_view> values) {
  const std::string* v = node.attr(key);
  if (!v) return std::nullopt;
  for (auto a : values)
    if (a == *v) return *v;
  fail_at(node, "bad value `" + *v + "` of attribute `" + std::string(key) + "` on `" + node.name + "`");
}

// Absent and "false" stay distinct, so a caller can tell an unset option from one switched off.
// "1" and "yes" are refused.
std::optional<bool> boolean_attr(const XmlNode& node, std::string_view key) {
  auto v = one_of(node, key, {"true", "false"});
  if (!v) return std::nullopt;
  return *v == "true";
}

std::optional<int> int_attr(const XmlNode& node, std::string_view key) {
  const std::string* v = node.attr(key);
  if (!v) return std::nullopt;
  // Integer values collapse white space: " 3 " reads as 3.
  std::string_view digits = *v;
  // Other blanks, such as a no-break space, are not stripped and make the value fail below.
  auto space = [](char ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r'; };
  while (!digits.empty() && space(digits.front())) digits.remove_prefix(1);
  while (!digits.empty() && space(digits.back())) digits.remove_suffix(1);
  int out = 0;
  auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), out);
  // Each test catches a different input: blank text, "abc" or an overflowing number through ec,
  // "3x" because p stops at the x, "-1" and "100001" through the range. "+3" fails too, since
  // from_chars takes no plus sign.
  if (digits.empty() || ec != std::errc() || p != digits.data() + digits.size() || out < 0 || out > 100000)
    fail_at(node, "bad value `" + *v + "` of attribute `" + std::string(key) + "` on `" + node.name + "`");
  return out;
}

// These lists only tell check_attrs which names to accept. A new attribute needs a name here and
// code in the matching reader, or it is accepted and ignored.
const std::initializer_list<std::string_view> kFormattingAttrs = {"font-style", "font-variant", "font-weight",
                                                                  "text-decoration", "vertical-align"};
const std::initializer_list<std::string_view> kAffixAttrs = {"prefix", "suffix"};
const std::initializer_list<std::string_view> kNameOptionAttrs = {"and",
                                                                  "delimiter-precedes-et-al",
                                                                  "delimiter-precedes-last",
                                                                  "et-al-min",
                                                                  "et-al-use-first",
                                                                  "et-al-subsequent-min",
                                                                  "et-al-subsequent-use-first",
                                                                  "et-al-use-last",
                                                                  "initialize",
                                                                  "initialize-with",
                                                                  "name-as-sort-order",
                                                                  "sort-separator",
                                                                  "name-form",
                                                                  "name-delimiter",
                                                                  "names-delimiter"};

// Fields whose attribute is absent keep what `out` already held. In each chain the last arm takes
// whatever is left, so a value added to a list needs its own arm, or it would silently read as,
// say, Oblique.
void read_formatting(const XmlNode& node, FormatSpec& out) {
  if (auto v = one_of(node, "font-style", {"normal", "italic", "oblique"}))
    out.font_style = *v == "normal" ? FontStyle::Normal : *v == "italic" ? FontStyle::Italic : FontStyle::Oblique;
  if (auto v = one_of(node, "font-variant", {"normal", "small-caps"}))
    out.font_variant = *v == "normal" ? FontVariant::Normal : FontVariant::SmallCaps;
  if (auto v = one_of(node, "font-weight", {"normal", "bold", "light"}))
    out.font_weight = *v == "normal" ? FontWeight::Normal : *v == "bold" ? FontWeight::Bold : FontWeight::Light;
  if (auto v = one_of(node, "text-decoration", {"none", "underline"}))
    out.text_decoration = *v == "none" ? TextDecoration::None : TextDecoration::Underline;
  if (auto v = one_of(node, "vertical-align", {"baseline", "sup", "sub"}))
    out.vertical_align = *v == "baseline" ? VerticalAlign::Baseline
                         : *v == "sup"    ? VerticalAlign::Sup
                                          : VerticalAlign::Sub;
}

TextCase read_text_case(const XmlNode& node) {
  auto v =
      one_of(node, "text-case", {"lowercase", "uppercase", "capitalize-first", "capitalize-all", "sentence", "title"});
  // An absent attribute gives None, while an unlisted value has already thrown in one_of.
  if (!v) return TextCase::None;
  if (*v == "lowercase") return TextCase::Lowercase;
  if (*v == "uppercase") return TextCase::Uppercase;
  if (*v == "capitalize-first") return TextCase::CapitalizeFirst;
  if (*v == "capitalize-all") return TextCase::CapitalizeAll;
  if (*v == "sentence") return TextCase::Sentence;
  // Only "title" can reach this line, because one_of lets no other value through.
  return TextCase::Title;
}

void read_common(const XmlNode& node, Common& out) {
  read_formatting(node, out.fmt);
  if (auto* v = node.attr("prefix")) out.prefix = *v;
  if (auto* v = node.attr("suffix")) out.suffix = *v;
  if (auto v = one_of(node, "display", {"block", "left-margin", "right-inline", "indent"}))
    out.display = *v == "block"          ? Display::Block
                  : *v == "left-margin"  ? Display::LeftMargin
                  : *v == "right-inline" ? Display::RightInline
                                         : Display::Indent;
  // Unlike prefix, suffix and display, the two flags and the text case are overwritten even when
  // absent, so earlier values in `out` do not survive.
  out.quotes = boolean_attr(node, "quotes").value_or(false);
  out.strip_periods = boolean_attr(node, "strip-periods").value_or(false);
  out.text_case = read_text_case(node);
  // Keeps the source position with the parsed element after the XML node is left behind.
  out.line = node.line;
  out.column = node.column;
}

// Writes only the options present on the node, so whatever `out` held before stays for the others.
void read_name_options(const XmlNode& node, NameOptions& out) {
  // The field is and_ because `and` is a reserved operator word in C++.
  if (auto v = one_of(node, "and", {"text", "symbol"})) out.and_ = *v;
  auto precedes = std::initializer_list<std::string_view>{"contextual", "after-inverted-name", "always", "never"};
  if (auto v = one_of(node, "delimiter-precedes-et-al", precedes)) out.delimiter_precedes_et_al = *v;
  if (auto v = one_of(node, "delimiter-precedes-last", precedes)) out.delimiter_precedes_last = *v;
  if (auto v = int_attr(node, "et-al-min")) out.et_al_min = *v;
  if (auto v = int_attr(node, "et-al-use-first")) out.et_al_use_first = *v;
  if (auto v = int_attr(node, "et-al-subsequent-min")) out.et_al_subsequent_min = *v;
  if (auto v = int_attr(node, "et-al-subsequent-use-first")) out.et_al_subsequent_use_first = *v;
  if (auto v = boolean_attr(node, "et-al-use-last")) out.et_al_use_last = *v;
  if (auto v = boolean_attr(node, "initialize")) out.initialize = *v;
  if (auto* v = node.attr("initialize-with")) out.initialize_with = *v;
  if (auto v = one_of(node, "name-as-sort-order", {"first", "all"})) out.name_as_sort_order = *v;
  if (auto* v = node.attr("sort-separator")) out.sort_separator = *v;
  // The same two fields have different attribute names by element: `name` spells them form and
  // delimiter, any other element name-form and name-delimiter.
  if (node.name == "name") {
    if (auto v = one_of(node, "form", {"long", "short", "count"})) out.form = *v;
    if (auto* v = node.attr("delimiter")) out.delimiter = *v;
  } else {
    if (auto v = one_of(node, "name-form", {"long", "short", "count"})) out.form = *v;
    if (auto* v = node.attr("name-delimiter")) out.delimiter = *v;
  }
}

void read_date_part(const XmlNode& node, DatePartSpec& out, bool in_locale) {
  // Runs first, so an unknown attribute is reported before a missing name. As quotes and display
  // are not listed, read_common below finds neither: quotes becomes false and display is left
  // alone.
  check_attrs(node, {{"name", "form", "range-delimiter", "text-case", "strip-periods"}, kFormattingAttrs, kAffixAttrs});
  // Throws when name is absent, which is what lets the next line dereference the optional
  // unchecked.
  required(node, "name");
  out.name = *one_of(node, "name", {"day", "month", "year"});
  if (auto v = one_of(node, "form", {"numeric", "numeric-leading-zeros", "ordinal", "long", "short"})) out.form = *v;
  if (auto* v = node.attr("range-delimiter")) {
    out.range_delimiter = *v;
    // Lets an explicitly empty delimiter be told from one that was not given.
    out.has_range_delimiter = true;
  }
  (void)in_locale;
  read_common(node, out.common);
}

}  // namespace lanyx_csl::detail
