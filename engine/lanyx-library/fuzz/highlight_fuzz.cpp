// Fuzz entry for the highlighter's decoders, one format per build of this
// file: any bytes must load as a syntax (or a theme) or fail with a
// description, and a loaded syntax must highlight the input's own lines
// into pieces that make up each line, or fail the line.
//
// Built with libFuzzer when CORVANE_FUZZ is on; in every build, the shared
// replay main (cmake/fuzz/) feeds it the committed corpus of its format.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "lanyx_library/loading/codecs.hpp"
#include "lanyx_library/text/grammar.hpp"

namespace {

using namespace lanyx_library::text::grammar;

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::span<const uint8_t> bytes(data, size);
#if defined(LANYX_FUZZ_FORMAT_syntax)
  if (lanyx_library::loading::utf8_error(bytes)) return 0;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto syntax = load_syntax(text);
  if (!syntax) {
    check(!syntax.error().description.empty());
    return 0;
  }
  SyntaxSet set({*syntax});
  Theme theme;
  LineHighlighter h(set, **syntax, theme);
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    auto pieces = h.highlight(line);
    if (pieces) {
      std::string joined;
      for (const auto& [style, piece] : *pieces) joined += piece;
      check(joined == line);
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
#elif defined(LANYX_FUZZ_FORMAT_theme)
  auto theme = read_theme(bytes);
  if (!theme) check(!theme.error().empty());
#endif
  return 0;
}
