/*
 * Runs command-line PDF tools on PDFs held in memory and brings back what they print or draw, so
 * tests can inspect it. The text and checking helpers go through run_on, which writes the bytes to
 * a temporary file, passes its path to a shell command and captures the output. The rendering
 * helpers do the same steps themselves, because the tool leaves PPM files that have to be read
 * back and deleted. The resulting pictures are compared by pixel or by block mean. The only shared
 * state is the counter that keeps temporary names apart.
 */
#include "pdf_tools.hpp"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace pdf_tools {

// The process id separates test processes running at once, and the atomic counter separates calls
// and threads within one. The stream closes on return, so the bytes are flushed before a tool
// opens the path. Deleting the file is left to the caller.
std::string write_temp(const std::vector<uint8_t>& bytes, const std::string& suffix) {
  static std::atomic<int> counter{0};
  std::string path = "/tmp/lanyx-pdf-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++) + suffix;
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return path;
}

Run run(const std::string& command) {
  Run r;
  // Error output is merged into the captured text, so a tool's warnings also appear in what
  // pdftotext or qdf return.
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return r;
  std::array<char, 4096> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
  int st = pclose(p);
  // A tool ended by a signal has no exit code and reports -1, the same status as when popen fails.
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

Run run_on(const std::vector<uint8_t>& bytes, const std::string& cmd, const std::string& tail) {
  std::string path = write_temp(bytes);
  Run r = run(cmd + " '" + path + "'" + tail);
  std::remove(path.c_str());
  return r;
}

namespace {
Run on_file(const std::vector<uint8_t>& bytes, const std::string& cmd, const std::string& tail = "") {
  return run_on(bytes, cmd, tail);
}
}  // namespace

Run qpdf_check(const std::vector<uint8_t>& bytes) { return on_file(bytes, "qpdf --check"); }
// The trailing dash sends the text to standard output, where run reads it; without it pdftotext
// would write a text file beside the input.
std::string pdftotext(const std::vector<uint8_t>& bytes) { return on_file(bytes, "pdftotext -enc UTF-8", " -").out; }
std::string pdftotext_raw(const std::vector<uint8_t>& bytes) {
  return on_file(bytes, "pdftotext -raw -enc UTF-8", " -").out;
}
std::string pdffonts(const std::vector<uint8_t>& bytes) { return on_file(bytes, "pdffonts").out; }
std::string struct_text(const std::vector<uint8_t>& bytes) { return on_file(bytes, "pdfinfo -struct-text").out; }
std::string qdf(const std::vector<uint8_t>& bytes) {
  return on_file(bytes, "qpdf --qdf --object-streams=disable", " -").out;
}

std::vector<uint8_t> read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

}  // namespace pdf_tools

namespace pdf_tools {

std::array<int, 3> Picture::at(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return {0, 0, 0};
  // Rows are stored top down, three bytes a pixel: in a picture 10 wide, (3, 2) starts at byte (2
  // * 10 + 3) * 3 = 69.
  size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3;
  return {rgb[i], rgb[i + 1], rgb[i + 2]};
}

namespace {

// A PPM (P6) file as a picture; an empty one when it is not.
Picture read_ppm(const std::vector<uint8_t>& ppm) {
  Picture pic;
  if (ppm.size() < 2 || ppm[0] != 'P' || ppm[1] != '6') return pic;
  // Header: P6, width, height, maximum value, each separated by white space.
  size_t i = 2;
  int fields[3] = {0, 0, 0};
  for (int& f : fields) {
    while (i < ppm.size() && std::isspace(ppm[i])) ++i;
    while (i < ppm.size() && std::isdigit(ppm[i])) f = f * 10 + (ppm[i++] - '0');
  }
  // Exactly one white-space byte ends the header. Skipping more would swallow pixel bytes that
  // happen to equal a space or newline.
  ++i;
  size_t n = static_cast<size_t>(fields[0]) * static_cast<size_t>(fields[1]) * 3;
  // A maximum of 255 means one byte per component. The size is set only after this check, so a
  // truncated file gives a 0 by 0 picture.
  if (fields[2] != 255 || i + n > ppm.size()) return pic;
  pic.width = fields[0];
  pic.height = fields[1];
  pic.rgb.assign(ppm.begin() + static_cast<long>(i), ppm.begin() + static_cast<long>(i + n));
  return pic;
}

}  // namespace

Picture render(const std::vector<uint8_t>& bytes, int page, int dpi, std::string* messages) {
  std::string pdf = write_temp(bytes);
  std::string base = pdf + "-page";
  std::string p = std::to_string(page);
  Run r =
      run("pdftoppm -r " + std::to_string(dpi) + " -f " + p + " -l " + p + " -singlefile '" + pdf + "' '" + base + "'");
  std::remove(pdf.c_str());
  if (messages) *messages = r.out;
  // A page that was not written reads as no bytes, which read_ppm turns into an empty picture.
  // Reading and deleting come before the status check so that a failed run leaves nothing behind.
  std::vector<uint8_t> ppm = read_file(base + ".ppm");
  std::remove((base + ".ppm").c_str());
  if (r.status != 0) return {};
  return read_ppm(ppm);
}

std::vector<Picture> render_pages(const std::vector<uint8_t>& bytes, int dpi, std::string* messages) {
  std::string pdf = write_temp(bytes);
  std::string base = pdf + "-pages";
  Run r = run("pdftoppm -r " + std::to_string(dpi) + " '" + pdf + "' '" + base + "'");
  std::remove(pdf.c_str());
  if (messages) *messages = r.out;
  // pdftoppm pads page numbers to the width of the last one.
  std::vector<Picture> pages;
  for (int page = 1;; ++page) {
    std::string path;
    // Tries growing widths until a file exists: with 12 pages, page 1 misses at "-1.ppm" and is
    // found at "-01.ppm". The first page with no file at any width ends the outer loop.
    for (int width = 1; width <= 6 && path.empty(); ++width) {
      std::string digits = std::to_string(page);
      std::string name =
          base + "-" + std::string(size_t(std::max(0, width - int(digits.size()))), '0') + digits + ".ppm";
      if (std::ifstream(name).good()) path = name;
    }
    if (path.empty()) break;
    pages.push_back(read_ppm(read_file(path)));
    std::remove(path.c_str());
  }
  // Checked only after the loop, which has by then deleted the pages a failing run did write.
  if (r.status != 0) return {};
  return pages;
}

Picture render_mupdf(const std::vector<uint8_t>& bytes, int page, int dpi, std::string* messages) {
  std::string pdf = write_temp(bytes);
  std::string out = pdf + "-page.ppm";
  Run r = run("mutool draw -q -r " + std::to_string(dpi) + " -o '" + out + "' '" + pdf + "' " + std::to_string(page));
  std::remove(pdf.c_str());
  if (messages) {
    // Debian's mupdf is built without colour management and says so on
    // every run; that notice is about the tool, not the file.
    std::string said = r.out;
    const std::string notice = "warning: ICC support is not available\n";
    for (size_t at = said.find(notice); at != std::string::npos; at = said.find(notice)) said.erase(at, notice.size());
    *messages = said;
  }
  std::vector<uint8_t> ppm = read_file(out);
  std::remove(out.c_str());
  if (r.status != 0) return {};
  return read_ppm(ppm);
}

// Two empty pictures have equal sizes and give 0, so a caller has to check separately that
// rendering worked.
int differing_pixels(const Picture& a, const Picture& b, int tolerance) {
  if (a.width != b.width || a.height != b.height) return -1;
  int n = 0;
  for (size_t i = 0; i + 2 < a.rgb.size(); i += 3) {
    for (size_t c = 0; c < 3; ++c) {
      if (std::abs(a.rgb[i + c] - b.rgb[i + c]) > tolerance) {
        ++n;
        // One component over the tolerance is enough, and a pixel counts once.
        break;
      }
    }
  }
  return n;
}

int differing_blocks(const Picture& a, const Picture& b, int block, int tolerance) {
  if (a.width != b.width || a.height != b.height || block <= 0) return -1;
  int n = 0;
  for (int by = 0; by < a.height; by += block) {
    for (int bx = 0; bx < a.width; bx += block) {
      long sum_a[3] = {0, 0, 0}, sum_b[3] = {0, 0, 0};
      long count = 0;
      // Blocks at the right and bottom edges are clipped, so count holds the pixels really summed.
      for (int y = by; y < std::min(by + block, a.height); ++y) {
        for (int x = bx; x < std::min(bx + block, a.width); ++x) {
          auto pa = a.at(x, y), pb = b.at(x, y);
          for (size_t c = 0; c < 3; ++c) {
            sum_a[c] += pa[c];
            sum_b[c] += pb[c];
          }
          ++count;
        }
      }
      for (size_t c = 0; c < 3; ++c) {
        // Compares means without dividing. For a full 8 by 8 block at tolerance 24 the limit is 24
        // * 64 = 1536, so six black pixels on white (1530) pass and seven (1785) count. Ink that
        // only moves within a block leaves its sums unchanged.
        if (std::abs(sum_a[c] - sum_b[c]) > tolerance * count) {
          ++n;
          break;
        }
      }
    }
  }
  return n;
}

}  // namespace pdf_tools
