// The processor's operations that the test suite does not cover: purposes,
// custom locators, meta tags, numbering offsets, hidden items, locale choice,
// citation labels and refused styles.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "../src/render.hpp"
#include "../src/style_ast.hpp"
#include "lanyx_csl/archive.hpp"
#include "lanyx_csl/data.hpp"
#include "lanyx_csl/driver.hpp"
#include "lanyx_csl/iso_date.hpp"
#include "sanitized.hpp"

namespace lanyx_csl {
namespace {

Name person(std::string family, std::string given) {
  Name n;
  n.family = std::move(family);
  n.given = std::move(given);
  return n;
}

Entry book(std::string key, std::vector<Name> authors, int64_t year, std::string title) {
  Entry e;
  e.key = std::move(key);
  e.type = "book";
  e.names["author"] = std::move(authors);
  Date d;
  DateParts p;
  p.year = year;
  p.has_year = true;
  d.start = p;
  e.dates["issued"] = d;
  e.ordinary["title"] = RichText::plain(std::move(title));
  e.ordinary["publisher"] = RichText::plain("Example Press");
  return e;
}

Style parse(const std::string& text) {
  auto r = parse_style(text);
  if (auto* e = std::get_if<ParseError>(&r)) ADD_FAILURE() << e->display();
  return std::get<Style>(r);
}

std::string wrap_style(const std::string& citation, const std::string& extra = "") {
  return "<style xmlns=\"http://purl.org/net/xbiblio/csl\" class=\"in-text\" version=\"1.0\"><info><title>T</title>"
         "</info>" +
         extra + "<citation><layout>" + citation + "</layout></citation></style>";
}

// Renders one citation per item list and returns the plain texts.
std::vector<std::string> cite(const Style& style, std::vector<std::vector<CitationItem>> citations, size_t offset = 0,
                              RunOutput* keep = nullptr) {
  Driver d(offset);
  for (auto& items : citations) d.citation({std::move(items), &style, std::nullopt, builtin_locales(), std::nullopt});
  RunOutput out = d.finish({&style, std::nullopt, builtin_locales()});
  std::vector<std::string> texts;
  for (auto& c : out.citations) texts.push_back(plain_text(c.children));
  if (keep) *keep = std::move(out);
  return texts;
}

CitationItem item(const Entry& e, std::optional<Purpose> purpose = std::nullopt) {
  CitationItem it;
  it.entry = &e;
  it.purpose = purpose;
  return it;
}

// The text of a citation with the part that belongs in a note marked as
// "^[...]".
std::string with_notes(const std::vector<ElemChild>& children) {
  std::string out;
  for (auto& c : children) {
    if (auto* e = std::get_if<Element>(&c.value)) {
      bool note = e->meta && e->meta->kind == MetaTag::Note;
      out += note ? "^[" + with_notes(e->children) + "]" : with_notes(e->children);
    } else {
      out += plain_text({c});
    }
  }
  return out;
}

TEST(Processor, FiveFormsInEveryStyleClass) {
  Entry doe = book("doe", {person("Doe", "Jane")}, 2000, "A Book");
  struct Case {
    const char* style;
    std::optional<Purpose> purpose;
    const char* expected;
  };
  const Case cases[] = {
      // Author-date.
      {"american-psychological-association", std::nullopt, "(Doe, 2000)"},
      {"american-psychological-association", Purpose::Prose, "Doe (2000)"},
      {"american-psychological-association", Purpose::Full, "Doe, J. (2000). A Book. Example Press."},
      {"american-psychological-association", Purpose::Author, "Doe"},
      {"american-psychological-association", Purpose::Year, "2000"},
      // Numeric: the citation names nobody, so the names come from the
      // bibliography.
      {"institute-of-electrical-and-electronics-engineers", std::nullopt, "[1]"},
      {"institute-of-electrical-and-electronics-engineers", Purpose::Prose, "Doe [1]"},
      {"institute-of-electrical-and-electronics-engineers", Purpose::Full, "[1] J. Doe, A Book. Example Press, 2000."},
      {"institute-of-electrical-and-electronics-engineers", Purpose::Author, "Doe"},
      {"institute-of-electrical-and-electronics-engineers", Purpose::Year, "2000"},
      // Label.
      {"alphanumeric", std::nullopt, "[Doe00]"},
      {"alphanumeric", Purpose::Prose, "Doe [Doe00]"},
      {"alphanumeric", Purpose::Full, "[Doe00] Doe, J. A Book. Example Press, 2000."},
      {"alphanumeric", Purpose::Author, "Doe"},
      {"alphanumeric", Purpose::Year, "2000"},
      // Author-page.
      {"modern-language-association", std::nullopt, "(Doe)"},
      {"modern-language-association", Purpose::Prose, "Doe"},
      {"modern-language-association", Purpose::Full, "Doe, Jane. A Book. Example Press, 2000."},
      {"modern-language-association", Purpose::Author, "Doe"},
      {"modern-language-association", Purpose::Year, "2000"},
      // Note: the rest of a prose citation goes in a note.
      {"chicago-notes", std::nullopt, "Jane Doe, A Book (Example Press, 2000)."},
      {"chicago-notes", Purpose::Prose, "Jane Doe^[A Book (Example Press, 2000).]"},
      {"chicago-notes", Purpose::Full, "Doe, Jane. A Book. Example Press, 2000."},
      {"chicago-notes", Purpose::Author, "Jane Doe"},
      {"chicago-notes", Purpose::Year, "2000"},
  };
  for (auto& c : cases) {
    const Style& style = BuiltinStyle::by_name(c.style)->style();
    RunOutput out;
    cite(style, {{item(doe, c.purpose)}}, 0, &out);
    ASSERT_EQ(out.citations.size(), 1u);
    EXPECT_EQ(with_notes(out.citations[0].children), c.expected)
        << c.style << " purpose " << (c.purpose ? int(*c.purpose) : -1);
  }
}

// A Chinese name in the shipped styles: family name first and given name
// whole, with no space and no separator between them, in cites and entries
// alike, while the Latin name beside it keeps each style's order and
// initials.
TEST(Processor, ChineseNamesInTheShippedStyles) {
  Entry wang = book("wang", {person("王", "小明")}, 2000, "A Book");
  Entry two = book("two", {person("王", "小明"), person("Doe", "Jane")}, 2001, "B Book");
  struct Case {
    const char* style;
    const char* cite;
    const char* entry;
  };
  const Case cases[] = {
      {"apa", "(王, 2000)", "王小明, & Doe, J. (2001). B Book. Example Press."},
      {"nature", "1", "1. 王小明 & Doe, J. B Book. (Example Press, 2001)."},
      {"harvard-cite-them-right", "(王, 2000)", "王小明 and Doe, J. (2001) B Book. Example Press."},
      {"alphanumeric", "[王00]", "[王D01] 王小明, and Doe, J. B Book. Example Press, 2001."},
      {"ieee", "[1]", "[1] 王小明 and J. Doe, B Book. Example Press, 2001."},
      {"vancouver", "(1)", "1. 王小明, Doe J. B Book. Example Press; 2001. "},
      {"chicago-author-date", "(王 2000)", "王小明, and Jane Doe. 2001. B Book. Example Press."},
      {"chicago-notes", "王小明, A Book (Example Press, 2000).", "王小明, and Jane Doe. B Book. Example Press, 2001."},
      {"mla", "(王)", "王小明, and Jane Doe. B Book. Example Press, 2001."},
  };
  for (auto& c : cases) {
    const Style& style = BuiltinStyle::by_name(c.style)->style();
    EXPECT_EQ(cite(style, {{item(wang)}}), std::vector<std::string>{c.cite}) << c.style;
    EXPECT_EQ(cite(style, {{item(two, Purpose::Full)}}), std::vector<std::string>{c.entry}) << c.style;
  }
}

TEST(Processor, FormsKeepSuffixesLocatorsAndRaisedNumbers) {
  Entry a = book("a", {person("Doe", "Jane")}, 2000, "A");
  Entry b = book("b", {person("Doe", "Jane")}, 2000, "B");
  Entry three = book("three", {person("Doe", "Jane"), person("Roe", "Rick"), person("Moe", "Mia")}, 2001, "C");
  Entry undated = book("undated", {person("Poe", "Pat")}, 0, "D");
  undated.dates.clear();
  auto paged = [](const Entry& e, std::optional<Purpose> p) {
    CitationItem it = item(e, p);
    it.locator = Locator{"page", "42", 0};
    return it;
  };
  const Style& apa = BuiltinStyle::by_name("apa")->style();
  // The year suffix that tells the two works apart stays with the year.
  EXPECT_EQ(cite(apa, {{item(a, Purpose::Year)}, {item(b, Purpose::Prose)}, {item(undated, Purpose::Year)}}),
            (std::vector<std::string>{"2000a", "Doe (2000b)", "n.d."}));
  // A sentence joins the names with "and" where the citation has "&".
  Entry two = book("two", {person("Doe", "Jane"), person("Roe", "Rick")}, 2002, "E");
  EXPECT_EQ(cite(apa, {{item(two)}, {item(two, Purpose::Prose)}, {item(two, Purpose::Author)}}),
            (std::vector<std::string>{"(Doe & Roe, 2002)", "Doe and Roe (2002)", "Doe & Roe"}));
  // A page goes with the rest of a prose citation.
  const Style& mla = BuiltinStyle::by_name("mla")->style();
  EXPECT_EQ(cite(mla, {{paged(a, std::nullopt)}, {paged(a, Purpose::Prose)}}),
            (std::vector<std::string>{"(Doe 42)", "Doe (42)"}));
  const Style& ieee = BuiltinStyle::by_name("ieee")->style();
  // A normal cite beside one with a purpose keeps its brackets.
  EXPECT_EQ(cite(ieee, {{item(three, Purpose::Author)}, {item(a, Purpose::Author), item(three)}}),
            (std::vector<std::string>{"Doe, Roe, and Moe", "[1], Doe"}));
  // A raised number follows the names without a space.
  const Style& nature = BuiltinStyle::by_name("nature")->style();
  RunOutput out;
  cite(nature, {{item(a, Purpose::Prose)}, {item(a, Purpose::Author)}}, 0, &out);
  EXPECT_EQ(plain_text(out.citations[0].children), "Doe1");
  EXPECT_EQ(plain_text(out.citations[1].children), "Doe");
  // A later citation of the same work in a note style names the author as
  // its short note does and puts the rest of that note in the note.
  const Style& notes = BuiltinStyle::by_name("chicago-notes")->style();
  cite(notes, {{item(a)}, {item(b)}, {item(a, Purpose::Prose)}}, 0, &out);
  EXPECT_EQ(with_notes(out.citations[2].children), "Doe^[A.]");
}

// A prose cite in a note style keeps its note in every position: where the
// position's cite is the names alone (an ibid that repeats the author), the
// note holds that cite, not nothing, and whatever else the position gives
// (the "ibid" term, a locator) stands in the note without the punctuation
// that joined it to the names. In an in-text style the names stand before
// the rest of the cite as ever.
TEST(Processor, AProseCiteKeepsWhatItsPositionGives) {
  Entry a = book("a", {person("Knuth", "Donald")}, 1984, "Literate Programming");
  CitationItem paged = item(a, Purpose::Prose);
  paged.locator = Locator{"page", "97", 0};
  struct Case {
    const char* style;
    const char* ibid;
    const char* ibid_with_locator;
  } cases[] = {
      {"chicago-notes", "Knuth^[Knuth.]", "Knuth^[97.]"},
      {"chicago-shortened-notes", "Knuth^[Knuth.]", "Knuth^[97.]"},
      {"modern-humanities-research-association", "Knuth^[Knuth.]", "Knuth^[p. 97.]"},
      {"gb-7714-2015-note", "KNUTH^[\u540c\u4e0a.]", "KNUTH^[\u540c\u4e0a97.]"},
      {"apa", "Knuth (1984)", "Knuth (1984, p. 97)"},
      {"ieee", "Knuth [1]", "Knuth [1, p. 97]"},
  };
  for (auto& c : cases) {
    RunOutput out;
    cite(BuiltinStyle::by_name(c.style)->style(),
         {{item(a, Purpose::Prose)}, {item(a)}, {item(a, Purpose::Prose)}, {paged}}, 0, &out);
    ASSERT_EQ(out.citations.size(), 4u) << c.style;
    EXPECT_EQ(with_notes(out.citations[2].children), c.ibid) << c.style;
    EXPECT_EQ(with_notes(out.citations[3].children), c.ibid_with_locator) << c.style;
  }
}

// A citation of many authors groups its cites in one pass: 200,000 cites
// of 100,000 authors, each cited twice far apart, come together by author.
TEST(Processor, ACitationOfManyAuthorsGroupsInOnePass) {
  const size_t authors = 100000;
  std::vector<Entry> entries;
  entries.reserve(2 * authors);
  for (size_t k = 0; k < 2 * authors; k++)
    entries.push_back(book("i" + std::to_string(k), {person("A" + std::to_string(k % authors), "")},
                           2000 + int64_t(k / authors), "T"));
  std::vector<CitationItem> items;
  for (const Entry& e : entries) items.push_back(item(e));
  Style style = parse(
      "<style xmlns=\"http://purl.org/net/xbiblio/csl\" class=\"in-text\" version=\"1.0\"><info><title>T</title>"
      "</info><citation collapse=\"year\"><layout delimiter=\"; \"><group delimiter=\" \"><names "
      "variable=\"author\"/><date variable=\"issued\"><date-part name=\"year\"/></date></group></layout></citation>"
      "</style>");
  auto start = std::chrono::steady_clock::now();
  auto texts = cite(style, {std::move(items)});
  // Sanitized builds run several times slower; a cost of the square of the
  // cites would take hours all the same.
  constexpr int kSlower = lanyx_test::kSanitizedSlower;
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(40) * kSlower);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].substr(0, 29), "A0 2000, 2001; A1 2000, 2001;");
  EXPECT_NE(texts[0].find("; A99999 2000, 2001"), std::string::npos);
}

TEST(Processor, CustomLocatorIsAPlaceholderComparedByIdentity) {
  Style style =
      parse(wrap_style("<choose><if position=\"ibid-with-locator\"><text value=\"IBID-LOC \"/></if>"
                       "<else-if position=\"ibid\"><text value=\"IBID \"/></else-if></choose>"
                       "<text variable=\"title\"/><label variable=\"locator\" prefix=\" \" suffix=\" \"/>"
                       "<text variable=\"locator\" prefix=\" at \"/>"));
  Entry doe = book("doe", {person("Doe", "Jane")}, 2000, "A Book");
  auto with = [&](unsigned id) {
    CitationItem it = item(doe);
    Locator l;
    l.type = "custom";
    l.value = "ignored";
    l.identity = id;
    it.locator = l;
    return it;
  };
  RunOutput out;
  auto texts = cite(style, {{with(1)}, {with(1)}, {with(2)}}, 0, &out);
  EXPECT_EQ(texts[0], "A Book at ");
  EXPECT_EQ(texts[1], "IBID A Book at ");
  EXPECT_EQ(texts[2], "IBID-LOC A Book at ");
  // The payload's place: a placeholder with the item's index.
  bool found = false;
  std::function<void(const std::vector<ElemChild>&)> walk = [&](const std::vector<ElemChild>& cs) {
    for (auto& c : cs) {
      if (auto* p = std::get_if<Placeholder>(&c.value)) found = found || p->index == 0;
      if (auto* e = std::get_if<Element>(&c.value)) walk(e->children);
    }
  };
  walk(out.citations[0].children);
  EXPECT_TRUE(found);
}

TEST(Processor, MetaTagsOffsetsAndHiddenItems) {
  const Style& ieee = BuiltinStyle::by_name("ieee")->style();
  Entry a = book("a", {person("Doe", "Jane")}, 2000, "A");
  Entry b = book("b", {person("Roe", "Rick")}, 2001, "B");
  CitationItem hidden = item(b);
  hidden.hidden = true;
  RunOutput out;
  auto texts = cite(ieee, {{item(a)}, {hidden}, {item(b), item(a)}}, 5, &out);
  EXPECT_EQ(texts[0], "[6]");
  EXPECT_EQ(texts[1], "");
  EXPECT_EQ(texts[2], "[6], [7]");
  EXPECT_TRUE(has_meta(out.citations[0].children, MetaTag::CitationNumber));
  EXPECT_TRUE(has_meta(out.citations[0].children, MetaTag::Entry));
  EXPECT_FALSE(has_meta(out.citations[1].children, MetaTag::Entry));
  // The entry tag carries the index of the item in its request.
  std::vector<size_t> indices;
  for (auto& c : out.citations[2].children)
    if (auto* e = std::get_if<Element>(&c.value); e && e->meta && e->meta->kind == MetaTag::Entry)
      indices.push_back(e->meta->index);
  EXPECT_EQ(indices, (std::vector<size_t>{1, 0}));
  ASSERT_TRUE(out.bibliography);
  ASSERT_EQ(out.bibliography->items.size(), 2u);
  EXPECT_EQ(out.bibliography->items[0].key, "a");
  EXPECT_EQ(out.bibliography->items[1].key, "b");
  ASSERT_TRUE(out.bibliography->items[0].first_field);
  // The label stands apart from the content, which starts after it.
  EXPECT_EQ(plain_text({*out.bibliography->items[0].first_field}), "[6]");
  EXPECT_EQ(plain_text(out.bibliography->items[0].content).find("[6]"), std::string::npos);
}

TEST(Processor, LocaleChoiceAndFallback) {
  Style plain = parse(wrap_style("<text term=\"and\"/>"));
  Style german = parse(
      "<style xmlns=\"http://purl.org/net/xbiblio/csl\" class=\"note\" version=\"1.0\" default-locale=\"de-DE\">"
      "<citation><layout><text term=\"and\"/></layout></citation></style>");
  struct Case {
    const Style* style;
    std::optional<std::string> requested;
    const char* chosen;
  };
  const Case cases[] = {
      {&plain, "de-AT", "de-AT"}, {&plain, "de", "de-DE"},         {&plain, "pt", "pt-PT"},
      {&plain, "xx", "en-US"},    {&plain, std::nullopt, "en-US"}, {&german, "fr-FR", "de-DE"},
  };
  for (auto& c : cases) {
    auto chain = detail::make_locale_chain(c.style->data(), c.requested, builtin_locales());
    EXPECT_EQ(chain.lang, c.chosen) << c.requested.value_or("none");
  }
  Entry doe = book("doe", {person("Doe", "Jane")}, 2000, "A");
  Driver d;
  d.citation({{item(doe)}, &plain, "de-AT", builtin_locales(), std::nullopt});
  auto out = d.finish({&plain, "de-AT", builtin_locales()});
  EXPECT_EQ(plain_text(out.citations[0].children), "und");

  // A style's own term that holds only line-broken white space is empty and
  // still overrides the locale file; a term with a leading space keeps it.
  Style own = parse(wrap_style("<text term=\"and\" prefix=\"[\" suffix=\"]\"/><text term=\"et-al\"/>",
                               "<locale><terms><term name=\"and\">\n    </term>"
                               "<term name=\"et-al\"> [et al.]</term></terms></locale>"));
  EXPECT_EQ(cite(own, {{item(doe)}}), std::vector<std::string>{" [et al.]"});
}

TEST(Processor, CitationLabelRule) {
  Style style = parse(wrap_style("<text variable=\"citation-label\"/>"));
  Entry one = book("one", {person("Knuth", "Donald")}, 1984, "T");
  Entry two = book("two", {person("Knuth", "D"), person("Lamport", "L")}, 1984, "T");
  Entry four =
      book("four", {person("Knuth", "D"), person("Lamport", "L"), person("Moss", "M"), person("Nix", "N")}, 1984, "T");
  Entry again = book("again", {person("Knuth", "Don")}, 1984, "U");
  auto texts = cite(style, {{item(one)}, {item(two)}, {item(four)}, {item(again)}});
  EXPECT_EQ(texts, (std::vector<std::string>{"Knu84a", "KL84", "KLM+84", "Knu84b"}));
}

TEST(Processor, BrokenStylesSayWhatAndWhere) {
  struct Case {
    std::string text;
    std::string message;
    int line;
  };
  const std::string head = "<style xmlns=\"http://purl.org/net/xbiblio/csl\" class=\"in-text\" version=\"1.0\">\n";
  const Case cases[] = {
      {head + "<citation><layout>\n<text value=\"x\">\n</layout></citation></style>", "invalid XML", 4},
      {head + "<citation><layout>\n<text value=\"x\" colour=\"red\"/></layout></citation></style>",
       "unknown attribute `colour` on `text`", 3},
      {head + "<citation><layout>\n<text macro=\"nowhere\"/></layout></citation></style>", "undefined macro `nowhere`",
       3},
      {head + "<macro name=\"a\"><text macro=\"b\"/></macro>\n<macro name=\"b\"><text macro=\"a\"/></macro>\n"
              "<citation><layout><text macro=\"a\"/></layout></citation></style>",
       "macro `a` calls itself (a -> b -> a)", 2},
      {head + "<info><title>D</title>\n<link rel=\"independent-parent\" href=\"http://example.com/apa\"/></info>"
              "</style>",
       "dependent styles are not supported (the parent is `http://example.com/apa`)", 2},
      {head + "<citation><layout><bogus/></layout></citation></style>", "unknown element `bogus`", 2},
      {"<!DOCTYPE style [<!ENTITY x \"y\">]>\n" + head + "</style>", "document type declarations are not allowed", 1},
  };
  for (auto& c : cases) {
    auto r = parse_style(c.text);
    auto* e = std::get_if<ParseError>(&r);
    ASSERT_NE(e, nullptr) << c.message;
    EXPECT_NE(e->message.find(c.message), std::string::npos) << e->display();
    EXPECT_EQ(e->line, c.line) << e->display();
    EXPECT_GE(e->column, 1);
  }
}

TEST(Processor, NumbersStayDigitStrings) {
  Style style = parse(
      wrap_style("<group delimiter=\"|\"><number variable=\"volume\"/><number variable=\"volume\" form=\"roman\"/>"
                 "<number variable=\"volume\" form=\"ordinal\"/></group>"));
  Entry e = book("e", {person("Doe", "J")}, 2000, "T");
  e.numbers["volume"] = "1234567890123456789012345678901234567890";
  auto texts = cite(style, {{item(e)}});
  std::string v = "1234567890123456789012345678901234567890";
  EXPECT_EQ(texts[0], v + "|" + v + "|" + v);
  e.numbers["volume"] = "4";
  texts = cite(style, {{item(e)}});
  EXPECT_EQ(texts[0], "4|iv|4th");
}

// A source that ends a name list with "and others" (BibLaTeX) says the
// list is incomplete: it reads "et al." whatever the et-al rules would show.
TEST(Processor, AListTheSourceEndedWithAndOthersEndsInEtAl) {
  Style style =
      parse(wrap_style("<names variable=\"author\"><name and=\"text\" et-al-min=\"3\" et-al-use-first=\"1\" "
                       "et-al-use-last=\"true\" initialize-with=\". \"/></names>"));
  Entry two = book("two", {person("Doe", "Jane"), person("Roe", "Rich")}, 2000, "T");
  Entry three = book("three", {person("Doe", "Jane"), person("Roe", "Rich"), person("Poe", "Pat")}, 2000, "T");
  Entry plain = two;
  plain.key = "plain";
  two.et_al = {"author"};
  three.et_al = {"author"};
  auto texts = cite(style, {{item(plain)}, {item(two)}, {item(three)}});
  EXPECT_EQ(texts[0], "J. Doe and R. Roe");
  // No "and" before the last name shown: it is not the last author.
  EXPECT_EQ(texts[1], "J. Doe, R. Roe, et al.");
  // Truncated by the style: the last name known is not the last author, so
  // et-al-use-last does not name it.
  EXPECT_EQ(texts[2], "J. Doe et al.");
}

// A bibliography file's open range ("2019/..", BibLaTeX and YAML) reads as
// a range with no end, not as the single year; an open start has nothing to
// show before the dash, so the known end stands alone.
TEST(Processor, AnOpenIsoRangePrintsItsDash) {
  Style style = parse(wrap_style("<date variable=\"issued\"><date-part name=\"year\"/></date>"));
  auto cited = [&](const char* iso) {
    auto d = parse_iso_date(iso);
    EXPECT_TRUE(std::holds_alternative<Date>(d)) << iso;
    Entry e = book("e", {person("Doe", "J")}, 2000, "T");
    e.dates["issued"] = std::get<Date>(d);
    return cite(style, {{item(e)}})[0];
  };
  EXPECT_EQ(cited("2019/.."), "2019\u2013");
  EXPECT_EQ(cited("2019/"), "2019\u2013");
  EXPECT_EQ(cited("2019/2021"), "2019\u20132021");
  EXPECT_EQ(cited("../2020"), "2020");
}

TEST(Processor, DataReaderReadsAliasesAndInstitutions) {
  DataNode o;
  o.kind = DataNode::Object;
  auto str = [](std::string s) {
    DataNode n;
    n.kind = DataNode::String;
    n.scalar = std::move(s);
    return n;
  };
  DataNode author;
  author.kind = DataNode::Object;
  author.fields.emplace_back("family", str("Acme Corp"));
  DataNode yes;
  yes.kind = DataNode::Bool;
  yes.boolean = true;
  author.fields.emplace_back("isInstitution", yes);
  DataNode authors;
  authors.kind = DataNode::Array;
  authors.items.push_back(author);
  o.fields.emplace_back("id", str("x"));
  o.fields.emplace_back("author", authors);
  o.fields.emplace_back("journalAbbreviation", str("J. Ex."));
  o.fields.emplace_back("shortTitle", str("<i>Short</i>"));
  auto e = read_entry(o);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->key, "x");
  EXPECT_EQ(e->name_list("author")->at(0).literal, "Acme Corp");
  EXPECT_EQ(e->text("container-title-short")->to_plain(), "J. Ex.");
  ASSERT_TRUE(e->text("title-short"));
  EXPECT_EQ(e->text("title-short")->nodes[0].kind, RichText::Italic);
}

}  // namespace
}  // namespace lanyx_csl
