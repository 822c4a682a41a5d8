// Lengths past what a PDF holds: every one the PDF receives, asked for at
// sizes a PDF reader cannot take, lays out into a file qpdf accepts or is an
// error of the user's at the source that asked for it, never an internal one.
#include <gtest/gtest.h>

#include <string>

#include "lanyx/compile.hpp"
#include "lanyx_pdf/paged.hpp"
#include "lanyx_testing/test_world.hpp"
#include "pdf_tools.hpp"

namespace lanyx_pdf {
namespace {

// Every `{}` of `holder` filled with `length`.
std::string fill(std::string holder, const std::string& length) {
  for (size_t at = holder.find("{}"); at != std::string::npos; at = holder.find("{}", at + length.size()))
    holder.replace(at, 2, length);
  return holder;
}

// Expects the first error of `errors` to be the user's, pointing into the
// source: where it points, as text, or a failure's description.
std::string user_error_at(const lanyx_library::diag::Diagnostics& errors, const lanyx_syntax::Source& file) {
  if (errors.empty()) return "no error";
  const auto& e = errors.front();
  if (e.message.find("internal error") != std::string::npos) return "internal: " + e.message;
  if (e.span.span.is_detached()) return "detached: " + e.message;
  auto range = file.range(e.span.span.number());
  if (!range) return "outside the source: " + e.message;
  return std::string(file.text().substr(range->start, range->end - range->start));
}

TEST(HugeLengths, EveryLengthThePdfReceivesIsWrittenOrAnErrorAtItsSource) {
  const std::string pages[] = {"", "#set page(height: auto)\n", "#set page(width: auto, height: auto)\n"};
  const std::string lengths[] = {"1e20", "3.4e38", "1e308"};
  // `{}` stands for the length.
  const char* holders[] = {
      // Page sizes and what makes a page of automatic size grow.
      "#set page(width: {}pt)\nA",
      "#set page(height: {}pt)\nA",
      "#set page(width: {}pt, flipped: true)\nA",
      "#set page(margin: {}pt)\nA",
      "#set page(bleed: {}pt, fill: red)\nA",
      "#set page(header: [H], header-ascent: {}pt)\nA",
      "#set page(footer: [F], footer-descent: {}pt)\nA",
      // Spacing, alone and in sums.
      "#v({}pt)",
      "A\n#v({}pt)\nB",
      "#v({}pt)\n#v({}pt)\n#v({}pt)",
      "A #h({}pt) B",
      "#grid(rows: ({}pt, {}pt), [A], [B])",
      "#grid(columns: ({}pt, {}pt), [A], [B])",
      "#stack(spacing: {}pt, [A], [B])",
      "#columns(2, gutter: {}pt)[A]",
      "#set columns(gutter: {}pt)\n#set page(columns: 2)\nA",
      "#list(indent: {}pt)[A]",
      "#list(body-indent: {}pt)[A]",
      "#set par(first-line-indent: (amount: {}pt, all: true))\nA\n\nB",
      // Sizes of containers and shapes, their insets and outsets.
      "#box(width: {}pt)[A]",
      "#block(height: {}pt)[A]",
      "#rect(width: {}pt, height: {}pt)",
      "#line(length: {}pt)",
      "#box(inset: {}pt)[a]",
      "#block(inset: {}pt)[a]",
      "#rect(inset: {}pt)[a]",
      "#circle(inset: {}pt)[a]",
      "#pad({}pt)[a]",
      "#box(outset: {}pt, fill: red)[a]",
      "#block(outset: {}pt, stroke: 1pt)[a]",
      "#rect(outset: {}pt)[a]",
      "#rect(stroke: {}pt)",
      // Text: its size and its edges.
      "#set text(size: {}pt)\nA",
      "#set text(top-edge: {}pt)\na",
      "#set text(bottom-edge: -{}pt)\na",
      "#set par(leading: {}pt)\nA #linebreak() B",
      "#set text(size: {}pt)\n$x^2$",
      "#set text(top-edge: {}pt)\n$x$",
      "#set text(size: {}pt)\n#raw(\"a\")",
      // Floats and footnotes.
      "#place(top, float: true, clearance: {}pt)[a]\nb",
      "#set footnote.entry(gap: {}pt)\na#footnote[b] c#footnote[d]",
      "#set footnote.entry(clearance: {}pt)\na#footnote[b]",
      // Transforms.
      "#move(dx: {}pt, dy: {}pt)[a]",
      "#place(dx: {}pt)[a]",
      "#rotate(45deg)[#rect(width: {}pt)]",
      "#scale(x: {}%, y: {}%)[a]",
      "#scale({}%, reflow: true)[a]",
  };
  for (const std::string& page : pages) {
    for (const std::string& length : lengths) {
      for (const char* holder : holders) {
        std::string source = page + fill(holder, length);
        lanyx_testing::TestWorld world(lanyx_library::LibraryBuilder(lanyx::ROUTINES()).build());
        lanyx_syntax::FileId id = world.add_source("/main.lnx", source);
        auto file = world.source(id);
        ASSERT_TRUE(file);
        auto laid = lanyx::compile(world);
        if (!laid.output) {
          std::string at = user_error_at(laid.output.error(), *file);
          EXPECT_NE(source.find(at), std::string::npos) << source << "\n" << at;
          continue;
        }
        auto written = pdf(*laid.output, PdfOptions{});
        if (!written.ok()) {
          std::string at = user_error_at(written.error(), *file);
          EXPECT_NE(source.find(at), std::string::npos) << source << "\n" << at;
          continue;
        }
        auto check = pdf_tools::qpdf_check(written.value());
        EXPECT_EQ(check.status, 0) << source << "\n" << check.out;
      }
    }
  }
}

// A page, bleed included, is at most 14400pt on a side; past that the
// export fails at the page's first content, or at the first child of its
// run when the page shows nothing.
TEST(HugeLengths, PagesPastThePdfPageLimitAreErrorsAtThePage) {
  struct Case {
    const char* source;
    const char* at;  // null: the page is written
  } cases[] = {
      {"#set page(width: 14400pt, height: 14400pt)\nA", nullptr},
      {"#set page(width: 14401pt)\nA", "A"},
      {"#set page(width: 14000pt, bleed: 300pt)\nA", "A"},
      {"#set page(height: auto)\nA\n#v(20000pt)", "A"},
      {"#set page(height: auto)\n#v(20000pt)", "v(20000pt)"},
      {"#set page(height: 100pt)\nA #pagebreak() #set page(height: auto)\n#v(1e6pt)", "v(1e6pt)"},
  };
  for (const Case& c : cases) {
    lanyx_testing::TestWorld world(lanyx_library::LibraryBuilder(lanyx::ROUTINES()).build());
    lanyx_syntax::FileId id = world.add_source("/main.lnx", c.source);
    auto file = world.source(id);
    ASSERT_TRUE(file);
    auto laid = lanyx::compile(world);
    ASSERT_TRUE(laid.output) << c.source << ": " << laid.output.error().front().message;
    auto written = pdf(*laid.output, PdfOptions{});
    if (!c.at) {
      ASSERT_TRUE(written.ok()) << c.source << ": " << written.error().front().message;
      EXPECT_EQ(pdf_tools::qpdf_check(written.value()).status, 0) << c.source;
      continue;
    }
    ASSERT_FALSE(written.ok()) << c.source;
    EXPECT_EQ(written.error().front().message, "page is too large for a PDF") << c.source;
    EXPECT_EQ(user_error_at(written.error(), *file), c.at) << c.source;
  }
}

}  // namespace
}  // namespace lanyx_pdf
