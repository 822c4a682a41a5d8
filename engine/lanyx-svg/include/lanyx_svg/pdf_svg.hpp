// One page of a PDF file as SVG, drawn by MuPDF's `mutool draw` in a child
// process.
//
// The renderer parses bytes that came from outside a second time (the loader
// has read them once), so it runs where a crash or an endless page ends only
// it: started with `posix_spawn` (no shell), the PDF in a file without a
// name in any folder handed over as its descriptor 3 (MuPDF cannot read a
// pipe), the SVG
// read from its standard output up to a byte limit, its warnings on standard
// error discarded, and killed when it takes longer than the time limit. Each
// run is a fresh renderer with its own store. Fonts the file does not embed
// are drawn with MuPDF's built-in faces, chosen by the descriptor's flags
// (fixed pitch, then serif, else sans-serif; bold and italic for the style);
// the 14 standard fonts get their built-in replacements.
//
// Safe from any thread; each call has its own file, pipe and child.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "lanyx_base/result.hpp"

namespace lanyx_svg {

// How long the renderer may take for one page, and how large its SVG may be.
inline constexpr int64_t kWebPdfSeconds = 30;
inline constexpr size_t kMaxWebSvgBytes = size_t(64) << 20;

struct PdfSvgLimits {
  std::chrono::milliseconds time{kWebPdfSeconds * 1000};
  size_t bytes = kMaxWebSvgBytes;
  friend bool operator==(const PdfSvgLimits&, const PdfSvgLimits&) = default;
};

// The SVG of page `page_index` (counting from 0) of the PDF in `pdf`, or why
// the renderer gave none: it could not be started, failed, crashed, took too
// long or wrote too much.
lanyx_base::Result<std::string, std::string> pdf_page_to_svg(std::span<const uint8_t> pdf, size_t page_index,
                                                             const PdfSvgLimits& limits = {});

// The limits web images use, process-wide: the defaults above unless a test
// narrows them to reach the failures quickly. Cached conversions are kept
// apart by the limits they ran under.
PdfSvgLimits web_pdf_limits();
void set_web_pdf_limits(const PdfSvgLimits& limits);

}  // namespace lanyx_svg
