// The nested render tree: formatting stays where the style put it. Affixes
// sit outside a node's formatting, as CSL wants; delimiters are plain text
// children. The driver resolves this tree into the public output form and,
// for tests, serialises it as HTML.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "lanyx_csl/output.hpp"
#include "style_ast.hpp"

namespace lanyx_csl::detail {

struct Node {
  enum Kind : uint8_t { Text, Group, Link, Placeholder, Math } kind = Group;
  std::string text;  // Text, Link, Math
  std::string url;   // Link
  FormatSpec fmt;
  std::string prefix, suffix;
  std::optional<Display> display;
  std::optional<MetaTag> meta;
  bool nocase = false;   // text case leaves it alone
  bool nodecor = false;  // resets the formatting around it
  bool close_quote = false;
  bool from_data = false;  // in-field markup: flips against its surroundings
  bool from_term = false;  // a locale term, capitalised where a sentence starts
  bool lifted = false;     // a term whose first letter the style's text case raised
  bool delimiter = false;  // a delimiter between rendered pieces
  size_t index = 0;        // Placeholder
  std::vector<Node> children;

  static Node leaf(std::string s) {
    Node n;
    n.kind = Text;
    n.text = std::move(s);
    return n;
  }
  static Node delim(std::string s) {
    Node n = leaf(std::move(s));
    n.delimiter = true;
    return n;
  }
  bool empty() const;  // renders no text of its own (affixes do not count)
};

// The text of a tree with affixes.
std::string flatten(const Node& n);
void flatten_into(const Node& n, std::string& out);
// Drops a node's affixes and display, keeping its content.
Node strip_affixes(Node n);

// Cleans punctuation where pieces meet (".." becomes ".", ",." becomes "."),
// moves commas and periods into closing quotes when the locale asks for it,
// and trims doubled spaces.
void tidy_punctuation(Node& root, bool punctuation_in_quote);

// The spaces a locale sets before high punctuation and inside guillemets
// (French: a no-break space before ":" and ";", "« " and " »"); empty
// where it sets none.
struct LocaleSpacing {
  std::string before_colon, before_semicolon;  // ";", "!" and "?" take the latter
  std::string after_open_guillemet, before_close_guillemet;
  bool any() const {
    return !before_colon.empty() || !before_semicolon.empty() || !after_open_guillemet.empty() ||
           !before_close_guillemet.empty();
  }
};
void apply_locale_spacing(Node& root, const LocaleSpacing& spacing);

// Capitalises a term that starts a note citation or follows a full stop
// ("Ibid." first in a note, "He said so. Ibid.").
void capitalize_leading_terms(Node& root);
// Whether text after `before` starts a sentence: nothing but opening marks
// before it, or a full stop, "!" or "?" and a space.
bool starts_sentence_after(std::string_view before);

// Output forms.
std::vector<ElemChild> resolve_tree(const Node& root);
std::string to_html(const Node& root);

}  // namespace lanyx_csl::detail
