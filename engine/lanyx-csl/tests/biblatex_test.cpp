// The BibLaTeX parser against small files of our own: the entries they give,
// as a committed text dump, and every kind of error with its byte range.
#include "lanyx_csl/biblatex.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>

#include "dump.hpp"
#include "sanitized.hpp"

namespace lanyx_csl::biblatex {
namespace {

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(BibLatex, FilesGiveTheCommittedEntries) {
  std::string dir = LANYX_CSL_TEST_DATA "/biblatex/";
  std::string got;
  for (const char* name : {"names", "dates", "inherit", "strings", "markup", "fields"}) {
    std::string text = read_file(dir + name + ".bib");
    ASSERT_FALSE(text.empty()) << name;
    auto r = parse(text);
    if (auto* errors = std::get_if<std::vector<Error>>(&r)) {
      FAIL() << name << ": " << errors->front().description << " at " << errors->front().start;
    }
    got += "== " + std::string(name) + "\n";
    for (const Entry& e : std::get<std::vector<Entry>>(r)) got += testing::dump(e);
  }
  if (const char* out = std::getenv("LANYX_CSL_WRITE_DUMP")) std::ofstream(out) << got;
  EXPECT_EQ(got, read_file(dir + "expected.txt"));
}

TEST(BibLatex, EntryTypesMapToCslTypes) {
  struct Case {
    const char* bib;
    const char* csl;
  };
  const Case cases[] = {
      {"@article{k, title={t}}", "article-journal"},
      {"@article{k, entrysubtype={magazine}}", "article-magazine"},
      {"@article{k, entrysubtype={newspaper}}", "article-newspaper"},
      {"@book{k,}", "book"},
      {"@mvbook{k,}", "book"},
      {"@inbook{k,}", "chapter"},
      {"@bookinbook{k,}", "chapter"},
      {"@suppbook{k,}", "chapter"},
      {"@booklet{k,}", "pamphlet"},
      {"@collection{k,}", "book"},
      {"@incollection{k,}", "chapter"},
      {"@dataset{k,}", "dataset"},
      {"@manual{k,}", "report"},
      {"@misc{k,}", "document"},
      {"@online{k,}", "webpage"},
      {"@patent{k,}", "patent"},
      {"@periodical{k,}", "periodical"},
      {"@proceedings{k,}", "book"},
      {"@inproceedings{k,}", "paper-conference"},
      {"@reference{k,}", "book"},
      {"@inreference{k,}", "entry"},
      {"@report{k,}", "report"},
      {"@software{k,}", "software"},
      {"@thesis{k,}", "thesis"},
      {"@phdthesis{k,}", "thesis"},
      {"@unpublished{k,}", "manuscript"},
      {"@artwork{k,}", "graphic"},
      {"@audio{k,}", "song"},
      {"@jurisdiction{k,}", "legal_case"},
      {"@legislation{k,}", "legislation"},
      {"@letter{k,}", "personal_communication"},
      {"@movie{k,}", "motion_picture"},
      {"@performance{k,}", "performance"},
      {"@review{k,}", "review"},
      {"@standard{k,}", "standard"},
      {"@ARTICLE{k,}", "article-journal"},
      {"@whatever{k,}", "document"},
  };
  for (const auto& c : cases) {
    auto r = parse(c.bib);
    ASSERT_TRUE(std::holds_alternative<std::vector<Entry>>(r)) << c.bib;
    const auto& entries = std::get<std::vector<Entry>>(r);
    ASSERT_EQ(entries.size(), 1u) << c.bib;
    EXPECT_EQ(entries[0].type, c.csl) << c.bib;
  }
}

// Math nested past the translation's depth stays as its source text.
TEST(BibLatex, DeepMathStaysSourceText) {
  std::string frac;
  for (int i = 0; i < 100000; i++) frac += "\\sqrt";
  auto r = parse("@misc{k, title = {$" + frac + " x$}}");
  ASSERT_TRUE(std::holds_alternative<std::vector<Entry>>(r));
  const RichText& title = std::get<std::vector<Entry>>(r)[0].ordinary.at("title").get();
  ASSERT_EQ(title.nodes.size(), 1u);
  EXPECT_EQ(title.nodes[0].kind, RichText::Text);
  EXPECT_EQ(title.nodes[0].text.size(), frac.size() + 4);
}

// A page field of many ranges is read in one pass: each "--" or "---" is
// one hyphen, at any count (180,000 here, near the longest value a file may
// hold, which a reader that edited the field in place at each range would
// take many seconds over).
TEST(BibLatex, ManyPageRangesReadInOnePass) {
  std::string pages, expected;
  for (int i = 0; i < 180000; i++) {
    pages += i % 2 ? "1---2," : "1--2,";
    expected += "1-2,";
  }
  pages += "3";
  expected += "3";
  auto r = parse("@misc{k, pages = {" + pages + "}}");
  ASSERT_TRUE(std::holds_alternative<std::vector<Entry>>(r));
  const Entry& e = std::get<std::vector<Entry>>(r)[0];
  EXPECT_EQ(*e.numbers.at("page"), expected);
  EXPECT_EQ(*e.numbers.at("page-first"), "1");
}

// An entry takes in the fields of an xdata or crossref parent of 200,000
// fields in one pass, keeping its own: an entry that looked through its
// fields for each field of the parent would take minutes.
TEST(BibLatex, ManyInheritedFieldsComeInInOnePass) {
  std::string fields;
  for (int i = 0; i < 200000; i++) fields += "f" + std::to_string(i) + " = {x},";
  for (const char* link : {"xdata", "crossref"}) {
    auto r = parse("@book{p, " + fields + " title = {Parent}, publisher = {Press}}\n@inbook{c, " + link +
                   " = {p}, title = {Child}}");
    ASSERT_TRUE(std::holds_alternative<std::vector<Entry>>(r)) << link;
    const Entry& child = std::get<std::vector<Entry>>(r)[1];
    EXPECT_EQ(child.text("title")->to_plain(), "Child") << link;
    EXPECT_EQ(child.text("publisher")->to_plain(), "Press") << link;
  }
}

// Years before 1000 and before the common era read alike from the date
// field and from the older year field.
TEST(BibLatex, EarlyYearsInEitherDateField) {
  struct Case {
    const char* field;
    int64_t year;
  } cases[] = {
      {"date = {950}", 950}, {"date = {-350}", -350}, {"date = {-0044-03-15}", -44},
      {"year = {950}", 950}, {"year = {-350}", -350},
  };
  for (const auto& c : cases) {
    auto r = parse(std::string("@book{k, ") + c.field + "}");
    ASSERT_TRUE(std::holds_alternative<std::vector<Entry>>(r)) << c.field;
    const Date& d = std::get<std::vector<Entry>>(r)[0].dates.at("issued").get();
    ASSERT_TRUE(d.start) << c.field;
    EXPECT_EQ(d.start->year, c.year) << c.field;
  }
}

// `n` books, each a crossref child of the one before, listed from the
// first parent down or from the last child up.
std::string crossref_chain(size_t n, bool parent_first, size_t from = 0) {
  std::string s;
  for (size_t k = 0; k < n; k++) {
    size_t i = from + (parent_first ? k : n - 1 - k);
    s += "@book{b" + std::to_string(i) + ", title = {Volume " + std::to_string(i) + "}";
    if (i > from) s += ", crossref = {b" + std::to_string(i - 1) + "}";
    if (i == from) s += ", publisher = {Root Press}, date = {1950}";
    s += "}\n";
  }
  return s;
}

// `n` books, each a crossref child of the one before and each with a field
// of its own, so that every entry takes in all the fields above it.
std::string widening_chain(size_t n, size_t field_bytes, bool parent_first) {
  std::string s;
  const std::string value(field_bytes, 'v');
  for (size_t k = 0; k < n; k++) {
    size_t i = parent_first ? k : n - 1 - k;
    s += "@book{b" + std::to_string(i) + ", f" + std::to_string(i) + " = {" + value + "}";
    if (i > 0) s += ", crossref = {b" + std::to_string(i - 1) + "}";
    s += "}\n";
  }
  return s;
}

// One rule for chains of inheritance in either order of listing: a chain of
// any length comes in whole, each entry taking its own parent's title as its
// book title and the root's fields through every level; what a file may
// not do is take in more fields than the bound allows, which a chain whose
// every level adds a field reaches at its 2,048th level in either order,
// refused there by name.
TEST(BibLatex, InheritanceChainsFollowOneRuleInEitherOrder) {
  for (bool parent_first : {true, false}) {
    for (size_t n : {2, 100, 1000}) {
      SCOPED_TRACE(std::string(parent_first ? "parent first, " : "child first, ") + std::to_string(n));
      auto r = parse(crossref_chain(n, parent_first));
      ASSERT_TRUE(std::holds_alternative<std::vector<Entry>>(r));
      EXPECT_EQ(std::get<std::vector<Entry>>(r).size(), n);
      for (const Entry& e : std::get<std::vector<Entry>>(r)) {
        size_t i = std::stoul(e.key.substr(1));
        EXPECT_EQ(e.text("title")->to_plain(), "Volume " + std::to_string(i));
        if (i == 0) continue;
        EXPECT_EQ(e.text("container-title")->to_plain(), "Volume " + std::to_string(i - 1)) << e.key;
        EXPECT_EQ(e.text("publisher")->to_plain(), "Root Press") << e.key;
        EXPECT_EQ(e.dates.at("issued")->start->year, 1950) << e.key;
      }
    }
    // Each level adds a field of 1,000 bytes: 400 levels take in 80,000
    // fields, 80 MB had they been copied.
    SCOPED_TRACE(parent_first ? "widening, parent first" : "widening, child first");
    auto within = parse(widening_chain(400, 1000, parent_first));
    ASSERT_TRUE(std::holds_alternative<std::vector<Entry>>(within));
    auto refused = parse(widening_chain(2100, 1, parent_first));
    ASSERT_TRUE(std::holds_alternative<std::vector<Error>>(refused));
    const Error& error = std::get<std::vector<Error>>(refused).front();
    EXPECT_EQ(error.description, "crossref or xdata inheritance too large at entry \"b2048\"");
    std::string text = widening_chain(2100, 1, parent_first);
    EXPECT_EQ(text.substr(error.start, text.find(',', error.start) - error.start), "@book{b2048");
  }
  // An xdata parent above a long chain reaches its every level.
  std::string mixed = crossref_chain(300, true) + "@xdata{x, note = {N}}\n";
  mixed.replace(mixed.find("@book{b0,"), 9, "@book{b0, xdata = {x},");
  auto r = parse(mixed);
  ASSERT_TRUE(std::holds_alternative<std::vector<Entry>>(r));
  for (const Entry& e : std::get<std::vector<Entry>>(r)) {
    if (e.key == "x") continue;
    EXPECT_EQ(e.text("note")->to_plain(), "N") << e.key;
  }
}

// Chains at hostile sizes: one chain of 100,000 entries comes in, in either
// order, in time linear in the file. Copying every level's fields again at
// each level below, or walking a chain again for each of its entries, would
// take minutes and gigabytes.
TEST(BibLatex, InheritanceAtHostileSizesStaysLinear) {
  constexpr int kSlower = lanyx_test::kSanitizedSlower;
  for (bool parent_first : {true, false}) {
    SCOPED_TRACE(parent_first ? "parent first" : "child first");
    const size_t n = 100000;
    std::string chain = crossref_chain(n, parent_first);
    auto start = std::chrono::steady_clock::now();
    auto r = parse(chain);
    ASSERT_TRUE(std::holds_alternative<std::vector<Entry>>(r));
    const auto& entries = std::get<std::vector<Entry>>(r);
    ASSERT_EQ(entries.size(), n);
    for (const Entry& e : entries) {
      if (e.key == "b" + std::to_string(n - 1)) {
        EXPECT_EQ(e.text("publisher")->to_plain(), "Root Press");
      }
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20) * kSlower);
  }
}

// A parent's every kind of field reaches its children as the parent's own
// value, not a copy: a `@collection` with a 70 KB abstract and 10,000
// `@incollection` children (700 MB had each child copied it) is read whole,
// and so is one of a 7 KB abstract. Each row gives a parent field and the
// child variable it lands in.
TEST(BibLatex, ChildrenShareTheirParentsValues) {
  const bool sanitized = lanyx_test::kSanitizedSlower > 1;
  struct Field {
    const char* bib;
    const char* var;
  };
  const Field fields[] = {
      {"title = {Collected Papers}, subtitle = {A Reader}", "container-title"},
      {"abstract = {ABSTRACT}", "abstract"},
      {"editor = {Roe, Rick and Doe, Jane and others}", "editor"},
      {"publisher = {Press and Other Press}", "publisher"},
      {"location = {Bristol}", "publisher-place"},
      {"date = {1999-04}", "issued"},
      {"volume = {12}", "volume"},
      {"pages = {1--20}", "page"},
      {"url = {https://example.com/c}", "URL"},
      {"eprint = {1234.5678}, eprinttype = {arxiv}", "URL"},
      {"type = {techreport}", "genre"},
      {"langid = {ngerman}", "language"},
  };
  for (size_t abstract_bytes : {size_t(70000), size_t(7000)}) {
    SCOPED_TRACE(std::to_string(abstract_bytes) + " bytes");
    const size_t children = sanitized ? 1000 : 10000;
    std::string parent = "@collection{p";
    for (const Field& f : fields) parent += std::string(", ") + f.bib;
    parent.replace(parent.find("ABSTRACT"), 8, std::string(abstract_bytes, 'a'));
    std::string text = parent + "}\n";
    for (size_t i = 0; i < children; i++)
      text +=
          "@incollection{c" + std::to_string(i) + ", crossref = {p}, title = {Chapter " + std::to_string(i) + "}}\n";
    auto start = std::chrono::steady_clock::now();
    auto r = parse(text);
    ASSERT_TRUE(std::holds_alternative<std::vector<Entry>>(r)) << std::get<std::vector<Error>>(r).front().description;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10) * lanyx_test::kSanitizedSlower);
    const auto& entries = std::get<std::vector<Entry>>(r);
    ASSERT_EQ(entries.size(), children + 1);
    const Entry& p = entries[0];
    EXPECT_EQ(p.text("abstract")->to_plain().size(), abstract_bytes);
    EXPECT_EQ(p.text("title")->to_plain(), "Collected Papers: A Reader");
    for (size_t i = 1; i < entries.size(); i++) {
      const Entry& c = entries[i];
      ASSERT_EQ(c.text("title")->to_plain(), "Chapter " + std::to_string(i - 1));
      ASSERT_EQ(c.et_al, std::vector<std::string>{"editor"}) << c.key;
      ASSERT_EQ(c.language, "de-DE") << c.key;
      for (const Field& f : fields) {
        SCOPED_TRACE(f.var);
        const void* mine = nullptr;
        const void* parents = nullptr;
        if (std::string_view(f.var) == "container-title") {
          mine = c.text(f.var), parents = entries[1].text(f.var);
          ASSERT_EQ(c.text(f.var)->to_plain(), "Collected Papers: A Reader");
        } else {
          switch (variable_kind(f.var)) {
            case VarKind::Name:
              mine = c.name_list(f.var), parents = p.name_list(f.var);
              break;
            case VarKind::Date:
              mine = c.date(f.var), parents = p.date(f.var);
              break;
            case VarKind::Number:
              mine = c.number(f.var), parents = p.number(f.var);
              break;
            default:
              mine = c.text(f.var), parents = p.text(f.var);
              break;
          }
        }
        ASSERT_NE(mine, nullptr) << c.key;
        ASSERT_EQ(mine, parents) << c.key;  // one value, not a copy
      }
    }
  }
}

TEST(BibLatex, EmptyTextAndDuplicateKeys) {
  auto empty = parse("Only a comment, no entry.");
  ASSERT_TRUE(std::holds_alternative<std::vector<Entry>>(empty));
  EXPECT_TRUE(std::get<std::vector<Entry>>(empty).empty());

  auto dup = parse("@misc{a, title={1}} @misc{b,} @misc{a, title={2}}");
  ASSERT_TRUE(std::holds_alternative<std::vector<Entry>>(dup));
  const auto& entries = std::get<std::vector<Entry>>(dup);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].key, "a");
  EXPECT_EQ(entries[2].key, "a");
}

TEST(BibLatex, ErrorsCarryTheirRangeAndDescription) {
  struct Case {
    std::string bib;
    Error::Kind kind;
    size_t start, end;
    const char* description;
  };
  const std::string deep = "@misc{k, title = {" + std::string(200, '{') + std::string(200, '}') + "}}";
  const std::string bomb = [] {
    std::string s = "@string{a = \"" + std::string(1000, 'x') + "\"}\n";
    char prev = 'a';
    for (char c = 'b'; c <= 'l'; c++, prev++) s += std::string("@string{") + c + " = " + prev + " # " + prev + "}\n";
    return s;
  }();
  const Case cases[] = {
      {"@misc{k, title = {open", Error::Kind::Parse, 17, 22, "unexpected end of file in value"},
      {"@misc{k title = {x}}", Error::Kind::Parse, 8, 9, "expected `,` between fields"},
      {"@misc{k, title {x}}", Error::Kind::Parse, 15, 16, "expected `=` after the field name"},
      {"@misc{k, title = undefined}", Error::Kind::Parse, 17, 26, "unknown abbreviation"},
      {"@misc{k, title = \"a}b\"}", Error::Kind::Parse, 19, 20, "unbalanced braces"},
      {"@misc[k]", Error::Kind::Parse, 1, 5, "expected `{` or `(`"},
      {"@misc{k, title = {x}", Error::Kind::Parse, 5, 20, "unexpected end of file in entry"},
      {deep, Error::Kind::Parse, 146, 147, "braces nested too deeply"},
      {bomb + "@misc{k, title = l}", Error::Kind::Parse, bomb.find("l = k # k") + 8, bomb.find("l = k # k") + 9,
       "value too long after abbreviation expansion"},
      {"@misc{k, date = {2021-13-01}}", Error::Kind::Type, 16, 28, "date out of range"},
      {"@misc{k, date = {2021-02-30}}", Error::Kind::Type, 16, 28, "date out of range"},
      {"@misc{k, date = {March 2021}}", Error::Kind::Type, 16, 28, "malformed date"},
      {"@misc{k, year = 2000, month = {smarch}}", Error::Kind::Type, 30, 38, "date out of range"},
      {"@misc{k, pagination = {leaves}}", Error::Kind::Type, 22, 30, "unknown pagination"},
      {"@misc{k, author = {A, B, C, D}}", Error::Kind::Type, 18, 30, "too many commas in name"},
      {"@misc{k, author = {A and }}", Error::Kind::Type, 18, 26, "empty name"},
      {"@misc{a, crossref = {b}}\n@misc{b, crossref = {a}}", Error::Kind::Type, 0, 24,
       "cyclic crossref or xdata inheritance"},
  };
  for (const auto& c : cases) {
    auto r = parse(c.bib);
    ASSERT_TRUE(std::holds_alternative<std::vector<Error>>(r)) << c.bib.substr(0, 60);
    const Error& e = std::get<std::vector<Error>>(r).front();
    EXPECT_EQ(e.description, c.description) << c.bib.substr(0, 60);
    EXPECT_EQ(e.kind, c.kind) << c.bib.substr(0, 60);
    EXPECT_EQ(e.start, c.start) << c.description;
    EXPECT_EQ(e.end, c.end) << c.description;
  }
}

}  // namespace
}  // namespace lanyx_csl::biblatex
