// Fuzz entry for the PDF reader: any bytes must load or fail as encrypted or
// invalid; every page of what loads is copied or refused, and a copy names
// only objects it copied, each once, at offsets inside its text in order.
//
// Built with libFuzzer when CORVANE_FUZZ is on (scripts/fuzz); in every
// build, the shared replay main (cmake/fuzz/) feeds it the committed corpus.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <set>
#include <vector>

#include "lanyx_pdf_reader/reader.hpp"

namespace {

using namespace lanyx_pdf_reader;

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto bytes = std::make_shared<const std::vector<uint8_t>>(data, data + size);
  auto doc = Document::load(bytes, *bytes);
  if (!doc) {
    check(doc.error() == LoadError::Encrypted || doc.error() == LoadError::Invalid);
    return 0;
  }
  const Document& d = **doc;
  // Enough pages to reach every path; a fuzzed page tree can be long.
  size_t pages = std::min<size_t>(d.page_count(), 64);
  for (size_t i = 0; i < pages; ++i) {
    const PageInfo& info = d.page(i);
    check(info.rotation % 90 == 0 && info.rotation < 360);
    auto copy = d.copy_page(i);
    if (!copy) continue;
    std::set<uint64_t> copied;
    for (const auto& o : copy->objects) check(copied.insert(o.key).second);
    auto closed = [&](const Syntax& s) {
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
  check(!d.copy_page(d.page_count()));
  return 0;
}
