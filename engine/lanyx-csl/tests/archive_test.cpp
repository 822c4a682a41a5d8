// The built-in archive: every style and locale parses, names and titles are
// as the archive table says.
#include "lanyx_csl/archive.hpp"

#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <string>

#include "../src/style_ast.hpp"
#include "json_data.hpp"
#include "lanyx_csl/data.hpp"
#include "lanyx_csl/driver.hpp"
#include "lanyx_csl/locale.hpp"

namespace lanyx_csl {
namespace {

TEST(Archive, EveryStyleParsesAsAnIndependentStyle) {
  ASSERT_EQ(BuiltinStyle::all().size(), 80u);
  for (auto s : BuiltinStyle::all()) {
    auto r = parse_style(s.text());
    auto* err = std::get_if<ParseError>(&r);
    EXPECT_EQ(err, nullptr) << s.names()[0] << ": " << (err ? err->display() : "");
    EXPECT_FALSE(s.title().empty()) << s.names()[0];
  }
}

TEST(Archive, NamesAliasesAndTitles) {
  std::set<std::string> seen;
  size_t names = 0;
  for (auto s : BuiltinStyle::all()) {
    for (auto n : s.names()) {
      EXPECT_TRUE(seen.insert(std::string(n)).second) << n;
      auto found = BuiltinStyle::by_name(n);
      ASSERT_TRUE(found) << n;
      EXPECT_EQ(found->index(), s.index());
      names++;
    }
  }
  EXPECT_EQ(names, 93u);
  struct Case {
    size_t index;
    std::vector<std::string_view> names;
  };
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
    EXPECT_EQ(std::vector<std::string_view>(got.begin(), got.end()), c.names) << c.index;
  }
  EXPECT_EQ(BuiltinStyle(23).title(), "BMJ");
  EXPECT_EQ(BuiltinStyle(22).title(), "Bristol University Press");
  EXPECT_FALSE(BuiltinStyle::by_name("APA"));
  EXPECT_FALSE(BuiltinStyle::by_name(""));
  EXPECT_TRUE(BuiltinStyle::by_name("deutsche-gesellschaft-f\xc3\xbcr-psychologie"));
}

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
  auto person = [](const char* family, const char* given) {
    Name n;
    n.family = family;
    n.given = given;
    return n;
  };
  auto date = [](int64_t y, int m) {
    Date d;
    DateParts p;
    p.year = y;
    p.month = m;
    p.has_year = true;
    d.start = p;
    return d;
  };
  std::vector<Entry> out(5);
  out[0].key = "book";
  out[0].type = "book";
  out[0].names["author"] = {person("Doe", "Jane"), person("van Roe", "Rick")};
  out[0].ordinary["title"] = RichText::parse("A <i>Book</i> about Things");
  out[0].ordinary["publisher"] = RichText::plain("Example Press");
  out[0].ordinary["publisher-place"] = RichText::plain("Bristol");
  out[0].dates["issued"] = date(2001, 0);
  out[1].key = "article";
  out[1].type = "article-journal";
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
  Name inst;
  inst.literal = "Institute of Things";
  out[3].names["author"] = {inst};
  out[3].ordinary["title"] = RichText::plain("Annual Report");
  out[3].numbers["number"] = "7";
  out[3].dates["issued"] = date(2020, 0);
  out[4].key = "web";
  out[4].type = "webpage";
  out[4].ordinary["title"] = RichText::plain("A Page");
  out[4].ordinary["URL"] = RichText::plain("https://example.com/page");
  out[4].dates["accessed"] = date(2024, 2);
  return out;
}

TEST(Archive, EveryStyleRendersCitationsAndBibliography) {
  auto entries = sample_entries();
  for (auto s : BuiltinStyle::all()) {
    Driver d;
    CitationRequest all{{}, &s.style(), std::nullopt, builtin_locales(), std::nullopt};
    for (auto& e : entries) {
      CitationItem it;
      it.entry = &e;
      all.items.push_back(it);
      CitationItem one = it;
      Locator l;
      l.value = "23";
      one.locator = l;
      d.citation({{one}, &s.style(), std::nullopt, builtin_locales(), std::nullopt});
    }
    d.citation(all);
    RunOutput out = d.finish({&s.style(), std::nullopt, builtin_locales()});
    ASSERT_EQ(out.citations.size(), entries.size() + 1) << s.names()[0];
    for (auto& c : out.citations) EXPECT_FALSE(plain_text(c.children).empty()) << s.names()[0];
    if (s.style().has_bibliography()) {
      ASSERT_TRUE(out.bibliography) << s.names()[0];
      EXPECT_EQ(out.bibliography->items.size(), entries.size()) << s.names()[0];
      for (auto& item : out.bibliography->items) EXPECT_FALSE(plain_text(item.content).empty()) << s.names()[0];
    } else {
      EXPECT_FALSE(out.bibliography) << s.names()[0];
    }
  }
}

// The text of a citation as a reader sees it, the supplement standing where
// its placeholder is; the part a prose cite puts in a note is read apart.
void reader_text(const std::vector<ElemChild>& children, const std::string& supplement, std::string& text,
                 std::vector<std::string>& notes) {
  for (auto& c : children) {
    if (auto* t = std::get_if<FormattedText>(&c.value)) {
      text += t->text;
    } else if (auto* l = std::get_if<Link>(&c.value)) {
      text += l->text.text;
    } else if (auto* m = std::get_if<MathPiece>(&c.value)) {
      text += m->markup;
    } else if (std::get_if<Placeholder>(&c.value)) {
      text += supplement;
    } else if (auto* e = std::get_if<Element>(&c.value)) {
      if (e->meta && e->meta->kind == MetaTag::Note) {
        std::string note;
        reader_text(e->children, supplement, note, notes);
        notes.push_back(std::move(note));
      } else {
        reader_text(e->children, supplement, text, notes);
      }
    }
  }
}

// What is plainly wrong in a citation's text, whatever the style: each
// fault by its kind, with the text it shows in.
struct Shape {
  std::string name;
  std::string citations;              // CSL-JSON cite lists, as the rule tests write them
  std::vector<std::string> families;  // each must show in the last citation
  std::vector<std::string> locators;  // each must stand clear of the text before it
};

bool ends_with_space(std::string_view s) { return s.ends_with(" ") || s.ends_with("\xc2\xa0"); }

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
    for (std::string open : {"(", "["})
      for (std::string gap : {"", " "})
        if (text.find(open + gap + d) != std::string::npos) out.insert("stray delimiter");
    for (std::string after : {")", "]", ",", ";"})
      for (std::string gap : {"", " "})
        if (text.find(d + gap + after) != std::string::npos) out.insert("stray delimiter");
    std::string_view t = text;
    while (ends_with_space(t)) t.remove_suffix(t.ends_with(" ") ? 1 : 2);
    if (t.ends_with(d)) out.insert("stray delimiter");
  }
  for (const char* empty : {"()", "( )", "[]", "[ ]"})
    if (text.find(empty) != std::string::npos) out.insert("empty brackets");
  // A locator or supplement run into the word or the bracket before it.
  for (auto& loc : shape.locators)
    for (size_t at = text.find(loc); at != std::string::npos; at = text.find(loc, at + 1)) {
      if (at == 0) continue;
      unsigned char before = text[at - 1];
      if (std::isalnum(before) || before == ')' || before == ']' || before == '.') out.insert("locator run in");
      // A year straight after a locator and a comma reads as another page
      // ("1999, 328, 2000, 475").
      size_t end = at + loc.size();
      while (end < text.size() && (text[end] == ',' || text[end] == ' ')) end++;
      size_t digits = end;
      while (digits < text.size() && std::isdigit((unsigned char)text[digits])) digits++;
      if (end > at + loc.size() && text[at + loc.size()] == ',' && digits - end == 4) out.insert("locator runs on");
    }
  // A year straight after a run of collapsed year suffixes and a comma
  // reads as one more of them ("2000a, b, 2001").
  static const std::regex suffix_run("[,;] ?[a-z](\xe2\x80\x93[a-z])?, ?[0-9]");
  if (std::regex_search(text, suffix_run)) out.insert("suffix run runs on");
  // A name in capitals is still the name.
  std::string upper = text;
  for (char& ch : upper) ch = char(std::toupper((unsigned char)ch));
  if (names_expected)
    for (auto& f : shape.families) {
      std::string f_upper = f;
      for (char& ch : f_upper) ch = char(std::toupper((unsigned char)ch));
      if (upper.find(f_upper) == std::string::npos) out.insert("missing name " + f);
    }
  return out;
}

// Every built-in style, tried on the cite shapes its users write. A style
// whose own design makes a check wrong is listed with the check and why;
// the list stays exact (a listed fault that no longer shows fails too).
TEST(Archive, EveryStyleCitesEachShapeWithoutPlainFaults) {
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
  const std::string supplement = "chap. 3";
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
      // An ibid names no author: it points at the cite before it.
      {"ibid with a locator",
       R"([[{"id": "knuth", "locator": "5", "note": 1}], [{"id": "knuth", "locator": "7", "note": 2}]])",
       {},
       {"7"}},
      {"ibid with a supplement",
       R"([[{"id": "knuth", "supplement": true, "note": 1}], [{"id": "knuth", "supplement": true, "note": 2}]])",
       {},
       {supplement}},
  };
  // Styles whose design makes a check wrong, by style and fault.
  const std::map<std::pair<std::string, std::string>, std::string> by_design = {
      {{"american-medical-association", "locator run in"}, "the style sets the page right after its label: 1(p475)"},
      {{"copernicus", "locator run in"}, "the style writes \"p.\" right before every locator: p.328"},
      {{"copernicus", "missing name Roe"}, "the style cites a web page by its title"},
      {{"copernicus", "missing name Poe"}, "the style cites a web page by its title"},
      {{"pensoft", "locator runs on"},
       "the style joins every cite with \", \" and sets no other delimiter for what follows a group"},
      {{"modern-language-association", "locator run in"}, "the style joins a label and its number unspaced: chap.5"},
      {{"taylor-and-francis-national-library-of-medicine", "locator run in"},
       "the style sets the page right after its label: p.475"},
  };
  std::set<std::pair<std::string, std::string>> seen_by_design;
  for (auto s : BuiltinStyle::all()) {
    std::string style_name(s.names()[0]);
    const Style& style = s.style();
    // Numeric and label styles cite without names; the others must show
    // every author they cite.
    bool shows_names = false;
    {
      Driver d;
      CitationItem it;
      it.entry = &entries->back();
      d.citation({{it}, &style, std::nullopt, builtin_locales(), std::nullopt});
      RunOutput out = d.finish({&style, std::nullopt, builtin_locales()});
      shows_names = plain_text(out.citations[0].children).find("Knuth") != std::string::npos;
    }
    for (auto& shape : shapes) {
      bool ibid = shape.name.starts_with("ibid");
      if (ibid && !style.data().note) continue;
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
      std::string text;
      std::vector<std::string> notes;
      reader_text(out.citations.back().children, supplement, text, notes);
      bool names =
          shape.name != "year form" && (shows_names || shape.name == "author form" || shape.name == "prose form");
      auto faults = faults_of(text, shape, names);
      for (auto& note : notes) {
        Shape part = shape;
        part.families.clear();
        for (auto& f : faults_of(note, part, false)) faults.insert("note: " + f);
      }
      for (auto& f : faults) {
        auto key = std::make_pair(style_name, f);
        if (by_design.count(key)) {
          seen_by_design.insert(key);
          continue;
        }
        ADD_FAILURE() << style_name << ", " << shape.name << ": " << f << " in \"" << text << "\"";
      }
    }
  }
  for (auto& [key, why] : by_design)
    EXPECT_TRUE(seen_by_design.count(key)) << key.first << " no longer shows \"" << key.second << "\" (" << why << ")";
}

}  // namespace
}  // namespace lanyx_csl
