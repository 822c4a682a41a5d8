// Fuzz entry for the CSL data reader: bytes read as CSL-JSON become entries
// (or an error), and the entries render in an author-date style.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>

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

lanyx_csl::DataNode convert(const nlohmann::json& j) {
  lanyx_csl::DataNode n;
  using K = lanyx_csl::DataNode;
  if (j.is_boolean()) {
    n.kind = K::Bool;
    n.boolean = j.get<bool>();
  } else if (j.is_number()) {
    n.kind = K::Number;
    n.scalar = j.dump();
  } else if (j.is_string()) {
    n.kind = K::String;
    n.scalar = j.get<std::string>();
  } else if (j.is_array()) {
    n.kind = K::Array;
    for (auto& x : j) n.items.push_back(convert(x));
  } else if (j.is_object()) {
    n.kind = K::Object;
    for (auto& [k, v] : j.items()) n.fields.emplace_back(k, convert(v));
  }
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lanyx_csl;
  if (size > (1u << 16) || !shallow(data, size)) return 0;
  auto j = nlohmann::json::parse(data, data + size, nullptr, false);
  if (j.is_discarded()) return 0;
  auto entries = read_entries(convert(j));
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
