// Fuzz entry for the BibLaTeX parser: any bytes give entries or errors whose
// ranges lie inside the text, never a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "lanyx_csl/biblatex.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto r = lanyx_csl::biblatex::parse(text);
  if (auto* errors = std::get_if<std::vector<lanyx_csl::biblatex::Error>>(&r)) {
    for (const auto& e : *errors)
      if (e.start > e.end || e.end > size || e.description.empty()) std::abort();
  }
  return 0;
}
