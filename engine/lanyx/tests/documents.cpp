#include "documents.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "lanyx_testing/test_world.hpp"
#include "text_runs.hpp"

namespace lanyx::test_support {

Warned<PagedDocument> compile_body(const std::string& page, const std::string& body) {
  lanyx_testing::TestWorld world(lanyx_library::LibraryBuilder(ROUTINES()).build());
  world.add_font_path("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  world.add_source("/main.lnx", "#set page(" + page + ")\n#set text(font: \"DejaVu Sans\", size: 10pt)\n" + body);
  return compile(world);
}

std::vector<std::string> messages(const diag::Diagnostics& d) {
  std::vector<std::string> out;
  for (const auto& x : d) out.push_back(x.message);
  return out;
}

std::string page_runs(const PagedDocument& doc) {
  std::string text;
  for (size_t i = 0; i < doc.pages().size(); ++i) {
    text += fmt::format("page {}\n", i + 1);
    runs(doc.pages()[i].frame, 0, 0, text);
  }
  return text;
}

Printed print(const Warned<PagedDocument>& r, const std::function<std::string(const PagedDocument&)>& show) {
  Printed p;
  if (r.output) {
    p.pages = show(*r.output);
  } else {
    p.errors = messages(r.output.error());
    for (const auto& e : r.output.error())
      for (const auto& h : e.hints) p.hints.push_back(h.v);
  }
  p.warnings = messages(r.warnings);
  return p;
}

void expect_pages(const Case& c, const Printed& out) {
  EXPECT_TRUE(out.errors.empty()) << c.name << ": " << (out.errors.empty() ? "" : out.errors[0]);
  EXPECT_EQ(out.pages, c.pages) << c.name;
}

}  // namespace lanyx::test_support
