// The PDF tools every written PDF is checked with, run on bytes.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace pdf_tools {

struct Run {
  int status = -1;
  std::string out;
};

// Writes the bytes to a fresh temporary file and returns its path.
std::string write_temp(const std::vector<uint8_t>& bytes, const std::string& suffix = ".pdf");
Run run(const std::string& command);
// A tool run on the bytes, written to a temporary file removed afterwards:
// `command '<file>' tail`.
Run run_on(const std::vector<uint8_t>& bytes, const std::string& command, const std::string& tail = "");
// `qpdf --check` on the bytes.
Run qpdf_check(const std::vector<uint8_t>& bytes);
// The text poppler extracts (`pdftotext -layout` off, UTF-8).
std::string pdftotext(const std::vector<uint8_t>& bytes);
// The text in content-stream order (`pdftotext -raw`), pages ending in a
// form feed.
std::string pdftotext_raw(const std::vector<uint8_t>& bytes);
std::string pdffonts(const std::vector<uint8_t>& bytes);
std::string struct_text(const std::vector<uint8_t>& bytes);
// The whole file uncompressed, without object streams (qpdf's QDF form).
std::string qdf(const std::vector<uint8_t>& bytes);
std::vector<uint8_t> read_file(const std::string& path);

}  // namespace pdf_tools

namespace pdf_tools {

// A page rendered by pdftoppm at a resolution, as RGB pixels.
struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  // The pixel at (x, y), or black outside the picture.
  std::array<int, 3> at(int x, int y) const;
};
// Page `page` (1-based) at `dpi` by poppler (pdftoppm); an empty picture
// when rendering failed. `messages` receives what the tool printed.
Picture render(const std::vector<uint8_t>& bytes, int page = 1, int dpi = 72, std::string* messages = nullptr);
// Every page at `dpi` from one pdftoppm run, in page order; none when
// rendering failed.
std::vector<Picture> render_pages(const std::vector<uint8_t>& bytes, int dpi, std::string* messages = nullptr);
// The same page drawn by mupdf (`mutool draw`).
Picture render_mupdf(const std::vector<uint8_t>& bytes, int page = 1, int dpi = 72, std::string* messages = nullptr);
// How many pixels of two pictures differ by more than `tolerance` in some
// component; -1 when their sizes differ.
int differing_pixels(const Picture& a, const Picture& b, int tolerance = 64);
// How many square blocks of `block` pixels differ by more than `tolerance`
// in the mean of some component: the same pictures but for how each
// renderer anti-aliases and places text to the pixel give none.
int differing_blocks(const Picture& a, const Picture& b, int block = 8, int tolerance = 24);

}  // namespace pdf_tools
