/*
 * Answers questions about HTML and MathML tags: their default CSS display, whether they are
 * grouped into paragraphs, whether they belong to MathML and whether they break spaces. The
 * answers come from three tables that are built and sorted at compile time by the raw number of
 * the interned tag name. Lookups turn a tag into the same number and search by bisection, so they
 * compare integers and no strings. The grouping and space-breaking checks build on the display
 * lookup.
 */
#include "lanyx_html/tag.hpp"

#include <algorithm>
#include <array>

namespace lanyx_html {

namespace {

using property::Display;
using Raw = uint64_t;

// One tag with its default display. The tag is kept as its raw number, which is the sort key of
// the table.
struct DisplayRow {
  Raw tag;
  Display display;
};

// Goes through the same HtmlTag encoding as the lookups below; with a different one the numbers
// would not match and tags would not be found.
constexpr Raw raw(std::string_view name) { return dom::HtmlTag::constant(name).pico().into_raw(); }

#define BLOCK(n) \
  DisplayRow { raw(n), Display::Block }
#define INL(n) \
  DisplayRow { raw(n), Display::Inline }
#define NONE(n) \
  DisplayRow { raw(n), Display::None }
#define IBLK(n) \
  DisplayRow { raw(n), Display::InlineBlock }

// Sorts by raw number, which need not follow the alphabet. The rows can therefore be written in
// groups by display, and a new one may go anywhere in the list.
constexpr auto sorted_rows(auto rows) {
  std::sort(rows.begin(), rows.end(), [](const DisplayRow& a, const DisplayRow& b) { return a.tag < b.tag; });
  return rows;
}

// Tags that are missing here have no default display, and default_for returns an empty optional
// for them. That differs from a row with Display::None, which says the element is not rendered.
constexpr auto kDisplay = sorted_rows(std::array{
    BLOCK("address"),
    BLOCK("article"),
    BLOCK("aside"),
    BLOCK("blockquote"),
    BLOCK("body"),
    BLOCK("dd"),
    BLOCK("details"),
    BLOCK("dialog"),
    BLOCK("div"),
    BLOCK("dl"),
    BLOCK("dt"),
    BLOCK("fieldset"),
    BLOCK("figcaption"),
    BLOCK("figure"),
    BLOCK("footer"),
    BLOCK("form"),
    BLOCK("h1"),
    BLOCK("h2"),
    BLOCK("h3"),
    BLOCK("h4"),
    BLOCK("h5"),
    BLOCK("h6"),
    BLOCK("header"),
    BLOCK("hgroup"),
    BLOCK("hr"),
    BLOCK("html"),
    BLOCK("legend"),
    BLOCK("main"),
    BLOCK("menu"),
    BLOCK("nav"),
    BLOCK("ol"),
    BLOCK("optgroup"),
    BLOCK("option"),
    BLOCK("p"),
    BLOCK("pre"),
    BLOCK("search"),
    BLOCK("section"),
    BLOCK("summary"),
    BLOCK("ul"),
    INL("a"),
    INL("abbr"),
    INL("audio"),
    INL("b"),
    INL("bdi"),
    INL("bdo"),
    INL("br"),
    INL("canvas"),
    INL("cite"),
    INL("code"),
    INL("data"),
    INL("del"),
    INL("dfn"),
    INL("em"),
    INL("embed"),
    INL("i"),
    INL("iframe"),
    INL("img"),
    INL("ins"),
    INL("kbd"),
    INL("label"),
    INL("map"),
    INL("mark"),
    INL("noscript"),
    INL("object"),
    INL("output"),
    INL("picture"),
    INL("q"),
    INL("s"),
    INL("samp"),
    INL("small"),
    INL("source"),
    INL("span"),
    INL("strong"),
    INL("sub"),
    INL("sup"),
    INL("time"),
    INL("track"),
    INL("u"),
    INL("var"),
    INL("video"),
    INL("wbr"),
    DisplayRow{raw("table"), Display::Table},
    DisplayRow{raw("ruby"), Display::Ruby},
    DisplayRow{raw("li"), Display::ListItem},
    DisplayRow{raw("tbody"), Display::TableRowGroup},
    DisplayRow{raw("thead"), Display::TableHeaderGroup},
    DisplayRow{raw("tfoot"), Display::TableFooterGroup},
    DisplayRow{raw("tr"), Display::TableRow},
    DisplayRow{raw("mtr"), Display::TableRow},
    DisplayRow{raw("td"), Display::TableCell},
    DisplayRow{raw("th"), Display::TableCell},
    DisplayRow{raw("mtd"), Display::TableCell},
    DisplayRow{raw("colgroup"), Display::TableColumnGroup},
    DisplayRow{raw("col"), Display::TableColumn},
    DisplayRow{raw("caption"), Display::TableCaption},
    DisplayRow{raw("rt"), Display::RubyText},
    DisplayRow{raw("slot"), Display::Contents},
    NONE("area"),
    NONE("base"),
    NONE("datalist"),
    NONE("head"),
    NONE("link"),
    NONE("meta"),
    NONE("rp"),
    NONE("script"),
    NONE("style"),
    NONE("template"),
    NONE("title"),
    IBLK("button"),
    IBLK("input"),
    IBLK("meter"),
    IBLK("progress"),
    IBLK("select"),
    IBLK("textarea"),
    DisplayRow{raw("mtable"), Display::InlineTable},
    DisplayRow{raw("math"), Display::Math},
});
// Catches a row dropped or added by accident; the number has to be changed together with the
// table.
static_assert(kDisplay.size() == 116);

#undef BLOCK
#undef INL
#undef NONE
#undef IBLK

// Takes the names as an array reference so that N is deduced, converts them to raw numbers and
// sorts those. The result can be searched with `contains`.
template <size_t N>
constexpr std::array<Raw, N> sorted_tags(const std::string_view (&names)[N]) {
  std::array<Raw, N> out{};
  for (size_t i = 0; i < N; ++i) out[i] = raw(names[i]);
  std::sort(out.begin(), out.end());
  return out;
}

// Some of these, such as `script`, `template` and `meta`, are also listed with Display::None
// above. They remain in this set, and should_group_into_pars filters them out.
constexpr std::string_view kPhrasingNames[] = {
    "a",      "abbr",    "area",     "audio", "b",        "bdi",      "bdo",   "br",     "button", "canvas",   "cite",
    "code",   "data",    "datalist", "del",   "dfn",      "em",       "embed", "i",      "iframe", "img",      "input",
    "ins",    "kbd",     "label",    "link",  "map",      "mark",     "math",  "meta",   "meter",  "noscript", "object",
    "output", "picture", "progress", "q",     "ruby",     "s",        "samp",  "script", "select", "slot",     "small",
    "span",   "strong",  "sub",      "sup",   "template", "textarea", "time",  "u",      "var",    "video",    "wbr"};
constexpr auto kPhrasing = sorted_tags(kPhrasingNames);
static_assert(kPhrasing.size() == 55);

// `math` and the table tags `mtable`, `mtr` and `mtd` are also in the display table; the other
// names here have no row there.
constexpr std::string_view kMathmlNames[] = {
    "annotation", "annotation-xml", "maction", "math",    "merror",     "mfrac",
    "mi",         "mmultiscripts",  "mn",      "mo",      "mover",      "mpadded",
    "mphantom",   "mprescripts",    "mroot",   "mrow",    "ms",         "mspace",
    "msqrt",      "mstyle",         "msub",    "msubsup", "msup",       "mtable",
    "mtd",        "mtext",          "mtr",     "munder",  "munderover", "semantics"};
constexpr auto kMathml = sorted_tags(kMathmlNames);
static_assert(kMathml.size() == 30);

// The set must be sorted in ascending order, as sorted_tags leaves it; on an unsorted array the
// bisection would miss members.
template <size_t N>
bool contains(const std::array<Raw, N>& set, Raw v) {
  return std::binary_search(set.begin(), set.end(), v);
}

}  // namespace

// An unknown tag, for example a custom element, gives an empty optional, which leaves the choice
// of a fallback to the caller.
std::optional<property::Display> property::default_for(dom::HtmlTag tag) {
  Raw v = tag.pico().into_raw();
  auto it = std::lower_bound(kDisplay.begin(), kDisplay.end(), v, [](const DisplayRow& r, Raw x) { return r.tag < x; });
  // lower_bound stops at the first row not less than v, which may be the end or a different tag,
  // so both cases have to be ruled out before the row is used.
  if (it == kDisplay.end() || it->tag != v) return std::nullopt;
  return it->display;
}

// Both conditions matter: `em` is phrasing content and displayed, so it is grouped; `script` is
// phrasing content but not displayed, so it is not; `div` fails the first test.
bool tag::should_group_into_pars(dom::HtmlTag t) {
  return contains(kPhrasing, t.pico().into_raw()) && property::default_for(t) != property::Display::None;
}

bool tag::is_mathml(dom::HtmlTag t) { return contains(kMathml, t.pico().into_raw()); }

// `br` is named on its own because its default display is inline, yet it ends a line. The
// comparison is false for a tag without a known display, so such a tag does not break spaces.
// Displays such as ListItem or TableCell do not count as Block here.
bool tag::breaks_spaces(dom::HtmlTag t) {
  return t == dom::HtmlTag::constant("br") || property::default_for(t) == property::Display::Block;
}

}  // namespace lanyx_html
