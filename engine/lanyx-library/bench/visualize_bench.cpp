// Costs that grow with a drawing's input: style sheets matched in SVG
// images nested ever deeper. Built with the rest, run by hand; the
// complexity reports show each growing linearly with its count.
#include <benchmark/benchmark.h>

#include <string>

#include "lanyx_library/visualize/image.hpp"
#include "lanyx_testing/test_world.hpp"
#include "lanyx_utils/memo.hpp"

namespace {

using namespace lanyx_library;

// One text under `depth` groups, under a selector that fails only at its
// far end: every way of laying it over the groups would be tried by a
// matcher that searches.
std::string nested_svg(int64_t depth) {
  std::string svg =
      "<svg xmlns='http://www.w3.org/2000/svg' width='100' height='40'>"
      "<style>.nope g g g g g text { font-family: serif }</style>";
  for (int64_t i = 0; i < depth; ++i) svg += "<g>";
  svg += "<text y='20'>a</text>";
  for (int64_t i = 0; i < depth; ++i) svg += "</g>";
  return svg + "</svg>";
}

void BM_SvgNestedSelector(benchmark::State& state) {
  lanyx_testing::TestWorld world;
  world.add_font_path("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  Engine engine = world.engine();
  std::string text = nested_svg(state.range(0));
  foundations::Bytes bytes = foundations::Bytes::from(std::vector<uint8_t>(text.begin(), text.end()));
  for (auto _ : state) {
    // Each iteration parses afresh.
    lanyx_utils::memo::evict(0);
    auto svg = visualize::SvgImage::with_fonts_images(bytes, engine.world, {"dejavu sans"}, std::nullopt);
    if (!svg) {
      state.SkipWithError(svg.error().message.c_str());
      break;
    }
    benchmark::DoNotOptimize(svg);
  }
  state.SetComplexityN(state.range(0));
}
// 2, 20 and 200 groups; the parser takes no more than 256 levels.
BENCHMARK(BM_SvgNestedSelector)->Arg(2)->Arg(20)->Arg(200)->Complexity(benchmark::oN);

}  // namespace
