// Small PDF files for the tests of PDF-page images, written object by object
// so that each shows exactly the page property under test.
//
//   std::string pdf = lanyx_testing::make_pdf({{.media = {0, 0, 200, 100}, .rotate = 90}});
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace lanyx_testing {

struct PdfPageSpec {
  std::array<double, 4> media{0, 0, 200, 100};
  std::optional<std::array<double, 4>> crop;
  int rotate = 0;
  // Drawn in Helvetica at (10, 10) from the media box's corner, when set.
  std::string text;
  // Rectangles (x0, y0, x1, y1) filled in RGB colours (0 to 1), drawn in
  // order before the text.
  struct Fill {
    std::array<double, 4> rect;
    std::array<double, 3> rgb;
  };
  std::vector<Fill> fills;
};

struct PdfSpec {
  std::vector<PdfPageSpec> pages{PdfPageSpec{}};
  bool optional_content = false;
  // The version in the header ("1.7").
  std::string version = "1.7";
};

// A complete file with a classic cross-reference table.
std::string make_pdf(const PdfSpec& spec);
inline std::string make_pdf(std::vector<PdfPageSpec> pages) {
  PdfSpec spec;
  spec.pages = std::move(pages);
  return make_pdf(spec);
}

}  // namespace lanyx_testing
