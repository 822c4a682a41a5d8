// Resolves 10,000 generated equations into their math item trees: fractions,
// scripts, roots, operators with limits, delimiters, matrices, cases,
// accents, braces, primes and cancel lines. The equations are evaluated
// once; each iteration resolves all of them, reusing one set of arenas.
// Reports equations per second and heap allocations per equation.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "lanyx/compile.hpp"
#include "lanyx_eval/eval.hpp"
#include "lanyx_library/foundations/element.hpp"
#include "lanyx_library/foundations/sequence.hpp"
#include "lanyx_library/math/equation.hpp"
#include "lanyx_library/math/ir/resolve.hpp"
#include "lanyx_testing/test_world.hpp"

namespace {
// Counts from program start and is never reset, so a benchmark reads it before and after the work
// and takes the difference. Atomic because operator new may run on any thread.
std::atomic<uint64_t> g_allocations{0};
}  // namespace

// Counting replacements of the global allocation functions. GCC cannot see
// that these pair with each other and warns about the free.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t n) {
  // Relaxed order is enough: only the total matters, and no other memory is published through the
  // counter.
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  // malloc(0) may return null, which would look like a failure here, so an empty request asks for
  // one byte.
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
// Both forms must end in free, since the memory came from malloc. Frees are not counted.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

namespace lx = lanyx_library;
namespace fd = lanyx_library::foundations;

// With ten templates, each one is used 1,000 times.
constexpr int kEquations = 10000;

// Each template takes exactly one int through its %d, and a literal percent sign would have to be
// doubled. source() picks by i % 10, so that number must follow the length of this list.
const char* const kTemplates[] = {
    "$ frac(a + %d, b - c) $",
    "$ x_%d^2 + y_(i j)^(n+1) $",
    "$ sqrt(x + %d) + root(3, y) $",
    "$ sum_(i=0)^%d i^2 = lim_(n -> infinity) f(n) $",
    "$ lr((a + b / %d)) dot lr([c mid(|) d]) $",
    "$ mat(1, %d; 3, 4; 5, 6) $",
    "$ f(x) = cases(1 \"if\" x > %d, 0 \"else\") $",
    "$ hat(x) + tilde(y) + arrow(v_%d) $",
    "$ overbrace(a + b, %d) + underbrace(c, d) $",
    "$ f'(x) + g'''(%d) + cancel(h, cross: #true) $",
};

// The index both picks the template and fills it in, so no two equations have the same text: i =
// 23 takes entry 3 and gives a sum up to 23.
std::string source() {
  std::string out;
  // snprintf cuts what does not fit, which would lose a closing dollar sign. The templates stay
  // under 60 characters and the index adds at most four digits.
  char buf[128];
  for (int i = 0; i < kEquations; ++i) {
    std::snprintf(buf, sizeof buf, kTemplates[i % 10], i);
    out += buf;
    out += "\n";
  }
  return out;
}

// Gathers the equations in document order, depth first. It enters sequences only, so an equation
// inside another kind of element is not found. The pointers refer into the given tree, which must
// outlive them.
void collect(const fd::Content& c, std::vector<const fd::Content*>& out) {
  if (c.is<lx::math::EquationElem>()) {
    out.push_back(&c);
  } else if (c.is<fd::SequenceElem>()) {
    for (const fd::Content& child : c.payload<fd::SequenceElem>().children) collect(child, out);
  }
}

void BM_ResolveEquations(benchmark::State& state) {
  lanyx_testing::TestWorld world(lx::LibraryBuilder(lanyx::ROUTINES()).build());
  lx::Engine engine = world.engine();
  lx::Route outer;
  engine.route = lx::Route::extend(lanyx_utils::memo::Tracked<lx::Route>(outer));
  // Evaluated before the timed loop, so parsing and evaluation are not part of the measured time.
  auto value = lanyx_eval::eval_string(engine, source(), lanyx_syntax::Span::detached(),
                                       lanyx_syntax::SyntaxMode::Markup, fd::Scope());
  if (!value) {
    state.SkipWithError(value.error().front().message.c_str());
    return;
  }
  std::vector<const fd::Content*> equations;
  collect(value->as_content(), equations);
  fd::StyleChain styles;
  uint64_t allocations = 0;
  for (auto _ : state) {
    // Built afresh in each iteration and shared by all equations within it, so memory does not
    // pile up over the run. Building and freeing the arenas is timed, but the count below starts
    // only once they exist.
    lx::realize::Arenas arenas;
    uint64_t before = g_allocations.load(std::memory_order_relaxed);
    for (const fd::Content* eq : equations) {
      auto item = lx::math::ir::resolve_equation(*eq, engine, lx::introspection::Locator::root(), arenas, styles);
      if (!item) {
        state.SkipWithError(item.error().front().message.c_str());
        return;
      }
      // Keeps the optimizer from dropping a result that nothing else uses.
      benchmark::DoNotOptimize(item);
    }
    allocations += g_allocations.load(std::memory_order_relaxed) - before;
  }
  // Three iterations over 10,000 equations give 30,000. The rate counter divides this by the
  // elapsed time, the allocation counter divides by it directly.
  double resolved = double(state.iterations()) * double(equations.size());
  state.counters["equations"] = double(equations.size());
  state.counters["eq/s"] = benchmark::Counter(resolved, benchmark::Counter::kIsRate);
  state.counters["allocs/eq"] = double(allocations) / resolved;
}
BENCHMARK(BM_ResolveEquations)->Unit(benchmark::kMillisecond);

// One equation of 10,000 symbols: what a symbol costs beyond its item (the
// boxed glyph record is the one allocation it needs).
void BM_ResolveSymbols(benchmark::State& state) {
  lanyx_testing::TestWorld world(lx::LibraryBuilder(lanyx::ROUTINES()).build());
  lx::Engine engine = world.engine();
  lx::Route outer;
  engine.route = lx::Route::extend(lanyx_utils::memo::Tracked<lx::Route>(outer));
  constexpr int kSymbols = 10000;
  std::string text = "$";
  // The space before each letter keeps the letters separate symbols instead of one long name.
  for (int i = 0; i < kSymbols; ++i) text += i % 2 ? " b" : " a";
  text += "$";
  auto value = lanyx_eval::eval_string(engine, text, lanyx_syntax::Span::detached(), lanyx_syntax::SyntaxMode::Markup,
                                       fd::Scope());
  if (!value) {
    state.SkipWithError(value.error().front().message.c_str());
    return;
  }
  // The text has a single pair of dollar signs, so one equation is expected here, and the loop
  // resolves only the first.
  std::vector<const fd::Content*> equations;
  collect(value->as_content(), equations);
  fd::StyleChain styles;
  uint64_t allocations = 0;
  for (auto _ : state) {
    lx::realize::Arenas arenas;
    uint64_t before = g_allocations.load(std::memory_order_relaxed);
    auto item =
        lx::math::ir::resolve_equation(*equations.front(), engine, lx::introspection::Locator::root(), arenas, styles);
    allocations += g_allocations.load(std::memory_order_relaxed) - before;
    benchmark::DoNotOptimize(item);
  }
  // Divides by symbols, not equations, so fixed costs nearly vanish: 50 allocations made once per
  // equation would add only 0.005.
  state.counters["allocs/symbol"] = double(allocations) / (double(state.iterations()) * kSymbols);
}
BENCHMARK(BM_ResolveSymbols)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
