// The built-in archive: every style and locale parses, names and titles are
// as the archive table says.
#include "lanyx_csl/archive.hpp"

#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <string>
#include <tuple>

#include "../src/style_ast.hpp"
#include "json_data.hpp"
#include "lanyx_csl/biblatex.hpp"
#include "lanyx_csl/data.hpp"
#include "lanyx_csl/driver.hpp"
#include "lanyx_csl/locale.hpp"
#include "lanyx_csl/yaml_bibliography.hpp"

namespace lanyx_csl {
namespace {

// Parsing gives a variant, so success here means that the ParseError alternative is absent.
// Failures are keyed by the style's first name, and the loop goes on past them, so one run reports
// every style that does not parse.
TEST(Archive, EveryStyleParsesAsAnIndependentStyle) {
  // The count is pinned: adding a style to the archive or removing one means changing this number,
  // and a mismatch ends the test before the loop.
  ASSERT_EQ(BuiltinStyle::all().size(), 80u);
  for (auto s : BuiltinStyle::all()) {
    auto r = parse_style(s.text());
    // get_if yields null when the variant holds something else, which is why the message below
    // tests err before calling display on it.
    auto* err = std::get_if<ParseError>(&r);
    EXPECT_EQ(err, nullptr) << s.names()[0] << ": " << (err ? err->display() : "");
    EXPECT_FALSE(s.title().empty()) << s.names()[0];
  }
}

// Checks that names and table positions agree in both directions: each name a style lists must
// lead by_name back to the index of that same style.
TEST(Archive, NamesAliasesAndTitles) {
  std::set<std::string> seen;
  size_t names = 0;
  for (auto s : BuiltinStyle::all()) {
    for (auto n : s.names()) {
      // The set is shared by all styles, and insert reports false for a value already held. A name
      // used by two styles fails here, and so does a name listed twice by one style.
      EXPECT_TRUE(seen.insert(std::string(n)).second) << n;
      auto found = BuiltinStyle::by_name(n);
      // ASSERT rather than EXPECT, because the result is dereferenced on the next line.
      ASSERT_TRUE(found) << n;
      EXPECT_EQ(found->index(), s.index());
      names++;
    }
  }
  // Counts first names and aliases together. The rows below hold 13 aliases (three for
  // modern-language-association, one each for ten other styles), and 80 styles plus 13 aliases
  // make 93. A new alias changes this total even when no row below is touched.
  EXPECT_EQ(names, 93u);
  // One expected row of the archive table: the position of a style and its full list of names,
  // first name first.
  struct Case {
    size_t index;
    std::vector<std::string_view> names;
  };
  // The rows pin positions as well as names, index 0 and index 79 being the two ends of the table.
  // Putting a style in the middle shifts the later indexes, and these rows have to move with it.
  const Case cases[] = {
      {0, {"alphanumeric"}},
      {11, {"american-psychological-association", "apa"}},
      {23, {"british-medical-journal", "bmj"}},
      {26, {"chicago-notes", "chicago-fullnotes"}},
      {29, {"cse-citation-sequence-brackets-8th-edition", "council-of-science-editors"}},
      {30, {"cse-name-year", "council-of-science-editors-author-date"}},
      {46, {"institute-of-electrical-and-electronics-engineers", "ieee"}},
      {52, {"modern-humanities-research-association-notes", "modern-humanities-research-association"}},
      {53, {"modern-language-association", "mla", "modern-language-association-8", "mla-8"}},
      {56, {"nlm-citation-sequence", "vancouver"}},
      {57, {"nlm-citation-sequence-superscript", "vancouver-superscript"}},
      {59, {"public-library-of-science", "plos"}},
      {79, {"turabian-fullnote-8"}},
  };
  for (auto& c : cases) {
    auto got = BuiltinStyle(c.index).names();
    // Compares whole lists in order, so a swapped pair of names fails too. The order matters
    // because the sweeps below take names()[0] as the key of their exemption tables.
    EXPECT_EQ(std::vector<std::string_view>(got.begin(), got.end()), c.names) << c.index;
  }
  EXPECT_EQ(BuiltinStyle(23).title(), "BMJ");
  EXPECT_EQ(BuiltinStyle(22).title(), "Bristol University Press");
  // Lookup distinguishes case: "apa" is a name of style 11, as listed above, while its capital
  // form finds nothing.
  EXPECT_FALSE(BuiltinStyle::by_name("APA"));
  EXPECT_FALSE(BuiltinStyle::by_name(""));
  // The escapes are the two UTF-8 bytes of u with diaeresis. The hex escape ends before the
  // following r because r is not a hexadecimal digit; a letter from a to f there would be
  // swallowed into the escape.
  EXPECT_TRUE(BuiltinStyle::by_name("deutsche-gesellschaft-f\xc3\xbcr-psychologie"));
}

// Loading alone would not show an empty locale, so this also asks for content: more than 50 terms
// and a text block that is present, for each of the 54 locales.
TEST(Archive, EveryLocaleParses) {
  auto& locales = builtin_locales();
  ASSERT_EQ(locales.size(), 54u);
  for (auto& l : locales) {
    EXPECT_GT(l.data().terms.size(), 50u) << l.code();
    EXPECT_TRUE(l.data().text.present) << l.code();
  }
}

// A small fixed set of entries of the common types.
std::vector<Entry> sample_entries() {
  // Fills the family and given parts only. "van Roe" below therefore sits whole in the family
  // field, with its particle not split off.
  auto person = [](const char* family, const char* given) {
    Name n;
    n.family = family;
    n.given = given;
    return n;
  };
  // Builds the date part by part instead of parsing it, so has_year has to be set by hand next to
  // the year. Entries that give no month pass 0 for it.
  auto date = [](int64_t y, int m) {
    Date d;
    DateParts p;
    p.year = y;
    p.month = m;
    p.has_year = true;
    d.start = p;
    return d;
  };
  // The vector is sized first and then filled by index. A sixth entry needs a larger size here, or
  // out[5] would be written past the end.
  std::vector<Entry> out(5);
  out[0].key = "book";
  out[0].type = "book";
  out[0].names["author"] = {person("Doe", "Jane"), person("van Roe", "Rick")};
  // The one title read through RichText::parse, because it carries markup; the plain strings go
  // through RichText::plain.
  out[0].ordinary["title"] = RichText::parse("A <i>Book</i> about Things");
  out[0].ordinary["publisher"] = RichText::plain("Example Press");
  out[0].ordinary["publisher-place"] = RichText::plain("Bristol");
  out[0].dates["issued"] = date(2001, 0);
  out[1].key = "article";
  out[1].type = "article-journal";
  // Four authors, against one or two in the other entries with personal names, so that styles
  // which shorten long author lists have one to shorten.
  out[1].names["author"] = {person("Smith", "Ann"), person("Jones", "Bo"), person("Li", "Wei"), person("Ng", "Kim")};
  out[1].ordinary["title"] = RichText::plain("An Article");
  out[1].ordinary["container-title"] = RichText::plain("Journal of Examples");
  out[1].numbers["volume"] = "12";
  out[1].numbers["issue"] = "3";
  out[1].numbers["page"] = "100-110";
  out[1].ordinary["DOI"] = RichText::plain("10.1000/xyz");
  out[1].dates["issued"] = date(2019, 5);
  out[2].key = "chapter";
  out[2].type = "chapter";
  out[2].names["author"] = {person("Doe", "Jane")};
  out[2].names["editor"] = {person("Editor", "Ed")};
  out[2].ordinary["title"] = RichText::plain("A Chapter");
  out[2].ordinary["container-title"] = RichText::plain("Collected Works");
  out[2].numbers["page"] = "5-9";
  out[2].dates["issued"] = date(2001, 0);
  out[3].key = "report";
  out[3].type = "report";
  // An institution is given as a literal name, with family and given left unset, so styles must
  // cope with an author that has no parts to invert or abbreviate.
  Name inst;
  inst.literal = "Institute of Things";
  out[3].names["author"] = {inst};
  out[3].ordinary["title"] = RichText::plain("Annual Report");
  out[3].numbers["number"] = "7";
  out[3].dates["issued"] = date(2020, 0);
  // This entry has neither author nor issued date, only a title, a URL and an access date, so a
  // style has to build its cite from what is left.
  out[4].key = "web";
  out[4].type = "webpage";
  out[4].ordinary["title"] = RichText::plain("A Page");
  out[4].ordinary["URL"] = RichText::plain("https://example.com/page");
  out[4].dates["accessed"] = date(2024, 2);
  return out;
}

// Each entry is cited alone with a locator, then all of them are cited together without one. All
// requests of a style go through one Driver, and finish is called once after the last of them to
// obtain the rendered result.
TEST(Archive, EveryStyleRendersCitationsAndBibliography) {
  auto entries = sample_entries();
  for (auto s : BuiltinStyle::all()) {
    // A new Driver for each style, so positions and numbers gathered under one style cannot reach
    // the next.
    Driver d;
    CitationRequest all{{}, &s.style(), std::nullopt, builtin_locales(), std::nullopt};
    for (auto& e : entries) {
      CitationItem it;
      // The item holds a pointer into the local vector, so entries must stay alive and must not be
      // resized until finish has run.
      it.entry = &e;
      all.items.push_back(it);
      // Copied after the item went into the group request. The locator set below thus belongs to
      // the lone cite, and the group keeps its cites bare.
      CitationItem one = it;
      Locator l;
      l.value = "23";
      one.locator = l;
      d.citation({{one}, &s.style(), std::nullopt, builtin_locales(), std::nullopt});
    }
    d.citation(all);
    RunOutput out = d.finish({&s.style(), std::nullopt, builtin_locales()});
    // One result for each request: five lone cites and the group make 6. ASSERT stops here, since
    // the checks that follow read these results.
    ASSERT_EQ(out.citations.size(), entries.size() + 1) << s.names()[0];
    for (auto& c : out.citations) EXPECT_FALSE(plain_text(c.children).empty()) << s.names()[0];
    // The bibliography has to be there exactly when the style defines one; both directions are
    // checked.
    if (s.style().has_bibliography()) {
      ASSERT_TRUE(out.bibliography) << s.names()[0];
      // Every entry was cited twice, once alone and once in the group, yet must be listed once: 5
      // items, not 10.
      EXPECT_EQ(out.bibliography->items.size(), entries.size()) << s.names()[0];
      for (auto& item : out.bibliography->items) EXPECT_FALSE(plain_text(item.content).empty()) << s.names()[0];
    } else {
      EXPECT_FALSE(out.bibliography) << s.names()[0];
    }
  }
}

// The text of a citation as a reader sees it, each cite's supplement
// standing where its placeholder is; the part a prose cite puts in a note is
// read apart.
void reader_text(const std::vector<ElemChild>& children, const std::vector<std::string>& supplements, std::string& text,
                 std::vector<std::string>& notes) {
  // Walks the tree depth first in child order and appends as it goes, so text comes out in reading
  // order. The caller's strings are added to, not cleared. A child of a kind not tested for here
  // adds nothing.
  for (auto& c : children) {
    if (auto* t = std::get_if<FormattedText>(&c.value)) {
      text += t->text;
    } else if (auto* l = std::get_if<Link>(&c.value)) {
      text += l->text.text;
    } else if (auto* m = std::get_if<MathPiece>(&c.value)) {
      text += m->markup;
    } else if (auto* p = std::get_if<Placeholder>(&c.value)) {
      // The placeholder's index selects the supplement, so the list must be in the order of the
      // request's cites. An index past the end adds nothing, which is what happens when the caller
      // passes an empty list.
      if (p->index < supplements.size()) text += supplements[p->index];
    } else if (auto* e = std::get_if<Element>(&c.value)) {
      // A note gets a string of its own, so its words do not enter the running text. An element of
      // another kind is transparent: its children write into the same text as their parent's.
      if (e->meta && e->meta->kind == MetaTag::Note) {
        std::string note;
        reader_text(e->children, supplements, note, notes);
        // Pushed after the recursion returns, so a note nested in another one is listed before the
        // note that contains it.
        notes.push_back(std::move(note));
      } else {
        reader_text(e->children, supplements, text, notes);
      }
    }
  }
}

// The text of each cite of a citation, by its index in the request.
void entry_texts(const std::vector<ElemChild>& children, const std::vector<std::string>& supplements,
                 std::map<size_t, std::string>& out) {
  // Looks for Entry elements at whatever depth and stops descending once it finds one; the text
  // below it is then gathered by reader_text. Text outside such an element, for instance a
  // delimiter between cites, is not credited to a cite.
  for (auto& c : children)
    if (auto* e = std::get_if<Element>(&c.value)) {
      if (e->meta && e->meta->kind == MetaTag::Entry) {
        std::string text;
        std::vector<std::string> notes;
        reader_text(e->children, supplements, text, notes);
        // A cite whose words stand in a note still has text of its own, so the notes are counted
        // with it. They are joined without a space, because the result is only searched for
        // content and not checked for spacing.
        for (auto& n : notes) text += n;
        // Appends, because one cite may come in several Entry elements with the same index. The
        // entry in the map is created even when the text is empty.
        out[e->meta->index] += text;
      } else {
        entry_texts(e->children, supplements, out);
      }
    }
}

// What is plainly wrong in a citation's text, whatever the style: each
// fault by its kind, with the text it shows in.
struct Shape {
  // More than a label: the name is part of the key in the exemption table, and the sweep compares
  // it to decide how to check ("ibid" at the start, "year form", "author form", "prose form").
  // Renaming a shape means changing those places too.
  std::string name;
  // The outer JSON list holds citations and each inner list holds the cites of one citation. The
  // document sweep leaves this empty, since it builds its requests from DocCite.
  std::string citations;              // CSL-JSON cite lists, as the rule tests write them
  std::vector<std::string> families;  // each must show in every citation
  std::vector<std::string> locators;  // each must stand clear of the text before it
  std::vector<std::string> prefixes = {};  // each written without its space, which must stand after it
};

// The second ending is the UTF-8 form of the no-break space. It takes two bytes, which the
// trimming in faults_of has to allow for.
bool ends_with_space(std::string_view s) { return s.ends_with(" ") || s.ends_with("\xc2\xa0"); }

// Returns the kinds of fault found, each once however often it occurs in the text. The strings are
// also the third part of the exemption keys, so rewording one here makes the matching exemptions
// stop applying.
std::set<std::string> faults_of(const std::string& text, const Shape& shape, bool names_expected) {
  std::set<std::string> out;
  if (text.empty()) out.insert("empty");
  // Two spaces in a row, a no-break space beside an ordinary one included.
  for (const char* two : {"  ", " \xc2\xa0", "\xc2\xa0 ", "\xc2\xa0\xc2\xa0"})
    if (text.find(two) != std::string::npos) out.insert("two spaces");
  // A delimiter that separates nothing: after an opening bracket, before a
  // closing one or another delimiter, or ending the citation; and brackets
  // around nothing.
  for (std::string d : {",", ";"}) {
    // The empty gap finds "(," and the one-space gap finds "( ,".
    for (std::string open : {"(", "["})
      for (std::string gap : {"", " "})
        if (text.find(open + gap + d) != std::string::npos) out.insert("stray delimiter");
    // Finds a delimiter with nothing after it before the next mark, as in "Lee 2000,)" or "Lee
    // 2000; ,". Two equal delimiters in a row are caught here and also as doubled punctuation
    // below, so one spot in a text can yield two faults.
    for (std::string after : {")", "]", ",", ";"})
      for (std::string gap : {"", " "})
        if (text.find(d + gap + after) != std::string::npos) out.insert("stray delimiter");
    // Spaces at the end are taken off first, one byte for an ordinary space and two for a no-break
    // space. "Lee 2000; " is cut to "Lee 2000;", whose last character then shows the stray
    // delimiter.
    std::string_view t = text;
    while (ends_with_space(t)) t.remove_suffix(t.ends_with(" ") ? 1 : 2);
    if (t.ends_with(d)) out.insert("stray delimiter");
  }
  // Marks that meet where pieces join and read doubled or clashing: the
  // same mark twice (an ellipsis aside), a stop after a colon, semicolon,
  // comma or question, and a colon after a semicolon.
  static const std::regex meeting("([.,;:!?]) ?([.,;:!?])");
  // Matches do not overlap, so a run of three stops gives one match for the first two and leaves
  // the third unpaired. That is why the ellipsis test below looks at the characters on both sides
  // of a match.
  for (auto it = std::sregex_iterator(text.begin(), text.end(), meeting); it != std::sregex_iterator(); ++it) {
    char a = (*it)[1].str()[0], b = (*it)[2].str()[0];
    size_t at = size_t(it->position());
    // Two stops count as part of an ellipsis when they touch and a third stop stands next to them.
    // In "etc.. 2000" the neighbours are "c" and a space, so the pair is a fault; in "and so
    // on..." the character after the pair is a stop, so it passes.
    bool ellipsis = a == '.' && b == '.' && (*it).length() == 2 &&
                    ((at > 0 && text[at - 1] == '.') || (at + 2 < text.size() && text[at + 2] == '.'));
    // The order of the two marks matters. "?." and ",." clash, while ".," does not, so "et al.,
    // 2000" passes. Likewise ";:" clashes and ".:" passes.
    bool clash = (a == b && !ellipsis) || (b == '.' && (a == ',' || a == ':' || a == ';' || a == '!' || a == '?')) ||
                 (b == ':' && (a == ';' || a == '!' || a == '?')) || ((b == '!' || b == '?') && (a == ':' || a == ';'));
    // The matched marks go into the fault with the space between them, so ", ," and ",," are
    // different faults and need different exemptions.
    if (clash) out.insert("doubled punctuation \"" + it->str() + "\"");
  }
  // Text run into a closing quote.
  for (size_t at = text.find("\xe2\x80\x9d"); at != std::string::npos; at = text.find("\xe2\x80\x9d", at + 1))
    if (at + 3 < text.size() && std::isalnum((unsigned char)text[at + 3])) out.insert("text glued to a closing quote");
  for (const char* empty : {"()", "( )", "[]", "[ ]"})
    if (text.find(empty) != std::string::npos) out.insert("empty brackets");
  // A locator or supplement run into the word or the bracket before it.
  for (auto& loc : shape.locators)
    for (size_t at = text.find(loc); at != std::string::npos; at = text.find(loc, at + 1)) {
      // A locator that opens the text has nothing in front of it to run into.
      if (at == 0) continue;
      // The search is for a plain substring, so a shape's locators must not also occur inside the
      // years or numbers of its works: "67" would be found in 1967 and reported, with the 9 before
      // it. The type is unsigned because isalnum is undefined for negative values, and bytes of
      // UTF-8 text can be negative as char.
      unsigned char before = text[at - 1];
      if (std::isalnum(before) || before == ')' || before == ']' || before == '.') out.insert("locator run in");
      // A year straight after a locator and a comma reads as another page
      // ("1999, 328, 2000, 475").
      size_t end = at + loc.size();
      while (end < text.size() && (text[end] == ',' || text[end] == ' ')) end++;
      // Here end has passed the commas and spaces after the locator; digits now runs to the end of
      // the number that follows, if there is one.
      size_t digits = end;
      while (digits < text.size() && std::isdigit((unsigned char)text[digits])) digits++;
      // In "1999, 328, 2000, 475" the locator 328 is followed by a comma, end stands on the 2 of
      // 2000, and four digits follow, so it is reported. In "328; 2000" the semicolon stops end at
      // once and nothing is reported. Only a number of exactly four digits is taken for a year.
      if (end > at + loc.size() && text[at + loc.size()] == ',' && digits - end == 4) out.insert("locator runs on");
    }
  // A cite's prefix run into the cite.
  for (auto& p : shape.prefixes)
    for (size_t at = text.find(p); at != std::string::npos; at = text.find(p, at + 1))
      if (at + p.size() < text.size() && text[at + p.size()] != ' ' && text.compare(at + p.size(), 2, "\xc2\xa0") != 0)
        out.insert("prefix run in");
  // A year straight after a run of collapsed year suffixes and a comma
  // reads as one more of them ("2000a, b, 2001").
  static const std::regex suffix_run("[,;] ?[a-z](\xe2\x80\x93[a-z])?, ?[0-9]");
  // In "2000a, b, 2001" the pattern matches ", b, 2". The optional group takes an en dash and a
  // second letter, so "2000a, c–e, 2001" is found as well. "2000a, 2001" passes, because no
  // delimiter stands before its only suffix.
  if (std::regex_search(text, suffix_run)) out.insert("suffix run runs on");
  // A name in capitals is still the name.
  std::string upper = text;
  // Works byte by byte, and the family names below go through the same call, so bytes it leaves
  // alone still compare equal on both sides.
  for (char& ch : upper) ch = char(std::toupper((unsigned char)ch));
  if (names_expected)
    for (auto& f : shape.families) {
      std::string f_upper = f;
      for (char& ch : f_upper) ch = char(std::toupper((unsigned char)ch));
      // The fault carries the name as the shape spells it, not in capitals, which is how the
      // exemptions write it ("missing name Roe").
      if (upper.find(f_upper) == std::string::npos) out.insert("missing name " + f);
    }
  return out;
}

// Every built-in style, tried on the cite shapes its users write. A style
// whose own design makes a check wrong is listed with the check and why;
// the list stays exact (a listed fault that no longer shows fails too).
TEST(Archive, EveryStyleCitesEachShapeWithoutPlainFaults) {
  // Authors and years are paired on purpose: r1 and r2 share an author and have no date, y1 and y2
  // share author and year and so need telling apart, y3 is by the same author in another year, and
  // w1 and w2 differ in year. The entry "knuth" also serves to find out whether a style shows
  // names.
  const std::string items = R"([
    {"id": "r1", "type": "webpage", "author": [{"family": "Roe", "given": "Rita"}], "title": "First Page", "URL": "https://example.com/1"},
    {"id": "r2", "type": "webpage", "author": [{"family": "Roe", "given": "Rita"}], "title": "Second Page", "URL": "https://example.com/2"},
    {"id": "p1", "type": "webpage", "author": [{"family": "Poe", "given": "Paul"}], "title": "Third Page", "URL": "https://example.com/3"},
    {"id": "y1", "type": "book", "author": [{"family": "Lee", "given": "Ann"}], "title": "One Book", "publisher": "North Press", "issued": {"date-parts": [[2000]]}},
    {"id": "y2", "type": "book", "author": [{"family": "Lee", "given": "Ann"}], "title": "Other Book", "publisher": "North Press", "issued": {"date-parts": [[2000]]}},
    {"id": "y3", "type": "book", "author": [{"family": "Lee", "given": "Ann"}], "title": "Third Book", "publisher": "North Press", "issued": {"date-parts": [[2001]]}},
    {"id": "w1", "type": "book", "author": [{"family": "Wong", "given": "Wei"}], "title": "Early Work", "publisher": "East Press", "issued": {"date-parts": [[1999]]}},
    {"id": "w2", "type": "book", "author": [{"family": "Wong", "given": "Wei"}], "title": "Later Work", "publisher": "East Press", "issued": {"date-parts": [[2001]]}},
    {"id": "g1", "type": "book", "author": [{"family": "Garcia", "given": "Gabriel"}], "title": "A Study", "publisher": "South Press", "issued": {"date-parts": [[1998]]}},
    {"id": "knuth", "type": "book", "author": [{"family": "Knuth", "given": "Donald"}], "title": "Fundamental Algorithms", "publisher": "Addison-Wesley", "publisher-place": "Reading", "issued": {"date-parts": [[1968]]}}])";
  std::string error;
  auto entries = read_entries(testing::json_data(nlohmann::json::parse(items)), &error);
  ASSERT_TRUE(entries) << error;
  // The one supplement text of this test. It fills every placeholder and is also the locator that
  // the supplement shapes look for.
  const std::string supplement = "chap. 3";
  // Each row gives the name, the citations as JSON, the family names to find, the locators to
  // check and, where needed, the prefixes. A list left empty turns off that check for the row.
  const Shape shapes[] = {
      {"undated works of one author", R"([[{"id": "r1"}, {"id": "r2"}]])", {"Roe"}, {}},
      {"undated and dated works",
       R"([[{"id": "p1"}, {"id": "r1"}, {"id": "y1"}, {"id": "r2"}, {"id": "y2"}]])",
       {"Poe", "Roe", "Lee"},
       {}},
      {"one author's works in one year", R"([[{"id": "y1"}, {"id": "y2"}]])", {"Lee"}, {}},
      {"one author's works in one year and another",
       R"([[{"id": "y1"}, {"id": "y2"}, {"id": "y3"}, {"id": "g1"}]])",
       {"Lee", "Garcia"},
       {}},
      {"a locator in the middle of a group",
       R"([[{"id": "w1"}, {"id": "w2", "locator": "475"}, {"id": "g1"}]])",
       {"Wong", "Garcia"},
       {"475"}},
      {"three works with locators",
       R"([[{"id": "w1", "locator": "328"}, {"id": "w2", "locator": "475"}, {"id": "g1", "locator": "67"}]])",
       {"Wong", "Garcia"},
       {"328", "475", "67"}},
      {"a supplement without a label", R"([[{"id": "knuth", "supplement": true}]])", {"Knuth"}, {supplement}},
      {"a supplement with its own label", R"([[{"id": "knuth", "locator": "p. 5"}]])", {"Knuth"}, {"p. 5"}},
      {"a labelled locator", R"([[{"id": "knuth", "locator": "5", "label": "chapter"}]])", {"Knuth"}, {"5"}},
      {"prose form", R"([[{"id": "knuth", "purpose": "prose"}]])", {"Knuth"}, {}},
      {"author form", R"([[{"id": "knuth", "purpose": "author"}]])", {"Knuth"}, {}},
      {"year form", R"([[{"id": "knuth", "purpose": "year"}]])", {}, {}},
      {"a prefix without its space", R"([[{"id": "knuth", "prefix": "see"}]])", {"Knuth"}, {}, {"see"}},
      // An ibid names no author: it points at the cite before it.
      {"ibid with a locator",
       R"([[{"id": "knuth", "locator": "5", "note": 1}], [{"id": "knuth", "locator": "7", "note": 2}]])",
       {},
       {"7"}},
      {"ibid after a prefix without its space",
       R"([[{"id": "knuth", "note": 1}], [{"id": "knuth", "prefix": "see", "note": 2}]])",
       {},
       {},
       {"see"}},
      {"ibid with a supplement",
       R"([[{"id": "knuth", "supplement": true, "note": 1}], [{"id": "knuth", "supplement": true, "note": 2}]])",
       {},
       {supplement}},
  };
  // Styles whose design makes a check wrong, by style, shape and fault.
  const std::map<std::tuple<std::string, std::string, std::string>, std::string> by_design = {
      {{"american-medical-association", "a locator in the middle of a group", "locator run in"},
       "the style sets the page right after its label: 1(p475)"},
      {{"american-medical-association", "three works with locators", "locator run in"},
       "the style sets the page right after its label: 1(p328)"},
      {{"american-medical-association", "a labelled locator", "locator run in"},
       "the style sets the page right after its label: 1(chap5)"},
      {{"copernicus", "a supplement without a label", "locator run in"},
       "the style writes \"p.\" right before every locator: p.chap. 3"},
      {{"copernicus", "a supplement with its own label", "locator run in"},
       "the style writes \"p.\" right before every locator: p.p. 5"},
      {{"copernicus", "a labelled locator", "locator run in"},
       "the style writes \"p.\" right before every locator: p.5"},
      {{"taylor-and-francis-national-library-of-medicine", "a labelled locator", "locator run in"},
       "the style sets the page right after its label: chap.5"},
      {{"copernicus", "a locator in the middle of a group", "locator run in"},
       "the style writes \"p.\" right before every locator: p.475"},
      {{"copernicus", "three works with locators", "locator run in"},
       "the style writes \"p.\" right before every locator: p.328"},
      {{"copernicus", "undated works of one author", "missing name Roe"}, "the style cites a web page by its title"},
      {{"copernicus", "undated and dated works", "missing name Roe"}, "the style cites a web page by its title"},
      {{"copernicus", "undated and dated works", "missing name Poe"}, "the style cites a web page by its title"},
      {{"pensoft", "three works with locators", "locator runs on"},
       "the style joins every cite with \", \" and sets no other delimiter for what follows a group"},
      {{"modern-language-association", "a labelled locator", "locator run in"},
       "the style joins a label and its number unspaced: chap.5"},
      {{"taylor-and-francis-national-library-of-medicine", "a locator in the middle of a group", "locator run in"},
       "the style sets the page right after its label: p.475"},
      {{"taylor-and-francis-national-library-of-medicine", "three works with locators", "locator run in"},
       "the style sets the page right after its label: p.328"},
  };
  // Collects the exemptions that were really met, for the comparison with by_design after all
  // styles have run.
  std::set<std::tuple<std::string, std::string, std::string>> seen_by_design;
  // Points into *entries, which is not changed after this, so the pointer holds for the rest of
  // the test.
  const Entry* knuth = nullptr;
  for (const Entry& e : *entries)
    if (e.key == "knuth") knuth = &e;
  ASSERT_TRUE(knuth);
  for (auto s : BuiltinStyle::all()) {
    std::string style_name(s.names()[0]);
    const Style& style = s.style();
    // Numeric and label styles cite without names; the others must show
    // every author they cite.
    bool shows_names = false;
    {
      // The probe has a Driver of its own, so its cite is no part of the citations tried below,
      // where an earlier cite of the same work could change how the next one is written.
      Driver d;
      CitationItem it;
      it.entry = knuth;
      d.citation({{it}, &style, std::nullopt, builtin_locales(), std::nullopt});
      RunOutput out = d.finish({&style, std::nullopt, builtin_locales()});
      shows_names = plain_text(out.citations[0].children).find("Knuth") != std::string::npos;
    }
    for (auto& shape : shapes) {
      bool ibid = shape.name.starts_with("ibid");
      // Ibid is a matter of note styles, so other styles skip these shapes; the author and cite
      // checks of the remaining shapes apply to both kinds.
      if (ibid && !style.data().note) continue;
      // One Driver for each shape. The citations inside a shape do share it, which is what lets
      // the second citation of an ibid shape point back at the first.
      Driver d;
      size_t count = 0;
      for (auto& cit : nlohmann::json::parse(shape.citations)) {
        CitationRequest r{{}, &style, std::nullopt, builtin_locales(), std::nullopt};
        for (auto& it : cit) r.items.push_back(testing::cite_of(it, *entries, r));
        d.citation(std::move(r));
        count++;
      }
      RunOutput out = d.finish({&style, std::nullopt, builtin_locales()});
      ASSERT_EQ(out.citations.size(), count) << style_name;
      // Author and prose forms must show the name even in a numeric style, and the year form in
      // none. Every other shape follows the probe: for a numeric style "two works" would expect no
      // name, "prose form" would.
      bool names =
          shape.name != "year form" && (shows_names || shape.name == "author form" || shape.name == "prose form");
      for (auto& citation : out.citations) {
        std::string text;
        std::vector<std::string> notes;
        // Eight equal copies cover placeholder indexes 0 to 7, and the largest shape here has five
        // cites. Since the copies are the same, the index does not affect the text.
        reader_text(citation.children, std::vector<std::string>(8, supplement), text, notes);
        auto faults = faults_of(text, shape, names);
        for (auto& note : notes) {
          // A note is checked on its own for spacing and punctuation but not for names, since the
          // author may stand in the prose and not in the note. Its faults get the prefix "note: ",
          // so an exemption for the running text does not cover them.
          Shape part = shape;
          part.families.clear();
          for (auto& f : faults_of(note, part, false)) faults.insert("note: " + f);
        }
        for (auto& f : faults) {
          auto key = std::make_tuple(style_name, shape.name, f);
          if (by_design.count(key)) {
            seen_by_design.insert(key);
            continue;
          }
          // ADD_FAILURE does not stop the test, so one run lists the faults of all styles and
          // shapes.
          ADD_FAILURE() << style_name << ", " << shape.name << ": " << f << " in \"" << text << "\"";
        }
      }
    }
  }
  // The other half of keeping the table exact: an exemption that no style, shape and fault has
  // used fails here and should be deleted from the table.
  for (auto& [key, why] : by_design)
    EXPECT_TRUE(seen_by_design.count(key)) << std::get<0>(key) << ", " << std::get<1>(key) << " no longer shows \""
                                           << std::get<2>(key) << "\" (" << why << ")";
}

// The document's path into the processor: entries read from BibLaTeX and
// YAML, and cites as the document writes them (a key, a form, an optional
// supplement that stands where the style puts a locator).
struct DocCite {
  // Must equal the key of an entry in kSweepBib or kSweepYaml, because cites are resolved by
  // comparing this string.
  std::string key;
  std::string form;        // "normal", "prose", "author", "year", "full" or "none"
  std::string supplement;  // empty: none
};

struct DocShape {
  // Part of the exemption key, as in Shape. The name "each work alone" is also compared in the
  // sweep to choose the shape whose bibliography is checked.
  std::string name;
  // Outer list: the citations of one document, in order. Inner list: the cites grouped in one
  // citation.
  std::vector<std::vector<DocCite>> citations;
};

// Entries of the shapes where styles' affixes meet: an edition, volume or
// series beside the publisher, a chapter with editors, an article with issue,
// pages and DOI, a thesis, a numbered report, web pages with and without an
// access date, and an untitled letter, whose author's suffix meets the
// entry's closing stop.
const char* const kSweepBib = R"(
@book{knuth, author = {Knuth, Donald E.}, title = {The Art of Computer Programming}, volume = {3},
  publisher = {Addison-Wesley}, location = {Reading}, year = {1973}}
@book{beowulf, title = {Beowulf}, publisher = {Old Press}, year = {1999}}
@article{smith, author = {Smith, Ann and Jones, Bo and Li, Wei}, title = {An Article on Things},
  journaltitle = {Journal of Examples}, volume = {12}, number = {3}, pages = {100--110}, year = {2019},
  doi = {10.1000/xyz}}
@incollection{doe, author = {Doe, Jane}, editor = {Editor, Ed}, title = {A Chapter}, booktitle = {Collected Works},
  publisher = {Example Press}, location = {Bristol}, pages = {5--9}, year = {2001}}
@online{roe1, author = {Roe, Rita}, title = {First Page}, url = {https://example.com/1}, urldate = {2024-02-01}}
@online{roe2, author = {Roe, Rita}, title = {Second Page}, url = {https://example.com/2}}
@book{lee1, author = {Lee, Ann}, title = {One Book}, publisher = {North Press}, year = {2000}}
@book{lee2, author = {Lee, Ann}, title = {Other Book}, publisher = {North Press}, year = {2000}}
@book{lee3, author = {Lee, Ann}, title = {Third Book}, publisher = {North Press}, year = {2001}}
@book{wong1, author = {Wong, Wei}, title = {Early Work}, publisher = {East Press}, year = {1999}}
@book{wong2, author = {Wong, Wei}, title = {Later Work}, publisher = {East Press}, year = {2001}}
@thesis{garcia, author = {Garcia, Gabriel}, title = {Why Do Things Fall?}, type = {phdthesis},
  institution = {South University}, year = {1998}}
@report{inst, author = {{Institute of Things}}, title = {Annual Report}, number = {7}, institution = {Institute of Things},
  year = {2020}}
@book{poe, author = {Poe, Paul}, title = {Cats, Dogs, etc.}, publisher = {East Press}, location = {Boston}, year = {2005}}
@inproceedings{conf, author = {Kim, Min and Park, Ji}, title = {Fast Things}, booktitle = {Proceedings of the Meeting},
  eventtitle = {Meeting}, venue = {Seoul}, publisher = {ACM}, pages = {1--10}, year = {2018}}
@article{brief, author = {Ng, Kim}, title = {A Note}, journaltitle = {Letters}, year = {2015}}
@article{online_first, author = {Ortiz, Ana}, title = {Early View}, journaltitle = {Review of Things}, year = {2022},
  doi = {10.1000/early}, url = {https://example.com/early}, urldate = {2023-05-04}}
@book{edited, editor = {Brown, Bea}, title = {Edited Volume}, edition = {2}, publisher = {West Press}, location = {Leeds},
  year = {2012}, series = {Studies}, number = {4}}
@inbook{part, author = {Hart, Hal}, title = {Part One}, booktitle = {The Whole}, publisher = {Old Press}, year = {1990},
  chapter = {2}}
@misc{misc, title = {Untitled Data}, howpublished = {Online}, year = {2021}}
@online{anonpage, title = {A Page}, url = {https://example.com/page}, urldate = {2024-02-01}}
@letter{letter, author = {Quinn, Quentin}}
)";

// Covers author and date spellings the BibLaTeX set lacks: a name with a suffix in one string, a
// single-word name, a name given as a mapping, a negative year, a year of two digits, and a work
// with neither author nor date.
const char* const kSweepYaml = R"(
king:
  type: book
  title: Strength to Love
  author: King, Martin Luther, Jr.
  publisher: Harper
  issued: 1963
aristotle:
  type: book
  title: Politics
  author: Aristotle
  issued: -0349
augustus:
  type: book
  title: Deeds
  author: {family: Augustus, given: Caesar}
  issued: 14
ndt:
  type: book
  title: Anonymous Chronicle
)";

// The authors' family names an entry's cites and bibliography entry must
// show (some styles list an edited book without its editors).
std::vector<std::string> families_of(const Entry& e) {
  // Takes the first non-empty of literal, family and given for each author, so a person known by
  // one name is still found whichever field holds it. An entry without authors yields an empty
  // list, and callers must test for that before taking the first element.
  std::vector<std::string> out;
  auto it = e.names.find("author");
  if (it != e.names.end())
    for (auto& n : it->second.get()) out.push_back(!n.literal.empty() ? n.literal : !n.family.empty() ? n.family : n.given);
  return out;
}

// A document's cites and bibliography in every built-in style: each cite of
// each shape, and each entry of the listing, read as a reader sees them.
// Exemptions name the style and the shape whose design makes a check wrong;
// the list stays exact.
TEST(Archive, EveryStyleCitesAndListsADocumentWithoutPlainFaults) {
  // Both sources are read into this vector before a pointer into it is taken. Adding entries later
  // could move the storage and leave the cites pointing at freed memory.
  std::vector<Entry> entries;
  {
    auto bib = biblatex::parse(kSweepBib);
    ASSERT_TRUE(std::holds_alternative<std::vector<Entry>>(bib)) << std::get<1>(bib).front().description;
    for (auto& e : std::get<0>(bib)) entries.push_back(std::move(e));
    auto yml = yaml::read(kSweepYaml);
    ASSERT_TRUE(std::holds_alternative<std::vector<Entry>>(yml)) << std::get<1>(yml).message;
    for (auto& e : std::get<0>(yml)) entries.push_back(std::move(e));
  }
  // Gives the address of the first entry with the key, or null when there is none.
  auto entry = [&](const std::string& key) -> const Entry* {
    for (const Entry& e : entries)
      if (e.key == key) return &e;
    return nullptr;
  };
  // Every entry becomes a citation holding a single cite, first bare and then with a supplement. A
  // new entry in either source is thus covered by both shapes without further change.
  std::vector<std::vector<DocCite>> each_alone, each_with_supplement;
  for (const Entry& e : entries) {
    each_alone.push_back({{e.key, "normal", ""}});
    each_with_supplement.push_back({{e.key, "normal", "p. 77"}});
  }
  std::vector<std::vector<DocCite>> forms;
  // Four works in five forms give 20 citations in one document. The entry "beowulf" has no author,
  // so its cites are checked for everything except a family name.
  for (const char* key : {"knuth", "smith", "king", "beowulf"})
    for (const char* form : {"normal", "prose", "author", "year", "full"}) forms.push_back({{key, form, ""}});
  const DocShape shapes[] = {
      {"each work alone", each_alone},
      {"each work with a supplement", each_with_supplement},
      {"two works of one author",
       {{{"lee1", "normal", ""}, {"lee2", "normal", ""}},
        {{"roe1", "normal", ""}, {"roe2", "normal", ""}},
        {{"wong1", "normal", ""}, {"wong2", "normal", ""}}}},
      {"one author's works in one year and another",
       {{{"lee1", "normal", ""}, {"lee2", "normal", ""}, {"lee3", "normal", ""}, {"garcia", "normal", ""}}}},
      {"a supplement in the middle of a group",
       {{{"wong1", "normal", ""}, {"wong2", "normal", "475"}, {"garcia", "normal", ""}}}},
      {"three works with supplements",
       {{{"wong1", "normal", "328"}, {"wong2", "normal", "475"}, {"garcia", "normal", "67"}}}},
      {"each form", forms},
      {"a hidden cite beside a shown one", {{{"knuth", "none", ""}, {"smith", "normal", ""}}}},
  };
  // Where a style's design makes a check wrong, by style, shape and fault.
  const std::string p_run_in = "the style writes \"p.\" right before every locator: p.p. 77";
  // A reason that applies to several exemptions is kept in one string; it is printed when an
  // exemption is no longer needed.
  const std::string by_title = "the style cites and lists a web page by its title";
  // The suite keeps the comma of a delimiter and that of a prefix after it.
  const std::string doi_prefix = "the style prefixes the DOI with \", DOI:\" inside a group delimited by \", \"";
  const std::string dated_last = "the style ends an entry without volume or page with its date's suffix \", \"";
  // The second part of the key is a shape's name for cites and "bibliography of" plus the entry's
  // key for the listing, so a listed entry is exempted one at a time.
  const std::map<std::tuple<std::string, std::string, std::string>, std::string> by_design = {
      {{"copernicus", "each work with a supplement", "locator run in"}, p_run_in},
      {{"copernicus", "a supplement in the middle of a group", "locator run in"}, p_run_in},
      {{"copernicus", "three works with supplements", "locator run in"}, p_run_in},
      {{"copernicus", "each work alone", "missing name Roe"}, by_title},
      {{"copernicus", "each work with a supplement", "missing name Roe"}, by_title},
      {{"copernicus", "two works of one author", "missing name Roe"}, by_title},
      {{"copernicus", "bibliography of roe1", "missing name Roe"}, by_title},
      {{"copernicus", "bibliography of roe2", "missing name Roe"}, by_title},
      {{"current-opinion", "bibliography of roe1", "stray delimiter"}, dated_last},
      {{"current-opinion", "bibliography of roe2", "stray delimiter"}, dated_last},
      {{"current-opinion", "bibliography of garcia", "stray delimiter"}, dated_last},
      {{"current-opinion", "bibliography of brief", "stray delimiter"}, dated_last},
      {{"current-opinion", "bibliography of misc", "stray delimiter"}, dated_last},
      {{"current-opinion", "bibliography of anonpage", "stray delimiter"}, dated_last},
      {{"current-opinion", "bibliography of letter", "stray delimiter"}, dated_last},
      {{"institute-of-electrical-and-electronics-engineers", "bibliography of letter", "stray delimiter"},
       "the style ends its author with \", \" for the title that follows, also when there is none"},
      {{"thieme", "bibliography of brief", "stray delimiter"},
       "the style ends an article's year with \";\" for the volume that follows, also when there is none"},
      {{"thieme", "bibliography of misc", "stray delimiter"},
       "the style ends the year with \";\" for the volume that follows, also when there is none"},
      {{"royal-society-of-chemistry", "bibliography of online_first", "doubled punctuation \", ,\""}, doi_prefix},
      {{"royal-society-of-chemistry", "bibliography of online_first", "stray delimiter"}, doi_prefix},
      {{"pensoft", "three works with supplements", "locator runs on"},
       "the style joins every cite with \", \" and sets no other delimiter for what follows a group"},
  };
  std::set<std::tuple<std::string, std::string, std::string>> seen_by_design;
  // Single way out for faults of cites and of listed entries: an exempted one is only recorded as
  // seen, and the others fail without ending the sweep.
  auto report = [&](const std::string& style, const std::string& shape, const std::string& fault,
                    const std::string& text) {
    auto key = std::make_tuple(style, shape, fault);
    if (by_design.count(key)) {
      seen_by_design.insert(key);
      return;
    }
    ADD_FAILURE() << style << ", " << shape << ": " << fault << " in \"" << text << "\"";
  };
  for (auto s : BuiltinStyle::all()) {
    std::string style_name(s.names()[0]);
    const Style& style = s.style();
    // Numeric and label styles cite without names; the others show them.
    bool shows_names = false;
    {
      Driver d;
      CitationItem it;
      it.entry = entry("knuth");
      d.citation({{it}, &style, std::nullopt, builtin_locales(), std::nullopt});
      RunOutput out = d.finish({&style, std::nullopt, builtin_locales()});
      shows_names = plain_text(out.citations[0].children).find("Knuth") != std::string::npos;
    }
    for (auto& shape : shapes) {
      // All citations of a shape form one document, so works cited earlier in the shape can affect
      // later ones, for example through numbering or year suffixes.
      Driver d;
      for (auto& cit : shape.citations) {
        CitationRequest r{{}, &style, std::nullopt, builtin_locales(), std::nullopt};
        for (auto& dc : cit) {
          CitationItem it;
          it.entry = entry(dc.key);
          EXPECT_TRUE(it.entry) << dc.key;
          // A hidden cite stays in the request, so the cites after it keep their positions. The
          // supplements and by_item below rely on those positions.
          it.hidden = dc.form == "none";
          // "normal" and "none" match none of these four lines and leave the purpose at its
          // default.
          if (dc.form == "prose") it.purpose = Purpose::Prose;
          if (dc.form == "author") it.purpose = Purpose::Author;
          if (dc.form == "year") it.purpose = Purpose::Year;
          if (dc.form == "full") it.purpose = Purpose::Full;
          // The supplement's text is not handed to the processor, only a custom locator with a
          // hash as its identity. Equal texts get equal identities, so the same supplement twice
          // counts as the same locator. The text returns when reader_text fills the placeholder.
          if (!dc.supplement.empty()) {
            Locator l;
            l.type = "custom";
            l.identity = std::hash<std::string>()(dc.supplement);
            it.locator = l;
          }
          r.items.push_back(it);
        }
        d.citation(std::move(r));
      }
      RunOutput out = d.finish({&style, std::nullopt, builtin_locales()});
      ASSERT_EQ(out.citations.size(), shape.citations.size()) << style_name;
      for (size_t r = 0; r < shape.citations.size(); r++) {
        auto& cit = shape.citations[r];
        // With every cite hidden there is no text to check, and the test for empty text would
        // report a fault.
        if (std::all_of(cit.begin(), cit.end(), [](const DocCite& c) { return c.form == "none"; })) continue;
        std::vector<std::string> supplements;
        // One element for each cite, empty ones included, so that a placeholder's index finds the
        // supplement of its own cite.
        for (auto& dc : cit) supplements.push_back(dc.supplement);
        std::string text;
        std::vector<std::string> notes;
        reader_text(out.citations[r].children, supplements, text, notes);
        // The expectations are derived from the cites themselves and not written into the shape,
        // so a new DocShape needs only its citations.
        Shape checks{shape.name, "", {}, {}};
        for (auto& dc : cit) {
          if (!dc.supplement.empty()) checks.locators.push_back(dc.supplement);
          bool names =
              dc.form == "author" || dc.form == "prose" || dc.form == "full" || (dc.form == "normal" && shows_names);
          auto fam = families_of(*entry(dc.key));
          // Only the first author is required, because styles may shorten the rest: for "smith"
          // the text must show Smith, while Jones and Li may be missing.
          if (names && !fam.empty()) checks.families.push_back(fam.front());
        }
        std::string all = text;
        // Text and notes are checked as one string here, unlike in the sweep above, so a name
        // found in either place counts. The space keeps a note from running into the text before
        // it.
        for (auto& note : notes) all += " " + note;
        // The flag can be true throughout, because cites that need not show a name have already
        // been left out of checks.families.
        auto faults = faults_of(all, checks, true);
        // Each cite shown keeps text of its own: none is lost in a group
        // nor reduced to its supplement.
        std::map<size_t, std::string> by_item;
        // The map is keyed by the position of a cite in its request, which is the k of the loop
        // below.
        entry_texts(out.citations[r].children, supplements, by_item);
        for (size_t k = 0; k < cit.size(); k++) {
          if (cit[k].form == "none") continue;
          // A cite with no Entry element at all is treated like one with empty text, and both are
          // reported as lost.
          auto it = by_item.find(k);
          std::string own = it == by_item.end() ? std::string() : it->second;
          // Removes every occurrence, and each erase shortens the string, so the loop ends. The
          // test for a non-empty supplement is essential: an empty one would be found at position
          // 0 for ever.
          if (!cit[k].supplement.empty())
            for (size_t at; (at = own.find(cit[k].supplement)) != std::string::npos;)
              own.erase(at, cit[k].supplement.size());
          // A cite within a range of numbers shows in the range.
          static const std::regex range("[0-9\\]]\xe2\x80\x93[\\[0-9]");
          // In "[1–4]" or "[1]–[4]" the cites in between have no text of their own, so the check
          // for lost cites is dropped for a citation that shows such a range.
          if (std::regex_search(text, range)) continue;
          // Letters, digits and bytes of non-ASCII characters count as text; brackets and
          // punctuation do not. A cite reduced from "(p. 77)" to "()" is therefore reported as
          // reduced to its supplement. The number in the message counts from 1.
          if (std::none_of(own.begin(), own.end(), [](char c) { return std::isalnum((unsigned char)c) || (c & 0x80); }))
            faults.insert(cit[k].supplement.empty() ? "lost cite " + std::to_string(k + 1)
                                                    : "cite " + std::to_string(k + 1) + " reduced to its supplement");
        }
        // Lists the keys for the failure message, with the form added unless it is normal, as in "
        // knuth/prose".
        std::string cited;
        for (auto& dc : cit) cited += " " + dc.key + (dc.form == "normal" ? "" : "/" + dc.form);
        // The added quote closes the quoted text, so the message goes on with the keys of the
        // cites.
        for (auto& f : faults) report(style_name, shape.name, f, all + "\" for" + cited);
      }
      // The listing, once for every entry.
      if (shape.name != "each work alone" || !out.bibliography) continue;
      const auto& items = out.bibliography->items;
      // The shape checked here cites every entry, so the listing must have one item for each of
      // them.
      EXPECT_EQ(items.size(), entries.size()) << style_name;
      // Starts empty for each style, so the first item of a listing can never count as a repeated
      // author.
      std::string prev_families;
      for (auto& item : items) {
        std::string text;
        std::vector<std::string> notes;
        std::vector<ElemChild> all;
        // A style may set its first field, such as a number, apart from the rest. It is put back
        // in front so that the checks see the entry whole, including the place where the two parts
        // meet.
        if (item.first_field) all.push_back(*item.first_field);
        all.insert(all.end(), item.content.begin(), item.content.end());
        reader_text(all, {}, text, notes);
        auto fam = families_of(*entry(item.key));
        // Joins all authors, giving "Smith;Jones;Li;", so that two entries count as having the
        // same authors only when the whole lists agree and not just the first names.
        std::string joined;
        for (auto& f : fam) joined += f + ";";
        Shape checks{"bibliography", "", {}, {}};
        // A name the style replaces with a dash for the entry before's
        // author is not lost.
        if (!fam.empty() && !(style.data().bibliography.subsequent_author_substitute && joined == prev_families))
          checks.families.push_back(fam.front());
        // Updated after the check and also for entries without authors. Of lee1, lee2 and lee3
        // listed in a row, the first must show Lee and the others may show a dash, but an
        // anonymous entry in between makes the name required again.
        prev_families = joined;
        for (auto& f : faults_of(text, checks, true)) report(style_name, "bibliography of " + item.key, f, text);
      }
    }
  }
  // Runs after all styles, because only then is it known which exemptions went unused. The message
  // gives the reason kept with the entry, to help decide whether it can go.
  for (auto& [key, why] : by_design)
    EXPECT_TRUE(seen_by_design.count(key)) << std::get<0>(key) << ", " << std::get<1>(key) << " no longer shows \""
                                           << std::get<2>(key) << "\" (" << why << ")";
}

}  // namespace
}  // namespace lanyx_csl
