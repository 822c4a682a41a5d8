// Documents compiled end to end through the engine's own stages, their pages
// printed as text (sizes, then every item's position and kind, in points
// rounded to 0.01). Each expectation is worked out in the comment above it.
#include <gtest/gtest.h>

#include "describe.hpp"
#include "lanyx/compile.hpp"
#include "lanyx_layout/introspect.hpp"
#include "lanyx_layout/pages/run.hpp"
#include "lanyx_library/foundations/selector.hpp"
#include "lanyx_testing/test_world.hpp"
#include "lanyx_utils/memo.hpp"

namespace lanyx {
namespace {

using lanyx_layout::testing::describe;
using lanyx_testing::TestWorld;

struct Compiled {
  Warned<PagedDocument> result;
  std::string pages;
  std::vector<std::string> warnings;
};

Compiled compile_source(const std::string& source) {
  TestWorld world(lanyx_library::LibraryBuilder(ROUTINES()).build());
  world.add_source("/main.lnx", source);
  Compiled c{compile(world), {}, {}};
  if (c.result.output) c.pages = describe(*c.result.output);
  for (const auto& w : c.result.warnings) c.warnings.push_back(w.message);
  return c;
}

size_t labelled(const PagedDocument& doc, std::string_view name) {
  auto label = lanyx_library::foundations::Label::intern(name);
  return doc.introspector().query(lanyx_library::foundations::Selector::label(label)).size();
}

TEST(Layout, DocumentsBecomePages) {
  struct Case {
    const char* name;
    std::string source;
    std::string pages;
  } cases[] = {
      // Nothing to lay out: one A4 page (595.28 x 841.89 pt).
      {"empty", "", "page 1 #1 595.28x841.89\n"},
      // A located element leaves its start and end tags where the body
      // starts: the 25 mm margins are 70.87 pt.
      {"tags", "#metadata(1) <a>",
       "page 1 #1 595.28x841.89\n"
       "  (70.87,70.87) start metadata\n"
       "  (70.87,70.87) end\n"},
  };
  for (const auto& c : cases) {
    Compiled out = compile_source(c.source);
    ASSERT_TRUE(out.result.output) << c.name;
    EXPECT_EQ(out.pages, c.pages) << c.name;
    EXPECT_TRUE(out.warnings.empty()) << c.name;
  }
}

TEST(Layout, IntrospectionSettlesAcrossLayoutAttempts) {
  // The first attempt finds no <m> (the empty introspector), so it makes no
  // <n>; the second sees one <m> and makes one <n>; the third confirms it.
  Compiled settled = compile_source(
      "#metadata(\"m\") <m>\n"
      "#context for i in range(query(<m>).len()) [#metadata(i) <n>]");
  ASSERT_TRUE(settled.result.output);
  EXPECT_EQ(labelled(*settled.result.output, "n"), 1u);
  EXPECT_TRUE(settled.warnings.empty());

  // Each attempt makes one <n> more than it found: five attempts, five <n>,
  // and the analysis names what kept changing.
  Compiled unsettled =
      compile_source("#context for i in range(query(<n>).len() + 1) [#metadata(i) <n>]");
  ASSERT_TRUE(unsettled.result.output);
  EXPECT_EQ(labelled(*unsettled.result.output, "n"), 5u);
  ASSERT_FALSE(unsettled.warnings.empty());
  EXPECT_EQ(unsettled.warnings[0], "document did not converge within five attempts");
}

TEST(Layout, ASecondCompileOfAnUnchangedDocumentHitsTheCaches) {
  TestWorld world(lanyx_library::LibraryBuilder(ROUTINES()).build());
  world.add_source("/main.lnx", "#metadata(1) <a>\n#context query(<a>).len()");
  lanyx_utils::memo::evict(0);
  size_t before = lanyx_layout::pages::run::real_layouts();
  auto first = compile(world);
  ASSERT_TRUE(first.output);
  size_t once = lanyx_layout::pages::run::real_layouts() - before;
  EXPECT_GE(once, 1u);
  auto second = compile(world);
  ASSERT_TRUE(second.output);
  EXPECT_EQ(lanyx_layout::pages::run::real_layouts() - before, once);
  EXPECT_EQ(describe(*first.output), describe(*second.output));
}

}  // namespace
}  // namespace lanyx
