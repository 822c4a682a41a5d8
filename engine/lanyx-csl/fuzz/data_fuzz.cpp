// Fuzz entry for the CSL data reader: bytes read as CSL-JSON become entries
// (or an error), and the entries render in an author-date style.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>

#include "../tests/json_data.hpp"
#include "lanyx_csl/archive.hpp"
#include "lanyx_csl/data.hpp"
#include "lanyx_csl/driver.hpp"

namespace {

// JSON nesting the converter accepts; deeper input is not entry data.
constexpr int kMaxDepth = 64;

bool shallow(const std::uint8_t* data, std::size_t size) {
  int depth = 0;
  for (std::size_t i = 0; i < size; i++) {
    if (data[i] == '[' || data[i] == '{') depth++;
    if (depth > kMaxDepth) return false;
    if (data[i] == ']' || data[i] == '}') depth--;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lanyx_csl;
  if (size > (1u << 16) || !shallow(data, size)) return 0;
  auto j = nlohmann::json::parse(data, data + size, nullptr, false);
  if (j.is_discarded()) return 0;
  auto entries = read_entries(lanyx_csl::testing::json_data(j));
  if (!entries) return 0;
  const Style& style = BuiltinStyle::by_name("apa")->style();
  Driver driver;
  for (auto& e : *entries) {
    CitationItem item;
    item.entry = &e;
    driver.citation({{item}, &style, std::nullopt, builtin_locales(), std::nullopt});
  }
  driver.finish({&style, std::nullopt, builtin_locales()});
  return 0;
}
