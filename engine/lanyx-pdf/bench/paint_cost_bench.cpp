// The cost of small inputs that ask for much: pages of gradient fills at
// the stop limit, the same gradient everywhere or each its own, and SVG
// documents whose `use`s fan out. Each at 1x, 10x and 100x, so that the
// growth shows: fills exported should grow with the fills (and one shared
// gradient cost little more than one), a fan-out's refusal with the file.
#include <benchmark/benchmark.h>

#include <string>

#include "lanyx/compile.hpp"
#include "lanyx_library/visualize/image.hpp"
#include "lanyx_pdf/paged.hpp"
#include "lanyx_testing/test_world.hpp"
#include "lanyx_utils/memo.hpp"
#include "lanyx_utils/peak_memory.hpp"

namespace {

namespace vis = lanyx_library::visualize;

// Compiled once; the export is what is measured.
void export_fills(benchmark::State& state, const std::string& fill) {
  lanyx_testing::TestWorld world(lanyx_library::LibraryBuilder(lanyx::ROUTINES()).build());
  world.add_font_path("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  world.add_source("/main.lnx", "#for i in range(" + std::to_string(state.range(0)) +
                                    ") { rect(width: 100pt, height: 2pt, fill: " + fill + ") }\n");
  auto doc = lanyx::compile(world);
  if (!doc.output) {
    state.SkipWithError(("the document did not compile: " + doc.output.error()[0].message).c_str());
    return;
  }
  lanyx_pdf::PdfOptions o;
  o.tagged = false;
  for (auto _ : state) {
    auto pdf = lanyx_pdf::pdf(*doc.output, o);
    if (!pdf) {
      state.SkipWithError("the document did not export");
      break;
    }
    state.counters["pdf_KiB"] = double(pdf->size()) / 1024;
    benchmark::DoNotOptimize(pdf);
  }
  state.counters["peak_rss_MiB"] = lanyx_utils::peak_rss_mib();
}

void BM_OneGradientFills(benchmark::State& state) { export_fills(state, "gradient.linear(red, blue).repeat(2048)"); }
// Each fill's own stops: every one costs its stops in the file, and no more.
constexpr const char* kDistinctColor = "color.rgb(0, calc.rem(i, 256), calc.rem(calc.quo(i, 256), 256))";
void BM_DistinctGradientFills(benchmark::State& state) {
  export_fills(state, std::string("gradient.linear(red, ") + kDistinctColor + ").repeat(2048)");
}
void BM_DistinctRadialGradientFills(benchmark::State& state) {
  export_fills(state, std::string("gradient.radial(red, ") + kDistinctColor + ").repeat(2048)");
}
// The same stops at as many angles as fills: sampled once, as one gradient.
void BM_OneGradientAtManyAngles(benchmark::State& state) {
  export_fills(state, "gradient.linear(red, blue, angle: i * 1deg).repeat(2048)");
}
void BM_OneConicGradientFills(benchmark::State& state) {
  export_fills(state, "gradient.conic(red, blue, space: oklch).sharp(2048, smoothness: 100%)");
}

// `levels` groups of `fan` `use`s each of the one before: the file grows
// with the fan-out, what it asks to draw with its power.
std::string fanned(int levels, int fan) {
  std::string s = "<svg xmlns='http://www.w3.org/2000/svg' width='40' height='40'><defs><rect id='l0' width='1' "
                  "height='1'/>";
  for (int l = 1; l <= levels; ++l) {
    s += "<g id='l" + std::to_string(l) + "'>";
    for (int k = 0; k < fan; ++k) s += "<use href='#l" + std::to_string(l - 1) + "'/>";
    s += "</g>";
  }
  return s + "</defs><use href='#l" + std::to_string(levels) + "'/></svg>";
}

void BM_SvgUseFanOutRefused(benchmark::State& state) {
  lanyx_testing::TestWorld world;
  lanyx_library::Engine engine = world.engine();
  std::string svg = fanned(9, int(state.range(0)));
  for (auto _ : state) {
    lanyx_utils::memo::evict(0);
    auto image = vis::SvgImage::with_fonts_images(
        lanyx_library::foundations::Bytes::from(std::vector<uint8_t>(svg.begin(), svg.end())), engine.world, {},
        std::nullopt);
    if (image.ok()) {
      state.SkipWithError("the fan-out was not refused");
      break;
    }
    benchmark::DoNotOptimize(image);
  }
  state.counters["svg_KiB"] = double(svg.size()) / 1024;
}

BENCHMARK(BM_OneGradientFills)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DistinctGradientFills)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DistinctRadialGradientFills)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneGradientAtManyAngles)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneConicGradientFills)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SvgUseFanOutRefused)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
