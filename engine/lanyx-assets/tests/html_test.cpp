// The vocabulary tables: the elements and globals in order, each element's own
// attributes, which entry applies to an element, and the declared types.
#include "lanyx_assets/html.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lanyx_assets::html {
namespace {

// Puts a space after every name, the last included, which is why the expected texts end in one.
std::string joined_names(std::span<const ElemInfo> es) {
  std::string out;
  for (const ElemInfo& e : es) out += std::string(e.name) + " ";
  return out;
}

// The order matters beyond looks: find_elem and the lookup of globals both search by halving, so a
// name out of place could be missed although it is in the table. The global list also pins where
// the globals end and the element attributes begin.
TEST(HtmlVocabulary, ElementsAndGlobalsInTableOrder) {
  EXPECT_EQ(joined_names(elems()),
            "a abbr address area article aside audio b base bdi bdo blockquote body br button canvas caption cite "
            "code col colgroup data datalist dd del details dfn dialog div dl dt em embed fieldset figcaption "
            "figure footer form h1 h2 h3 h4 h5 h6 head header hgroup hr html i iframe img input ins kbd label "
            "legend li link main map mark menu meta meter nav noscript object ol optgroup option output p picture "
            "pre progress q rp rt ruby s samp script search section select slot small source span strong style "
            "sub summary sup table tbody td template textarea tfoot th thead time title tr track u ul var video "
            "wbr ");
  std::string globals;
  for (const AttrInfo& a : global_attrs()) globals += std::string(a.name) + " ";
  EXPECT_EQ(globals,
            "accesskey aria-activedescendant aria-atomic aria-autocomplete aria-busy aria-checked aria-colcount "
            "aria-colindex aria-colspan aria-controls aria-current aria-describedby aria-details aria-disabled "
            "aria-errormessage aria-expanded aria-flowto aria-haspopup aria-hidden aria-invalid aria-keyshortcuts "
            "aria-label aria-labelledby aria-level aria-live aria-modal aria-multiline aria-multiselectable "
            "aria-orientation aria-owns aria-placeholder aria-posinset aria-pressed aria-readonly aria-relevant "
            "aria-required aria-roledescription aria-rowcount aria-rowindex aria-rowspan aria-selected "
            "aria-setsize aria-sort aria-valuemax aria-valuemin aria-valuenow aria-valuetext autocapitalize "
            "autocorrect autofocus class contenteditable dir draggable enterkeyhint hidden id inert inputmode is "
            "itemid itemprop itemref itemscope itemtype lang nonce popover role slot spellcheck style tabindex "
            "title translate writingsuggestions ");
}

// Compares each element's own list as one text, so a missing, extra or misplaced attribute fails
// alike. The order counts because get_attr runs a binary search over this list.
TEST(HtmlVocabulary, OwnAttributesOfEachElement) {
  struct Row {
    const char* elem;
    const char* own;
  };
  const Row rows[] = {
      {"a", "download href hreflang ping referrerpolicy rel target type"},
      {"area", "alt coords download href ping referrerpolicy rel shape target"},
      {"audio", "autoplay controls crossorigin loop muted preload src"},
      {"base", "href target"},
      {"blockquote", "cite"},
      {"q", "cite"},
      {"button",
       "command commandfor disabled form formaction formenctype formmethod formnovalidate formtarget name "
       "popovertarget popovertargetaction type value"},
      {"canvas", "height width"},
      {"col", "span"},
      {"colgroup", "span"},
      {"data", "value"},
      {"del", "cite datetime"},
      {"ins", "cite datetime"},
      {"details", "name open"},
      {"dialog", "open"},
      {"embed", "height src type width"},
      {"fieldset", "disabled form name"},
      {"form", "accept-charset action autocomplete enctype method name novalidate rel target"},
      {"iframe", "allow allowfullscreen height loading name referrerpolicy sandbox src srcdoc width"},
      {"img",
       "alt crossorigin decoding fetchpriority height ismap loading referrerpolicy sizes src srcset usemap width"},
      {"input",
       "accept alpha alt autocomplete checked colorspace dirname disabled form formaction formenctype formmethod "
       "formnovalidate formtarget height list max maxlength min minlength multiple name pattern placeholder "
       "popovertarget popovertargetaction readonly required size src step type value width"},
      {"label", "for"},
      {"li", "value"},
      {"link",
       "as blocking color crossorigin disabled fetchpriority href hreflang imagesizes imagesrcset integrity media "
       "referrerpolicy rel sizes type"},
      {"map", "name"},
      {"slot", "name"},
      {"meta", "charset content http-equiv media name"},
      {"meter", "high low max min optimum value"},
      {"object", "data form height name type width"},
      {"ol", "reversed start type"},
      {"optgroup", "disabled label"},
      {"option", "disabled label selected value"},
      {"output", "for form name"},
      {"progress", "max value"},
      {"script", "async blocking crossorigin defer fetchpriority integrity nomodule referrerpolicy src type"},
      {"select", "autocomplete disabled form multiple name required size"},
      {"source", "height media sizes src srcset type width"},
      {"style", "blocking media"},
      {"td", "colspan headers rowspan"},
      {"template",
       "shadowrootclonable shadowrootcustomelementregistry shadowrootdelegatesfocus shadowrootmode "
       "shadowrootserializable"},
      {"textarea",
       "autocomplete cols dirname disabled form maxlength minlength name placeholder readonly required rows wrap"},
      {"th", "abbr colspan headers rowspan scope"},
      {"time", "datetime"},
      {"track", "default kind label src srclang"},
      {"video", "autoplay controls crossorigin height loop muted playsinline poster preload src width"},
      {"div", ""},
      {"h6", ""},
  };
  size_t with_attrs = 0;
  for (const Row& r : rows) {
    const ElemInfo* e = find_elem(r.elem);
    // Stops the test on an unknown name, since the pointer is dereferenced right after.
    ASSERT_NE(e, nullptr) << r.elem;
    std::string own;
    // The list holds positions in attrs(), not names, so each one is resolved there. The space
    // goes in front of every name but the first, unlike in joined_names.
    for (uint8_t i : e->own) own += (own.empty() ? "" : " ") + std::string(attrs()[i].name);
    EXPECT_EQ(own, r.own) << r.elem;
    // Adds 1 for a row with attributes and 0 for one without, such as `div` and `h6`. An element
    // listed twice would be counted twice and upset the total below.
    with_attrs += !e->own.empty();
  }
  // Every element with attributes is in the table above.
  size_t total = 0;
  // Counts over the whole vocabulary, so an element that gains its first attribute fails the test
  // until it gets a row.
  for (const ElemInfo& e : elems()) total += !e.own.empty();
  EXPECT_EQ(total, with_attrs);
}

TEST(HtmlVocabulary, GetAttrPrefersTheElementsOwnEntry) {
  // Expects `elem` to be a known element; only the attribute may be missing.
  auto kind_of = [](const char* elem, const char* attr) {
    const AttrInfo* a = find_elem(elem)->get_attr(attr);
    EXPECT_NE(a, nullptr) << elem << " " << attr;
    // A gtest ASSERT needs a function returning void, so the lambda carries on after a failure.
    // Presence is a kind that no comparison below expects, so a missing attribute fails there as
    // well.
    return a ? a->ty.kind : Kind::Presence;
  };
  // One name can have several entries in attrs() with different types. The element's own index
  // list picks the entry, so `form` and `input` get different kinds for the same attribute name.
  EXPECT_EQ(kind_of("form", "autocomplete"), Kind::OnOffBool);
  EXPECT_EQ(kind_of("input", "autocomplete"), Kind::List);
  EXPECT_EQ(kind_of("del", "datetime"), Kind::Datetime);
  EXPECT_EQ(kind_of("time", "datetime"), Kind::Union);
  EXPECT_EQ(kind_of("button", "type"), Kind::Strings);
  EXPECT_EQ(kind_of("input", "type"), Kind::Strings);
  EXPECT_EQ(kind_of("script", "type"), Kind::Union);
  EXPECT_EQ(kind_of("a", "type"), Kind::Str);
  // The keyword sets of the three `type` entries differ.
  auto first_keyword = [](const char* elem) { return keywords()[find_elem(elem)->get_attr("type")->ty.a].text; };
  EXPECT_EQ(first_keyword("button"), "submit");
  EXPECT_EQ(first_keyword("input"), "hidden");
  EXPECT_EQ(first_keyword("ol"), "1");
  // Globals apply everywhere; another element's attribute does not.
  EXPECT_EQ(kind_of("div", "hidden"), Kind::Union);
  // `href` belongs to `a`, `area`, `base` and `link`. `div` has no attributes of its own, and the
  // fallback searches the globals only, so nothing is found.
  EXPECT_EQ(find_elem("div")->get_attr("href"), nullptr);
  // A mere prefix must not match. The search settles on `accesskey`, the last global not above
  // `aria`, and the final comparison for equality rejects it.
  EXPECT_EQ(find_elem("div")->get_attr("aria"), nullptr);
  // The empty name sorts below every global, so the search stays at entry 0 and is rejected there.
  EXPECT_EQ(find_elem("div")->get_attr(""), nullptr);
  // The first and the last global, the two ends of the search. For the last one the base moves
  // through 38, 57, 66, 71, 73 and 74 to 75. Both also show the fallback for an element that has
  // attributes of its own.
  EXPECT_EQ(kind_of("a", "accesskey"), Kind::List);
  EXPECT_EQ(kind_of("a", "writingsuggestions"), Kind::TrueFalseBool);
}

TEST(HtmlVocabulary, KeywordsCarryDocumentationOnlyForAria) {
  auto ks = keywords();
  // Must stop the test when it fails: with fewer than 110 keywords the unsigned subtraction in the
  // loop would wrap around to a huge number.
  ASSERT_GT(ks.size(), 110u);
  size_t documented = 0;
  for (size_t i = 0; i < ks.size(); ++i) {
    // Holds in both directions: the last 110 keywords all have documentation and none before them
    // has. Adding a documented keyword therefore means changing the number here and below.
    EXPECT_EQ(!ks[i].docs.empty(), i >= ks.size() - 110) << ks[i].text;
    documented += !ks[i].docs.empty();
  }
  EXPECT_EQ(documented, 110u);
  // `p` has no `role` of its own, so this is the type of the global entry.
  const Type& role = find_elem("p")->get_attr("role")->ty;
  ASSERT_EQ(role.kind, Kind::Union);
  // A union's members lie side by side in the pool from index `a`, so this is the second one
  // tried.
  const Type& roles = type_pool()[role.a + 1];
  // The keyword range is half-open, so the difference is the number of roles and the last one sits
  // at b - 1.
  EXPECT_EQ(roles.b - roles.a, 80);
  EXPECT_EQ(ks[roles.a].text, "alert");
  EXPECT_EQ(ks[roles.b - 1].text, "window");
}

}  // namespace
}  // namespace lanyx_assets::html
