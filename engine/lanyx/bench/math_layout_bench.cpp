// Lays out 40 formulas, every math construct among them, a thousand times
// through the math context with Latin Modern Math: the formulas are
// evaluated and resolved once, each iteration lays out all of them. Reports
// formulas per second, the hit rates of the two glyph caches (a glyph is
// shaped once per text and style, so nearly every lookup after the first
// round hits) and heap allocations per formula.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <deque>
#include <new>

#include "lanyx/compile.hpp"
#include "lanyx_eval/eval.hpp"
#include "lanyx_layout/math/context.hpp"
#include "lanyx_layout/math/glyph.hpp"
#include "lanyx_library/foundations/element.hpp"
#include "lanyx_library/foundations/sequence.hpp"
#include "lanyx_library/foundations/style.hpp"
#include "lanyx_library/math/equation.hpp"
#include "lanyx_library/math/ir/resolve.hpp"
#include "lanyx_library/text/elem.hpp"
#include "lanyx_testing/test_world.hpp"

namespace {
// Grows over the whole program, setup included. The layout loop adds up differences, so evaluating
// and resolving the formulas stay out of the result.
std::atomic<uint64_t> g_allocations{0};
}  // namespace

// Replaces the allocator for the whole program, so allocations inside the libraries linked into it
// count too. The default array form calls this one and is counted as well.
void* operator new(size_t n) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
// The replaced operator new allocates with malloc, so free is its match.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
// The compiler may call this form when it knows the size. It must match the plain one, as either
// can receive any block from operator new above.
void operator delete(void* p, size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

namespace lx = lanyx_library;
namespace fd = lanyx_library::foundations;
namespace lm = lanyx_layout::math;

// Each entry must yield exactly one equation that collect() can reach: the error messages below
// use an equation's position as an index into this list.
const char* const kFormulas[] = {
    "$ x $",
    "$ a + b = c $",
    "$ 12.5 + 3 $",
    "$ \"if\" x > 0 $",
    "$ frac(a + 1, b - c) $",
    "$ binom(n, k) $",
    "$ a / b $",
    "$ frac(a, b, style: \"skewed\") $",
    "$ frac(a, b, style: \"horizontal\") $",
    "$ x_1^2 + y_(i j)^(n+1) $",
    "$ attach(X, tl: 1, bl: 2, tr: 3, br: 4) $",
    "$ sum_(i=0)^n i^2 $",
    "$ display(sum_(i=0)^n) integral_0^1 f $",
    "$ lim_(n -> infinity) f(n) $",
    "$ f'(x) + g''''(y) $",
    "$ sqrt(x + 1) $",
    "$ root(3, y) + sqrt(frac(a, b)) $",
    "$ lr((a + b / 2)) $",
    "$ lr([c mid(|) d]) $",
    "$ (frac(a, b)) + [frac(frac(1, 2), 3)] $",
    "$ lr(| x |, size: #300%) $",
    "$ mat(1, 2; 3, 4) $",
    "$ mat(1, 2, 3; 4, 5, 6, augment: #(hline: 1, vline: 2)) $",
    "$ vec(a, b, c) $",
    "$ f(x) = cases(1 \"if\" x > 0, 0 \"else\") $",
    "$ hat(x) + tilde(y) + arrow(v) $",
    "$ accent(i, dot) + accent(integral, hat) $",
    "$ cancel(h) + cancel(x + y, cross: #true) $",
    "$ overline(a + b) + underline(c) $",
    "$ overbrace(a + b, n) + underbrace(c, d) $",
    "$ overbracket(x, 1) + underparen(y, 2) $",
    "$ stretch(->)^\"long\" $",
    "$ a &= b + c \\ &= d $",
    "$ x #h(1em) y $",
    "$ a thin b quad c $",
    "$ #box[text] + y $",
    "$ class(\"relation\", x) y $",
    "$ bold(A) + cal(B) + bb(R) + upright(d) $",
    "$ op(\"lcm\", limits: #true)_(a, b) $",
    "$ e^(i pi) + 1 = 0 $",
};

const char* const kLatinModernMath = "/usr/share/texmf/fonts/opentype/public/lm-math/latinmodern-math.otf";

// Appends in document order, which keeps equation i matched with formula i. An equation is not
// searched for further ones inside it.
void collect(const fd::Content& c, std::vector<const fd::Content*>& out) {
  if (c.is<lx::math::EquationElem>()) {
    out.push_back(&c);
  } else if (c.is<fd::SequenceElem>()) {
    for (const fd::Content& child : c.payload<fd::SequenceElem>().children) collect(child, out);
  }
}

void BM_LayoutFormulas(benchmark::State& state) {
  lanyx_testing::TestWorld world(lx::LibraryBuilder(lanyx::ROUTINES()).build());
  world.add_font_path(kLatinModernMath);
  lx::Engine engine = world.engine();
  lx::Route outer;
  engine.route = lx::Route::extend(lanyx_utils::memo::Tracked<lx::Route>(outer));

  std::string source;
  for (const char* f : kFormulas) source += std::string(f) + "\n";
  auto value = lanyx_eval::eval_string(engine, source, lanyx_syntax::Span::detached(), lanyx_syntax::SyntaxMode::Markup,
                                       fd::Scope());
  if (!value) {
    state.SkipWithError(value.error().front().message.c_str());
    return;
  }
  std::vector<const fd::Content*> equations;
  collect(value->as_content(), equations);

  // Holds just the font setting. Every formula's chain links to this one object, so it must stay
  // alive and in place through the loop.
  fd::Styles font;
  lx::text::FontList list;
  list.families.push_back(lx::text::FontFamily::with_coverage("latin modern math", std::nullopt));
  lx::text::TextElem::set_property(font, lx::text::TextElem::Field::font, list);

  // Each formula under its equation's show-set styles, resolved once.
  lx::realize::Arenas arenas;
  // Deques, because chains refer to earlier entries: emplace_back on a deque leaves existing
  // elements where they are, while a growing vector would move them and leave the links dangling.
  std::deque<fd::Styles> shown;
  // Two entries per formula: 2i has the show-set styles, 2i + 1 adds the font. The layout loop
  // relies on this order.
  std::deque<fd::StyleChain> chains;
  // The root every chain links to outlives them all.
  const fd::StyleChain root;
  std::vector<lx::math::ir::MathItem> items;
  for (const fd::Content* eq : equations) {
    // The result is used without a null check, which relies on equation elements providing the
    // ShowSet capability; collect() gathers no other kind.
    const auto* ops = static_cast<const fd::ShowSetOps*>(fd::capability(eq->elem(), fd::caps::ShowSet));
    // The font goes inside the show-set styles, as a show rule on the
    // equation setting it would.
    const fd::StyleChain& shown_chain =
        chains.emplace_back(root.chain(shown.emplace_back(ops->show_set(*eq, root))));
    const fd::StyleChain& styles = chains.emplace_back(shown_chain.chain(font));
    auto item = lx::math::ir::resolve_equation(*eq, engine, lx::introspection::Locator::root(), arenas, styles);
    if (!item) {
      // Items are added only on success, so their number is the index of the failing formula: with
      // two resolved, the third, kFormulas[2], is named.
      state.SkipWithError((std::string(kFormulas[items.size()]) + ": " + item.error().front().message).c_str());
      return;
    }
    items.push_back(std::move(*item));
  }
  // Looked up once, with the first formula's full chain, and shared by all formulas, since each
  // chain sets the same font. It needs at least one equation to have been found.
  auto font_of = lm::get_font(engine, chains[1], lanyx_syntax::Span::detached());
  if (!font_of) {
    state.SkipWithError(font_of.error().front().message.c_str());
    return;
  }
  // 500 pt wide and unbounded in height, so no formula runs out of vertical room.
  lx::layout::Size region(lx::layout::Abs::pt(500), lx::layout::Abs::inf());

  // The cache counts are running totals, so this snapshot is subtracted at the end to leave only
  // the lookups of the loop.
  auto before_stats = lm::fragment::glyph::glyph_cache_stats();
  uint64_t allocations = 0;
  for (auto _ : state) {
    uint64_t before = g_allocations.load(std::memory_order_relaxed);
    for (size_t i = 0; i < items.size(); ++i) {
      // A new context for each formula, so its construction is part of the measured cost. The
      // glyph caches outlive it, which is what lets later rounds hit.
      lm::MathContext ctx(engine, *font_of, region);
      // The chain with the font, the same one the item was resolved under: formula 0 uses entry 1,
      // formula 3 uses entry 7.
      fd::StyleChain styles = chains[2 * i + 1];
      auto laid = ctx.layout_into_fragment(items[i], styles);
      if (!laid) {
        state.SkipWithError((std::string(kFormulas[i]) + ": " + laid.error().front().message).c_str());
        return;
      }
      benchmark::DoNotOptimize(laid);
    }
    allocations += g_allocations.load(std::memory_order_relaxed) - before;
  }
  auto after = lm::fragment::glyph::glyph_cache_stats();
  // Gives 0 when there were no lookups, where the division would yield NaN.
  auto rate = [](size_t hits, size_t misses) { return hits + misses ? double(hits) / double(hits + misses) : 0.0; };
  // 1,000 iterations of 40 formulas make 40,000, the divisor for the allocations.
  double laid_out = double(state.iterations()) * double(items.size());
  state.counters["formulas"] = double(items.size());
  state.counters["formulas/s"] = benchmark::Counter(laid_out, benchmark::Counter::kIsRate);
  state.counters["allocs/formula"] = double(allocations) / laid_out;
  state.counters["base hit rate"] =
      rate(after.base_hits - before_stats.base_hits, after.base_misses - before_stats.base_misses);
  state.counters["planned hit rate"] =
      rate(after.planned_hits - before_stats.planned_hits, after.planned_misses - before_stats.planned_misses);
}
// The count is fixed because the hit rates depend on it: a glyph looked up once a round that
// misses only in the first gives 999 of 1,000, or 0.999, and fewer rounds would lower that.
BENCHMARK(BM_LayoutFormulas)->Iterations(1000)->Unit(benchmark::kMillisecond);

}  // namespace

// Defines main, so this benchmark is a program of its own. It has to be: the allocation functions
// above may be replaced only once per program.
BENCHMARK_MAIN();
