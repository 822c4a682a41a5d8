/*
 * Sorts CSL variable names into kinds, recognises item types and gives read access to the values
 * of an Entry. variable_kind folds three of the constant lists into a hash map on its first call,
 * while is_item_type scans the fourth. The Entry accessors do not consult the lists: they look in
 * four separate maps, with no fallback from one to another. They answer null for a missing and for
 * an empty value alike, so a caller needs one test.
 */
#include "lanyx_csl/entry.hpp"

#include <algorithm>
#include <array>
#include <unordered_map>

namespace lanyx_csl {
namespace {

// The size is written by hand and has to equal the number of strings. One string too many does not
// compile, but one too few leaves an empty view at the end, and variable_kind("") would then
// answer Name instead of Ordinary. The other arrays here need the same care.
constexpr std::array<std::string_view, 26> kNameVars = {
    "author",          "chair",     "collection-editor", "compiler",    "composer",           "container-author",
    "contributor",     "curator",   "director",          "editor",      "editorial-director", "executive-producer",
    "guest",           "host",      "illustrator",       "interviewer", "narrator",           "organizer",
    "original-author", "performer", "producer",          "recipient",   "reviewed-author",    "script-writer",
    "series-creator",  "translator"};
constexpr std::array<std::string_view, 6> kDateVars = {"accessed", "available-date", "event-date",
                                                       "issued",   "original-date",  "submitted"};
// Being listed here decides the kind, not the look of the value: Entry::number hands out strings,
// which need not be digits.
constexpr std::array<std::string_view, 18> kNumberVars = {"chapter-number",
                                                          "citation-number",
                                                          "collection-number",
                                                          "edition",
                                                          "first-reference-note-number",
                                                          "issue",
                                                          "locator",
                                                          "number",
                                                          "number-of-pages",
                                                          "number-of-volumes",
                                                          "page",
                                                          "page-first",
                                                          "part-number",
                                                          "printing-number",
                                                          "section",
                                                          "supplement-number",
                                                          "version",
                                                          "volume"};
// The separators are mixed and count in the comparison: "legal_case" takes an underscore and
// "paper-conference" a hyphen, so is_item_type("legal-case") is false.
constexpr std::array<std::string_view, 46> kTypes = {"article",
                                                     "article-journal",
                                                     "article-magazine",
                                                     "article-newspaper",
                                                     "bill",
                                                     "book",
                                                     "broadcast",
                                                     "chapter",
                                                     "classic",
                                                     "collection",
                                                     "dataset",
                                                     "document",
                                                     "entry",
                                                     "entry-dictionary",
                                                     "entry-encyclopedia",
                                                     "event",
                                                     "figure",
                                                     "graphic",
                                                     "hearing",
                                                     "interview",
                                                     "legal_case",
                                                     "legislation",
                                                     "manuscript",
                                                     "map",
                                                     "motion_picture",
                                                     "musical_score",
                                                     "pamphlet",
                                                     "paper-conference",
                                                     "patent",
                                                     "performance",
                                                     "periodical",
                                                     "personal_communication",
                                                     "post",
                                                     "post-weblog",
                                                     "regulation",
                                                     "report",
                                                     "review",
                                                     "review-book",
                                                     "software",
                                                     "song",
                                                     "speech",
                                                     "standard",
                                                     "thesis",
                                                     "treaty",
                                                     "webpage",
                                                     "dataset"};

// Compares whole strings, case included, from front to back, so a list need not be sorted.
template <class A>
bool in(const A& a, std::string_view s) {
  return std::find(a.begin(), a.end(), s) != a.end();
}

}  // namespace

// A name outside the three lists is Ordinary, not an error: "issued" gives Date, "title" gives
// Ordinary, and so does a misspelt "isued".
VarKind variable_kind(std::string_view name) {
  // Asked for every variable a layout touches, for every cite: one hash
  // lookup in place of scanning the lists.
  static const std::unordered_map<std::string_view, VarKind> kinds = [] {
    // The keys are views, not copies. They stay valid because they point at string literals, which
    // live as long as the program.
    std::unordered_map<std::string_view, VarKind> m;
    // emplace keeps the first kind stored for a key, so a name put in two lists would take that of
    // the earlier loop: Name before Date before Number.
    for (auto v : kNameVars) m.emplace(v, VarKind::Name);
    for (auto v : kDateVars) m.emplace(v, VarKind::Date);
    for (auto v : kNumberVars) m.emplace(v, VarKind::Number);
    return m;
  }();
  auto it = kinds.find(name);
  return it == kinds.end() ? VarKind::Ordinary : it->second;
}

bool is_item_type(std::string_view type) { return in(kTypes, type); }

// The end test comes first because || stops there, before the iterator is dereferenced. The
// pointer leads into the value the entry holds, so it is good only while the entry keeps that
// value. The holder itself is dereferenced unchecked: a key must be stored together with a value.
const RichText* Entry::text(std::string_view var) const {
  auto it = ordinary.find(var);
  return it == ordinary.end() || it->second->empty() ? nullptr : &*it->second;
}
const std::string* Entry::number(std::string_view var) const {
  auto it = numbers.find(var);
  return it == numbers.end() || it->second->empty() ? nullptr : &*it->second;
}
// Null for an empty list matters to render_names, which turns to the substitute element when none
// of its variables has a list.
const std::vector<Name>* Entry::name_list(std::string_view var) const {
  auto it = names.find(var);
  return it == names.end() || it->second->empty() ? nullptr : &*it->second;
}
const Date* Entry::date(std::string_view var) const {
  auto it = dates.find(var);
  return it == dates.end() || it->second->empty() ? nullptr : &*it->second;
}

}  // namespace lanyx_csl
