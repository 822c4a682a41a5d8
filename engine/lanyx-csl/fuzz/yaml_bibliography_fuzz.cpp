// Fuzz entry for the YAML bibliography reader: any bytes give entries or one
// error inside the text, never a crash or an unbounded expansion.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "lanyx_csl/yaml_bibliography.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto r = lanyx_csl::yaml::read(text);
  if (auto* e = std::get_if<lanyx_csl::yaml::Error>(&r)) {
    if (e->message.empty() || (e->has_position && e->index > size)) std::abort();
  }
  return 0;
}
