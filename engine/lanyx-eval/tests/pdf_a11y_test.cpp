// The pdf module's accessibility extras as scripts see them: bound only when
// the library has the feature, a summary set on a copy of a table, and cells
// marked as header or data cells with their fields kept.
#include <gtest/gtest.h>

#include <variant>

#include "lanyx_eval/eval.hpp"
#include "lanyx_library/library.hpp"
#include "lanyx_library/model/table.hpp"

namespace lanyx_eval {
namespace {

namespace fd = lanyx_library::foundations;
using lanyx_library::Features;
using lanyx_library::pdf::TableCellKind;
using lanyx_syntax::Span;
using lanyx_syntax::SyntaxMode;

// Each instance holds one engine whose library is chosen at construction, so a test can run the
// same snippet with and without the extras. The helpers `error` and `content` both go through
// `eval` and differ only in which outcome they expect.
class A11ySnippets {
 public:
  explicit A11ySnippets(bool extras) {
    // The engine is given only a pointer to its library, so both libraries are function statics:
    // they are built once and outlive each instance that points at them.
    static const lanyx_library::LazyLibrary plain(
        lanyx_library::LibraryBuilder(routines()).build());
    static const lanyx_library::LazyLibrary with_extras = [] {
      Features f;
      f.set(Features::kA11yExtras);
      return lanyx_library::LazyLibrary(
          lanyx_library::LibraryBuilder(routines()).with_features(f).build());
    }();
    engine_.library = extras ? &with_extras : &plain;
  }

  // The snippet's value, or its first error with hints after " | ".
  std::variant<fd::Value, std::string> eval(std::string_view text) {
    // Code mode lets a snippet be a bare expression such as `pdf.data-cell()` with no leading `#`.
    // The scope passed in is new and empty, so a `let` in one snippet is not carried into the
    // next.
    auto v = eval_string(engine_, text, Span::detached(), SyntaxMode::Code, fd::Scope());
    if (!v) {
      std::string out = v.error().front().message;
      for (const auto& h : v.error().front().hints) out += " | " + h.v;
      return out;
    }
    return *v;
  }

  // Success comes back as the text "no error", so one string comparison covers both outcomes.
  std::string error(std::string_view text) {
    auto r = eval(text);
    return std::holds_alternative<std::string>(r) ? std::get<std::string>(r) : "no error";
  }

  // An evaluation error fails the test but does not stop it, and empty content is returned. A
  // value of another kind also gives empty content, without a failure, so callers check the
  // element type, as `kind_of` does with "not a cell".
  fd::Content content(std::string_view text) {
    auto r = eval(text);
    if (auto* e = std::get_if<std::string>(&r)) ADD_FAILURE() << text << ": " << *e;
    auto* v = std::get_if<fd::Value>(&r);
    return v && v->is(fd::Kind::Content) ? v->as_content() : fd::Content::empty();
  }

 private:
  lanyx_library::Engine engine_;
};

std::string kind_of(const fd::Content& c) {
  if (!c.is<lanyx_library::model::TableCell>()) return "not a cell";
  const auto& kind = c.payload<lanyx_library::model::TableCell>().kind;
  // `is_set` comes first because `local()` is read only for a field that was set; an unset kind
  // and an explicit auto both read as "auto".
  if (!kind.is_set() || kind.local()->is_auto()) return "auto";
  return debug_text(kind.local()->custom_value());
}

TEST(PdfAccessibility, TheExtrasAreBoundOnlyWithTheFeature) {
  A11ySnippets plain(false);
  for (const char* name : {"table-summary", "header-cell", "data-cell"}) {
    std::string src = std::string("pdf.") + name;
    EXPECT_NE(plain.error(src), "no error") << name;
    EXPECT_EQ(A11ySnippets(true).error(src), "no error") << name;
  }
}

TEST(PdfAccessibility, TableSummaryCopiesTheTableWithItsSummary) {
  A11ySnippets run(true);
  fd::Content t = run.content(R"(pdf.table-summary(summary: "Prices", table[a][b]))");
  ASSERT_TRUE(t.is<lanyx_library::model::TableElem>());
  const auto& summary = t.payload<lanyx_library::model::TableElem>().summary;
  ASSERT_TRUE(summary.is_set());
  EXPECT_EQ(summary.local()->view(), "Prices");
  EXPECT_FALSE(t.location()) << "the copy is new content";
  // The inner call sets "old" and the outer one omits the argument, so a leftover "old" would show
  // that the summary had been merged.
  fd::Content bare =
      run.content(R"(pdf.table-summary(pdf.table-summary(summary: "old", table[a])))");
  EXPECT_FALSE(bare.payload<lanyx_library::model::TableElem>().summary.is_set())
      << "no summary argument replaces the old one with none";
  EXPECT_EQ(run.error(R"(pdf.table-summary(summary: "s", [a]))"), "expected table");
  EXPECT_EQ(run.error(R"(pdf.table-summary(summary: "s"))"), "missing argument: table");
  EXPECT_EQ(run.error(R"(pdf.table-summary(summary: none, table[a]))"),
            "expected string, found none");
}

TEST(PdfAccessibility, HeaderAndDataCellsKeepTheCellsFields) {
  A11ySnippets run(true);
  // With no arguments the level is 1 and the scope is Column, and plain content is accepted in
  // place of a `table.cell`.
  EXPECT_EQ(kind_of(run.content("pdf.header-cell[a]")), "Header(1, Column)");
  EXPECT_EQ(kind_of(run.content(R"(pdf.header-cell(level: 2, scope: "row")[a])")),
            "Header(2, Row)");
  EXPECT_EQ(kind_of(run.content("pdf.data-cell(table.cell(x: 1)[a])")), "Data");
  auto kept =
      run.eval("{ let c = pdf.header-cell(table.cell(x: 1, colspan: 2)[a]); (c.x, c.colspan) }");
  ASSERT_TRUE(std::holds_alternative<fd::Value>(kept)) << std::get<std::string>(kept);
  EXPECT_EQ(std::get<fd::Value>(kept).repr().view(), "(1, 2)");
  EXPECT_EQ(run.error("pdf.header-cell(level: 0)[a]"), "number must be positive");
  std::string scope = run.error(R"(pdf.header-cell(scope: "diagonal")[a])");
  // Only the three quoted choices are looked for, so the wording around them may change.
  for (const char* s : {"\"both\"", "\"column\"", "\"row\""})
    EXPECT_NE(scope.find(s), std::string::npos) << scope;
  EXPECT_EQ(run.error("pdf.data-cell([a], [b])"), "unexpected argument");
  EXPECT_EQ(run.error("pdf.data-cell()"), "missing argument: cell");
}

}  // namespace
}  // namespace lanyx_eval
