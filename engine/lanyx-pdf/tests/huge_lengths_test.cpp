// Lengths past what a PDF holds: every one the PDF receives, asked for at
// sizes a PDF reader cannot take, lays out into a file qpdf accepts or is an
// error of the user's at the source that asked for it, never an internal one.
#include <gtest/gtest.h>

#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "lanyx/compile.hpp"
#include "lanyx_pdf/paged.hpp"
#include "lanyx_testing/test_world.hpp"
#include "pdf_tools.hpp"
#include "sanitized.hpp"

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

// Every error of `errors` at a place in `file`'s source: the first one that
// is not, described, or empty.
std::string error_outside(const lanyx_library::diag::Diagnostics& errors, const lanyx_syntax::Source& file) {
  if (errors.empty()) return "no error";
  for (const auto& e : errors) {
    std::string at = user_error_at({e}, file);
    if (file.text().find(at) == std::string_view::npos) return at;
  }
  return "";
}

// Every `{}` of each holder filled with lengths past what a PDF holds, on a
// fixed page and on pages of automatic size: each document is written into
// a file qpdf accepts, or each of its errors points into the source.
void sweep(std::initializer_list<const char*> holders) {
  const std::string pages[] = {"", "#set page(height: auto)\n", "#set page(width: auto, height: auto)\n"};
  // Negative lengths too: a negative margin, baseline or inset widens what
  // it is taken from. Sanitized builds, ten times slower, take the largest
  // of each sign on two of the pages.
  std::vector<std::string> lengths = {"1e308", "-1e308", "3.4e38"};
  if (lanyx_test::kSanitizedSlower == 1) lengths.insert(lengths.end(), {"1e20", "-1e20", "-3.4e38"});
  size_t page_count = lanyx_test::kSanitizedSlower == 1 ? std::size(pages) : 2;
  for (size_t p = 0; p < page_count; ++p) {
    for (const std::string& length : lengths) {
      for (const char* holder : holders) {
        std::string source = pages[p] + fill(holder, length);
        lanyx_testing::TestWorld world(lanyx_library::LibraryBuilder(lanyx::ROUTINES()).build());
        lanyx_syntax::FileId id = world.add_source("/main.lnx", source);
        auto file = world.source(id);
        ASSERT_TRUE(file);
        auto laid = lanyx::compile(world);
        if (!laid.output) {
          EXPECT_EQ(error_outside(laid.output.error(), *file), "") << source;
          continue;
        }
        auto written = pdf(*laid.output, PdfOptions{});
        if (!written.ok()) {
          EXPECT_EQ(error_outside(written.error(), *file), "") << source;
          continue;
        }
        auto check = pdf_tools::qpdf_check(written.value());
        EXPECT_EQ(check.status, 0) << source << "\n" << check.out;
      }
    }
  }
}

// `{}` stands for the length in every holder.
TEST(HugeLengths, PageSizesAndSpacingAreWrittenOrErrorsAtTheirSource) {
  sweep({
      // Page sizes and what makes a page of automatic size grow.
      "#set page(width: {}pt)\nA",
      "#set page(height: {}pt)\nA",
      "#set page(width: {}pt, flipped: true)\nA",
      "#set page(margin: {}pt)\nA",
      "#set page(bleed: {}pt, fill: red)\nA",
      "#set page(header: [H], header-ascent: {}pt)\nA",
      "#set page(footer: [F], footer-descent: {}pt)\nA",
      "#set page(margin: (top: {}pt))\nA",
      "#set page(margin: (left: {}pt))\nA",
      "#set page(margin: (x: {}pt), numbering: \"1\")\nA",
      "#set page(bleed: (bottom: {}pt))\nA",
      "#page(margin: {}pt)[A]",
      "#set page(header: [H], margin: (top: {}pt))\nA",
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
  });
}

TEST(HugeLengths, ContainersAndShapesAreWrittenOrErrorsAtTheirSource) {
  sweep({
      // Sizes of containers and shapes, their insets and outsets.
      "#box(width: {}pt)[A]",
      "#box(height: {}pt)[A]",
      "#box(baseline: {}pt)[a]",
      "#box(height: 10pt, baseline: {}%)[a] b",
      "a #box(baseline: {}pt)[b] #box(baseline: {}pt)[c]",
      "#block(width: {}pt)[A]",
      "#block(above: {}pt)[A]",
      "A\n#block(below: {}pt)[B]\nC",
      "#block(spacing: {}pt)[A]\n#block[B]",
      "#block(height: 10pt, inset: (bottom: {}pt))[a]",
      "#set block(width: {}pt)\n#quote(block: true)[a]",
      "#rect(height: {}pt)[a]",
      "#square(size: {}pt)",
      "#circle(radius: {}pt)",
      "#ellipse(width: {}pt, height: 2pt)",
      "#rect(width: 10pt, radius: {}pt, fill: red)",
      "#polygon(fill: red, (0pt, 0pt), ({}pt, 0pt), (0pt, {}pt))",
      "#line(start: ({}pt, 0pt), end: (0pt, {}pt))",
      "#line(angle: 30deg, length: {}pt)",
      "#table(inset: {}pt)[a]",
      "#grid(inset: {}pt, [a], [b])",
      "#table(columns: ({}pt, 1fr), [a], [b])",
      "#grid(columns: 2, column-gutter: {}pt, row-gutter: {}pt, [a], [b], [c])",
      "#table(stroke: {}pt)[a]",
      "#table(columns: 30pt, inset: {}%)[a]",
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
  });
}

TEST(HugeLengths, TextSizesAndEdgesAreWrittenOrErrorsAtTheirSource) {
  sweep({
      // Text: its size and its edges.
      "#set text(size: {}pt)\nA",
      "#set text(top-edge: {}pt)\na",
      "#set text(bottom-edge: -{}pt)\na",
      "#set par(leading: {}pt)\nA #linebreak() B",
      "#set text(size: {}pt)\n$x^2$",
      "#set text(top-edge: {}pt)\n$x$",
      "#set text(size: {}pt)\n#raw(\"a\")",
  });
}

// Text the engine makes itself (markers, numbers, labels, outlines) with a
// size or edge the user set: an error of it points at the rule or call that
// set that, and so do the indents of the lists and paragraphs around it.
TEST(HugeLengths, TheEnginesOwnTextIsWrittenOrErrorsAtTheRuleThatSizedIt) {
  sweep({
      "#set text(size: {}pt)\na#footnote[x]",
      "#text(size: {}pt)[a#footnote[x]]",
      "#set text(size: {}pt)\n- a",
      "#set text(size: {}pt)\n+ a",
      "#set text(size: {}pt)\n/ a: b",
      "#set text(top-edge: {}pt)\n- a",
      "#set text(bottom-edge: {}pt)\n#set page(numbering: \"1\")\nA",
      "#set text(size: {}pt)\n#set page(numbering: \"1\")\nA",
      "#set text(size: {}pt)\n#set page(numbering: \"1 of 1\", number-align: right)\nA",
      "#set text(size: {}pt)\n#outline()\n= A",
      "#set text(size: {}pt)\n#set heading(numbering: \"1.\")\n= A",
      "#set text(size: {}pt)\n#figure([a], caption: [c])",
      "#set text(size: {}pt)\n#set math.equation(numbering: \"(1)\")\n$ x $",
      "#set text(size: {}pt)\n#quote(block: true, attribution: [me])[a]",
      "#set text(size: {}pt)\n#lorem(3)",
      "#set text(size: {}pt)\n#context counter(page).display()",
      "#set text(size: {}pt)\n#set page(header: context counter(page).display())\nA",
      "#set text(size: {}pt)\n#table(columns: 1, table.header([H]), [a])",
      "#set text(size: {}pt)\n#cite(<m>)\n#bibliography(bytes(\"m:\\n  type: book\\n  title: T\\n\"), style: \"ieee\")",
      "#set terms(hanging-indent: {}pt)\n/ a: b",
      "#set terms(indent: {}pt)\n/ a: b",
      "#set terms(separator: h({}pt))\n/ a: b",
      "#set list(indent: {}pt)\n- a",
      "#set enum(body-indent: {}pt)\n+ a",
      "#set list(spacing: {}pt)\n- a\n- b",
      "#set heading(hanging-indent: {}pt, numbering: \"1.\")\n= A",
      "#set par(hanging-indent: {}pt)\nA B",
      "#set par(spacing: {}pt)\nA\n\nB",
      "#set text(tracking: {}pt)\nAB",
      "#set text(spacing: {}%)\nA B",
      "#underline(offset: {}pt)[a]",
      "#overline(extent: {}pt)[a]",
      "#highlight(extent: {}pt)[a]",
      "#set footnote(numbering: n => h({}pt))\na#footnote[x]",
  });
}

TEST(HugeLengths, FloatsFootnotesAndTransformsAreWrittenOrErrorsAtTheirSource) {
  sweep({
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
  });
}

// A page past 200 inches (14400pt) on a side, bleed included, is written as
// laid out, and the rule that set its size warns that some readers cut it;
// only a page past what a PDF's reals hold is an error, at the page's first
// content, or at the first child of its run when the page shows nothing.
TEST(HugeLengths, PagesPastTwoHundredInchesAreWrittenWithAWarningAtTheirRule) {
  struct Case {
    const char* source;
    const char* warned_at;  // null: no warning
    const char* error_at;   // null: the page is written
  } cases[] = {
      {"#set page(width: 14400pt, height: 14400pt)\nA", nullptr, nullptr},
      {"#set page(width: 14401pt)\nA", "set page(width: 14401pt)", nullptr},
      {"#set page(width: 14000pt, bleed: 300pt)\nA", "set page(width: 14000pt, bleed: 300pt)", nullptr},
      // A receipt or a long web-like page: an automatic height.
      {"#set page(height: auto)\nA #v(20000pt) B", "set page(height: auto)", nullptr},
      {"#set page(height: auto)\nA\n#v(20000pt)", "set page(height: auto)", nullptr},
      {"#set page(height: auto)\n#v(20000pt)", "set page(height: auto)", nullptr},
      {"#page(height: auto)[A #v(1e6pt) B]", "page(height: auto)[A #v(1e6pt) B]", nullptr},
      {"#set page(height: 100pt)\nA #pagebreak() #set page(height: auto)\n#v(1e6pt)", "set page(height: auto)",
       nullptr},
      {"#set page(height: auto)\n#v(1e38pt)", "set page(height: auto)", nullptr},
      {"#set page(height: auto)\nA\n#v(1e39pt)", "set page(height: auto)", "A"},
      {"#set page(height: auto)\n#v(1e39pt)", "set page(height: auto)", "v(1e39pt)"},
  };
  for (const Case& c : cases) {
    lanyx_testing::TestWorld world(lanyx_library::LibraryBuilder(lanyx::ROUTINES()).build());
    lanyx_syntax::FileId id = world.add_source("/main.lnx", c.source);
    auto file = world.source(id);
    ASSERT_TRUE(file);
    auto laid = lanyx::compile(world);
    ASSERT_TRUE(laid.output) << c.source << ": " << laid.output.error().front().message;
    if (!c.warned_at) {
      EXPECT_TRUE(laid.warnings.empty()) << c.source << ": " << laid.warnings.front().message;
    } else {
      ASSERT_EQ(laid.warnings.size(), 1u) << c.source;
      EXPECT_EQ(laid.warnings.front().message, "page is larger than 200 inches") << c.source;
      EXPECT_EQ(user_error_at(laid.warnings, *file), c.warned_at) << c.source;
    }
    auto written = pdf(*laid.output, PdfOptions{});
    if (!c.error_at) {
      ASSERT_TRUE(written.ok()) << c.source << ": " << written.error().front().message;
      auto check = pdf_tools::qpdf_check(written.value());
      EXPECT_EQ(check.status, 0) << c.source << "\n" << check.out;
      continue;
    }
    ASSERT_FALSE(written.ok()) << c.source;
    EXPECT_EQ(written.error().front().message, "page is too large for a PDF") << c.source;
    EXPECT_EQ(user_error_at(written.error(), *file), c.error_at) << c.source;
  }
}

// The page written for an automatic height is as tall as what it holds.
TEST(HugeLengths, AnAutomaticPageIsAsTallAsItsContent) {
  lanyx_testing::TestWorld world(lanyx_library::LibraryBuilder(lanyx::ROUTINES()).build());
  world.add_source("/main.lnx", "#set page(height: auto)\nA #v(20000pt) B");
  auto laid = lanyx::compile(world);
  ASSERT_TRUE(laid.output);
  ASSERT_EQ(laid.output->pages().size(), 1u);
  double height = laid.output->pages()[0].frame.height().to_pt();
  EXPECT_GT(height, 20000);
  EXPECT_LT(height, 20300);
  PdfOptions readable;
  readable.pretty = true;
  auto written = pdf(*laid.output, readable);
  ASSERT_TRUE(written.ok());
  std::string bytes(written.value().begin(), written.value().end());
  EXPECT_NE(bytes.find("/MediaBox [0 0 595"), std::string::npos);
}

}  // namespace
}  // namespace lanyx_pdf
