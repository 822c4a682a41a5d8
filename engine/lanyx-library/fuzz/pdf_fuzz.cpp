// Fuzz entry for PDF files placed as images: any bytes must load or fail as
// encrypted or invalid; every page of what loads must have a displayed size
// of at least one point a side (infinite for boxes beyond the range of
// 32-bit floats), and a page copied out for embedding must name only
// objects it copied.
//
// Built with libFuzzer when CORVANE_FUZZ is on; in every build, the shared
// replay main (cmake/fuzz/) feeds it the committed corpus.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <vector>

#include "lanyx_library/visualize/image.hpp"
#include "lanyx_utils/memo.hpp"

namespace {

using namespace lanyx_library::visualize;

void check(bool ok) {
  if (!ok) std::abort();
}

bool sane(float v) { return !std::isnan(v) && v >= 1.0f; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Decoded images are memoised; every input is a new one, so drop them
  // (else a fuzzing process keeps every input it ran).
  struct Drop {
    ~Drop() { lanyx_utils::memo::evict(0); }
  } drop;
  auto doc = PdfDocument::make(Bytes::from(std::vector<uint8_t>(data, data + size)));
  if (!doc) return 0;
  // Enough pages to reach every path; a fuzzed page tree can be long.
  size_t pages = std::min<size_t>(doc->page_count(), 64);
  for (size_t i = 0; i < pages; ++i) {
    auto page = PdfImage::make(*doc, i);
    check(page.has_value());
    check(sane(page->width()) && sane(page->height()));
    auto copy = doc->pdf().copy_page(i);
    if (!copy) continue;
    std::set<uint64_t> copied;
    for (const auto& o : copy->objects) check(copied.insert(o.key).second);
    auto closed = [&](const lanyx_pdf_reader::Syntax& s) {
      size_t last = 0;
      for (const auto& r : s.refs) {
        check(r.offset >= last && r.offset <= s.text.size() && copied.count(r.key));
        last = r.offset;
      }
    };
    closed(copy->resources);
    if (copy->group) closed(*copy->group);
    for (const auto& o : copy->objects) closed(o.body);
  }
  check(!PdfImage::make(*doc, doc->page_count()));
  return 0;
}
