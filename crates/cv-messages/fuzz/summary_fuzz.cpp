// Fuzz target for the summary-info reader: any bytes must parse or fail
// cleanly within the reader's limits, and what parses must hold together.
//
// Built with libFuzzer when CORVANE_FUZZ is on (scripts/fuzz);
// in every build, the shared replay main (cmake/fuzz/) feeds it the committed
// corpus under CTest.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "cv_messages/summary.hpp"
#include "plist.hpp"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

size_t count_values(const cv_messages::plist::Value& v) {
  size_t n = 1;
  for (const auto& el : v.array) n += count_values(el);
  for (const auto& [k, el] : v.dict) n += count_values(el);
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::span<const std::uint8_t> bytes(data, size);

  auto tree = cv_messages::plist::parse(bytes);
  if (tree.ok()) {
    check(count_values(*tree) <= cv_messages::plist::kMaxValues);
  } else {
    check(!tree.error().empty());
  }

  auto info = cv_messages::summary::parse_summary_info(bytes);
  if (info.ok()) {
    for (const auto& e : info->edits) {
      check(e.text || e.date_raw);
      if (e.date_utc) check(e.date_raw && std::isfinite(*e.date_raw));
      if (e.date_utc) check(e.date_utc->civil().year >= 2001 && e.date_utc->civil().year < 2100);
    }
  } else {
    check(!info.error().empty());
  }
  return 0;
}
