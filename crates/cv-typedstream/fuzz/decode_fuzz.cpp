// Fuzz target for the body decoder: any bytes must decode or fail cleanly,
// within the limits, and what decodes must hold together.
//
// Built with libFuzzer when CORVANE_FUZZ is on (scripts/fuzz);
// in every build, the shared replay main (cmake/fuzz/) feeds it the committed
// corpus under CTest.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <variant>

#include "cv_typedstream/attributed.hpp"
#include "cv_typedstream/decoder.hpp"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

std::uint64_t utf16_units(const std::string& s) {
  std::uint64_t n = 0;
  for (unsigned char b : s) n += ((b & 0xC0) != 0x80) + (b >= 0xF0);
  return n;
}

void check_graph(const cv_typedstream::decoder::Graph& g, std::size_t input_size) {
  using cv_typedstream::decoder::Entry;
  check(g.offsets.size() == g.entries.size());
  for (std::size_t i = 0; i < g.entries.size(); ++i) {
    check(!g.entries[i].get<Entry::Reserved>());
    check(g.offsets[i] < input_size);
    if (const auto* c = g.entries[i].get<Entry::Class>())
      check(!c->superclass || *c->superclass < g.entries.size());
    if (const auto* o = g.entries[i].get<Entry::Object>())
      check(g.entries[o->class_entry].get<Entry::Class>() != nullptr);
    check(g.class_chain(i).size() <= g.entries.size() + 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::span<const std::uint8_t> bytes(data, size);

  // The limits every body is decoded under.
  auto body = cv_typedstream::decode_attributed_body(bytes);
  if (body.ok()) {
    std::uint64_t units = utf16_units(body->text);
    for (const auto& run : body->runs) check(run.start + run.length <= units);
    for (const auto& [index, extra] : body->extra_attributes) check(index < body->runs.size());
  } else {
    check(!body.error().display().empty());
  }

  // Tight limits, so that small inputs reach every limit's failure path.
  const cv_typedstream::decoder::Limits tight{6, 64, 200};
  auto graph = cv_typedstream::decoder::decode_graph(bytes, tight);
  if (graph.ok()) {
    check_graph(*graph, size);
    (void)cv_typedstream::attributed::interpret(*graph, 6, 50, 256);
  }
  return 0;
}
