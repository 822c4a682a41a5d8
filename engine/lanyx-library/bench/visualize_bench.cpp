// Costs that grow with a drawing's input: style sheets matched in SVG
// images nested ever deeper or with ever more rules, family lists ever
// longer, and gradients derived with ever larger counts. Built with the rest, run by hand; the complexity reports show
// each growing linearly with its count.
#include <benchmark/benchmark.h>

#include <string>

#include "lanyx_library/foundations/args.hpp"
#include "lanyx_library/foundations/context.hpp"
#include "lanyx_library/foundations/func.hpp"
#include "lanyx_library/foundations/ty.hpp"
#include "lanyx_library/visualize/color.hpp"
#include "lanyx_library/visualize/image.hpp"
#include "lanyx_testing/test_world.hpp"
#include "lanyx_utils/memo.hpp"

namespace {

using namespace lanyx_library;
using foundations::Value;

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

// A text at every level of 200 nested groups under `count` rules of ten
// compounds each, all of which match somewhere.
std::string many_rules_svg(int64_t count) {
  std::string svg = "<svg xmlns='http://www.w3.org/2000/svg' width='100' height='40'><style>";
  for (int64_t i = 0; i < count; ++i) svg += "* * * * * * * * * text { font-family: serif }";
  svg += "</style>";
  for (int i = 0; i < 200; ++i) svg += "<g><text y='20'>a</text>";
  for (int i = 0; i < 200; ++i) svg += "</g>";
  return svg + "</svg>";
}

// A family list of `count` names handed down to 1,000 texts.
std::string long_families_svg(int64_t count) {
  std::string svg = "<svg xmlns='http://www.w3.org/2000/svg' width='100' height='40'><g font-family='";
  for (int64_t i = 0; i < count; ++i) svg += "nope, ";
  svg += "serif'>";
  for (int i = 0; i < 1000; ++i) svg += "<text y='20'>a</text>";
  return svg + "</g></svg>";
}

void load_svg(benchmark::State& state, const std::string& text) {
  lanyx_testing::TestWorld world;
  world.add_font_path("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  Engine engine = world.engine();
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
void BM_SvgNestedSelector(benchmark::State& state) { load_svg(state, nested_svg(state.range(0))); }
void BM_SvgManyRulesOverNesting(benchmark::State& state) { load_svg(state, many_rules_svg(state.range(0))); }
void BM_SvgLongFamilyList(benchmark::State& state) { load_svg(state, long_families_svg(state.range(0))); }
// 2, 20 and 200 groups; the parser takes no more than 256 levels.
BENCHMARK(BM_SvgNestedSelector)->Arg(2)->Arg(20)->Arg(200)->Complexity(benchmark::oN);
BENCHMARK(BM_SvgManyRulesOverNesting)->Arg(10)->Arg(100)->Arg(1000)->Complexity(benchmark::oN);
BENCHMARK(BM_SvgLongFamilyList)->Arg(1000)->Arg(10000)->Arg(100000)->Complexity(benchmark::oN);

// A method of the gradient type called with `args`, or none.
Value call_gradient(Engine& engine, std::string_view method, std::vector<Value> args) {
  static const foundations::Context nowhere;
  const auto* f = foundations::types::kGradient.scope().get(method)->read().as_func().native_data();
  auto r = foundations::call_native(engine, *f, foundations::TrackedContext(nowhere),
                                    foundations::Args::from_values(lanyx_syntax::Span::detached(), std::move(args)));
  return r ? std::move(*r) : Value();
}

// A gradient repeated, or made sharp, n times: 20, 200 and 2,000, the
// last near the most a gradient may hold.
void derived(benchmark::State& state, std::string_view method) {
  lanyx_testing::TestWorld world;
  Engine engine = world.engine();
  Value g = call_gradient(engine, "linear",
                          {Value::color(visualize::ProcessColor::rgb(1.f, 0.f, 0.f, 1.f)),
                           Value::color(visualize::ProcessColor::rgb(0.f, 0.f, 1.f, 1.f))});
  for (auto _ : state) {
    Value derived = call_gradient(engine, method, {g, Value::integer(state.range(0))});
    if (derived.is_none()) {
      state.SkipWithError("the gradient was refused");
      break;
    }
    benchmark::DoNotOptimize(derived);
  }
  state.SetComplexityN(state.range(0));
}
void BM_GradientRepeat(benchmark::State& state) { derived(state, "repeat"); }
void BM_GradientSharp(benchmark::State& state) { derived(state, "sharp"); }
BENCHMARK(BM_GradientRepeat)->Arg(20)->Arg(200)->Arg(2000)->Complexity(benchmark::oN);
BENCHMARK(BM_GradientSharp)->Arg(20)->Arg(200)->Arg(2000)->Complexity(benchmark::oN);

}  // namespace
